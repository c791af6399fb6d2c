/*
 * Checks the built-in domains and domain groups that opening a session writes: three of each on a
 * fresh database, nothing when either table already holds a row, and nothing left behind when a
 * write fails. Most checks read the tables by SQL, so they see what was really stored and not what
 * a session holds in memory. Two sessions starting at once and class lists without the domain or
 * group class are covered as well.
 */
#include "oodb/CDBException.h"
#include "tftp_database/tests/domain_sessions.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace domain_test;

namespace {

const table_t kSeededGroups{{"0", "All", "All domains implicitly belong to this group."},
                            {"1", "Operators", "Operator domains belong to this group."},
                            {"2", "Device Specific", "Each domain in this group is for use by a specific device only."}};
// The columns follow the select in domains(): OID, NAME, DESCRIPTION, PRIORITY, DOMAIN_TYPE,
// MDATA. All values are compared as text, and the rows stand in OID order to match the query.
const table_t kSeededDomains{{"0", "Administrators", "Administrators", "0", "0", ""},
                             {"1", "Observers", "Members of this role have read-only access to a resource.", "0", "0", ""},
                             {"2", "All devices", "All devices on your network", "0", "0", ""}};

class DefaultRecords : public DomainSessions {
protected:
    // Set in the constructor, before gtest calls SetUp, so that each test opens the first session
    // itself with the class list it needs.
    DefaultRecords() { openFirst = false; }

    table_t groups() { return rows("SELECT OID, NAME, DESCRIPTION FROM hlx_domain_groups ORDER BY OID"); }
    table_t domains() {
        return rows("SELECT OID, NAME, DESCRIPTION, PRIORITY, DOMAIN_TYPE, MDATA FROM hlx_domains ORDER BY OID");
    }
    // Compares whole tables, so an extra row fails the test just as a missing or changed one does.
    // The name table holds the three domains but no groups.
    void expectSeeded() {
        EXPECT_EQ(groups(), kSeededGroups);
        EXPECT_EQ(domains(), kSeededDomains);
        EXPECT_EQ(rows("SELECT NAME, DOMAIN_ID FROM hlx_domain_name_id ORDER BY DOMAIN_ID"),
                  (table_t{{"Administrators", "0"}, {"Observers", "1"}, {"All devices", "2"}}));
    }
};

// The first list lacks only the group class; the second lacks the domain class too.
const std::deque<std::string> kWithoutGroups{"CPrstSecuredObjectImpl", "CPrstDomain", "CPrstTFTPPolicy"};
const std::deque<std::string> kWithoutDomains{"CPrstSecuredObjectImpl", "CPrstTFTPPolicy"};

} // namespace

TEST_F(DefaultRecords, AFreshDatabaseHoldsExactlyTheSixBuiltInRecordsAndNoPolicy) {
    PolicySession& session = another();
    expectSeeded();
    EXPECT_EQ(count("hlx_bi_domgrp_links"), 0);
    EXPECT_EQ(count("tftp_policy"), 0);
    // Each record has its own secured record with the Administrators membership stored.
    EXPECT_EQ(count("hlx_secured_object"), 6);
    EXPECT_EQ(count("hlx_domain_id"), 6);
    // Six rows in all and none with another DOMAIN_ID, so every stored membership is in domain 0,
    // Administrators.
    EXPECT_EQ(count("hlx_domain_id", "DOMAIN_ID <> 0"), 0);

    // One loop serves both kinds, because domains and groups use the same ids 0 to 2.
    for (int32_t oid = 0; oid <= 2; ++oid) {
        const std::string text = domainOf(session, oid)->string();
        EXPECT_EQ(textValue(text, "domains"), "Administrators") << oid;
        EXPECT_EQ(textValue(text, "groups"), "") << oid;
        EXPECT_EQ(textValue(text, "type"), "device") << oid;
        EXPECT_EQ(textValue(text, "priority"), "0") << oid;
        EXPECT_EQ(textValue(groupOf(session, oid)->string(), "domains"), "Administrators") << oid;
    }
    // The fixed ids moved no key generator.
    std::unique_ptr<CPrstDomain> next = storedDomain(session, "name=next");
    // A generated id starts at 1600 or above, so it cannot meet the fixed ids 0 to 2.
    EXPECT_GE(next->uniqueID(), 1600);
    std::unique_ptr<CPrstDomainGroup> group = storedGroup(session, "name=g");
    EXPECT_GE(group->uniqueID(), 1600);
}

TEST_F(DefaultRecords, LaterSessionsAddNothing) {
    another();
    another();
    PolicySession third(host, domainClasses());
    expectSeeded();
}

TEST_F(DefaultRecords, TwoSessionsStartedTogetherOnAFreshFileWriteTheSixOnce) {
    std::atomic<int32_t> ready{0};
    std::atomic<int32_t> failures{0};
    const auto start = [&] {
        ready.fetch_add(1);
        // Each thread counts itself in and waits for the other, so that both sessions open at
        // nearly the same moment on the unseeded file.
        while (ready.load() < 2)
            std::this_thread::yield();
        try {
            PolicySession session(host, domainClasses());
        } catch (...) {
            // An exception leaving a thread's function would end the whole program, so it is
            // counted here and checked after both joins.
            failures.fetch_add(1);
        }
    };
    std::thread first(start);
    std::thread second(start);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    expectSeeded();
}

TEST_F(DefaultRecords, ADatabaseThatHoldsAnyDomainOrGroupIsLeftAsItIs) {
    // The schema first, without the domain classes.
    another(kWithoutDomains);
    EXPECT_EQ(count("hlx_domains") + count("hlx_domain_groups"), 0);
    struct Case {
        const char* what;
        const char* rows;
        int32_t groups;
        int32_t domains;
    };
    // The last two numbers are the group and domain rows expected after a session has opened,
    // equal to what the case inserted. In the second case three groups and two domains stay as
    // they are, and domain 2 is not added.
    const Case cases[] = {
        {"group 1 renamed only", "INSERT INTO hlx_domain_groups (PK, OID, NAME) VALUES (10, 1, 'Ops')", 1, 0},
        {"domain 2 missing",
         "INSERT INTO hlx_domain_groups (PK, OID, NAME) VALUES (10, 0, 'All'), (11, 1, 'Operators'), "
         "(12, 2, 'Device Specific'); INSERT INTO hlx_domains (PK, OID, NAME) VALUES (10, 0, 'Administrators'), "
         "(11, 1, 'Observers')",
         3, 2},
        {"one user domain", "INSERT INTO hlx_domains (PK, OID, NAME) VALUES (10, 1616, 'lab')", 0, 1},
    };
    for (const Case& c : cases) {
        // Empties both tables so that no case sees the rows of the one before.
        execute("DELETE FROM hlx_domains; DELETE FROM hlx_domain_groups");
        execute(c.rows);
        PolicySession session(host, domainClasses());
        EXPECT_EQ(count("hlx_domain_groups"), c.groups) << c.what;
        EXPECT_EQ(count("hlx_domains"), c.domains) << c.what;
        // Seeding would also fill the name table, so zero rows here show that no part of it ran.
        EXPECT_EQ(count("hlx_domain_name_id"), 0) << c.what;
    }
}

TEST_F(DefaultRecords, AClassListWithoutBothClassesSeedsNothingAndTheSessionOpens) {
    for (const std::deque<std::string>& classes : {kWithoutDomains, kWithoutGroups}) {
        PolicySession session(host, classes);
        EXPECT_NE(session.session, nullptr);
        EXPECT_EQ(count("hlx_domains") + count("hlx_domain_groups") + count("hlx_domain_name_id"), 0);
    }
    // The incomplete sessions left the tables empty, so a session with the full class list still
    // seeds them.
    another();
    expectSeeded();
}

TEST_F(DefaultRecords, AWriteThatFailsCancelsTheSeedingAndFailsTheInit) {
    // Creates the tables without seeding, so that the refusal below meets the seeding itself.
    another(kWithoutDomains);
    recorder().refuse("commitRecord", "", "hlx_domains");
    EXPECT_THROW(PolicySession(host, domainClasses()), hlx::CException);
    // Lifted before the last session, which needs the same commit to succeed.
    recorder().refuse("");
    // The groups written before the failure went with the transaction.
    EXPECT_EQ(count("hlx_domains") + count("hlx_domain_groups") + count("hlx_domain_name_id"), 0);
    // The cancelled attempt must not stop a later session from writing all six records.
    another();
    expectSeeded();
}
