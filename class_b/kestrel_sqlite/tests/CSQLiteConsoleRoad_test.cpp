/*
 * Drives a facade through a console session: policies are written with their domain memberships,
 * counted, listed page by page, changed, deleted, and read again after the plug-in is reloaded.
 * connect() prepares a facade, addPolicy() writes, and count() and listing() read through the same
 * domain condition, so the two must agree on which policies they find. The last part of the test
 * opens the database that the first part left behind.
 */
#include "condition_select_test.h"
#include "sqlite_write_test.h"

#include "oodb/CDBConstants.h"

using sqlite_test::keys_t;

namespace {
const std::string kDomains = "( DI.DOMAIN_ID IN  (3,7)) AND T.PK >= 0";

// The console's reads and writes of policies, in the order the persistence framework drives them.
class ConsoleRoad : public sqlite_test::SQLitePlugin {
protected:
    // Made, opened and configured in the framework's order, with the generic schema's aliases and
    // each table's default statements.
    sqlite_test::facade_t connect(bool create) {
        sqlite_test::facade_t made = facade();
        EXPECT_TRUE(made->open("", temp.path(), 23, create)) << host.takeFailure();
        made->configure(&host.settings);
        const hlx::CStringMap aliases = sqlite_test::tableAliases();
        made->setTableAliases(&aliases);
        for (const char* table : {"tftp_policy", "hlx_secured_object", "hlx_domain_id"})
            for (const CDBStatementTemplate& known : DEFAULT_STATEMENT_TEMPLATES()) {
                CDBTagSpecs specs = sqlite_test::tagSpecs(known.name, known.text, known.keys, known.types);
                EXPECT_TRUE(made->openStatement(table, specs)) << known.name << ": " << host.takeFailure();
            }
        made->setReady(true);
        return made;
    }

    void commit(CIDBFacade& db, CDBResultPtr& record) { EXPECT_TRUE(db.commitRecord(record, 6)) << host.takeFailure(); }

    // A policy and its membership rows, in one command's transaction.
    void addPolicy(CIDBFacade& db, const std::string& name, const std::vector<int64_t>& domains) {
        db.setAccess("tftp_policy", 0, false);
        sqlite_test::record_t policy(db.newRecord(false, "tftp_policy", 0));
        sqlite_test::change(**policy, {{"NAME", name}, {"ENABLED", "1"}});
        // The policy is committed before its memberships because they take their SRC_PK from its
        // PK field.
        commit(db, *policy);
        for (const int64_t domain : domains) {
            sqlite_test::record_t member(db.newRecord(false, "hlx_domain_id", 0));
            // For domain 3 the row gets SRC_TABLE "3_tftp_policy". The cast writes the number as
            // unsigned, so a domain of -1 would give 4294967295.
            sqlite_test::change(**member, {{"DOMAIN_ID", std::to_string(domain)},
                                           {"SRC_PK", (*policy)->get("PK")},
                                           {"SRC_TABLE", std::to_string(static_cast<uint32_t>(domain)) + "_tftp_policy"}});
            commit(db, *member);
        }
        db.setAccessMode("tftp_policy", 2);
    }

    int64_t count(CIDBFacade& db) {
        CDBQuerySpec query = sqlite_test::conditionQuery("tftp_policy", kDomains, "hlx_domain_mships_links",
                                                         CDBQuerySpec::RESULT_VALUE);
        CDBResultList records;
        EXPECT_TRUE(db.selectCountTraverse(query, records, "tftp_policy", 2, 20)) << host.takeFailure();
        // The count comes back as one record with a COUNT field; -1 marks a different number of
        // records and cannot equal an expected count.
        return records.size() == 1 ? std::stoll(records.at(0)->get("COUNT")) : -1;
    }

    // The console's listing: a traversing page of 2, then next pages to the end; the names in order.
    std::vector<std::string> listing(CIDBFacade& db, CDBResultList& all) {
        CDBQuerySpec query = sqlite_test::conditionQuery("tftp_policy", kDomains, "hlx_domain_mships_links");
        CDBRowRange range;
        CDBResultList page;
        EXPECT_TRUE(db.selectTraverse(query, page, "tftp_policy", 6, 20, "asc", "PK", &range, 2, 0))
            << host.takeFailure();
        EXPECT_LE(page.size(), 2);
        while (!page.empty()) {
            all.append(page);
            // The page is emptied first, so a next read that adds nothing ends the loop. Three
            // policies come as pages of 2 and 1, then an empty one.
            page.clear();
            EXPECT_TRUE(db.selectNext(query, page, 3, 0, "asc", "selected_tag_sort", 2, "tftp_policy"))
                << host.takeFailure();
        }
        std::vector<std::string> names;
        for (const CDBResultPtr& record : all)
            names.push_back(record->get("NAME"));
        return names;
    }
};
} // namespace

TEST_F(ConsoleRoad, PoliciesWrittenAndReadAsTheConsoleDoes) {
    {
        // The enclosing block ends the life of this facade and its records before the plug-in is
        // unloaded below.
        sqlite_test::facade_t db = connect(true);
        addPolicy(*db, "p1", {3});
        addPolicy(*db, "p2", {3, 7});
        addPolicy(*db, "p3", {7, 9});
        addPolicy(*db, "p4", {9});
        // p1, p2 and p3 have a membership in domain 3 or 7, while p4 is just in 9. p2 is in both
        // and counts once.
        EXPECT_EQ(count(*db), 3);
        CDBResultList all;
        EXPECT_EQ(listing(*db, all), (std::vector<std::string>{"p1", "p2", "p3"}));

        db->setAccess("tftp_policy", 0, false);
        // The records from the listing are themselves changed and committed: p2 gets a new name
        // and p1 is deleted. The test deletes no membership row itself, yet p1 must leave both the
        // count and the listing.
        sqlite_test::change(*all.at(1), {{"NAME", "p2b"}});
        commit(*db, all.at(1));
        all.at(0)->markDeleted();
        commit(*db, all.at(0));
        db->setAccessMode("tftp_policy", 2);
        EXPECT_EQ(count(*db), 2);
        CDBResultList after;
        EXPECT_EQ(listing(*db, after), (std::vector<std::string>{"p2b", "p3"}));
        db->setStatus(0);
        db->close();
    }

    // The plug-in loaded again, as in a new process.
    host.unloadPlugins();
    host.loadPlugins(host.config());
    // Opened with create false, so the two policies expected here must come from what the first
    // facade stored.
    sqlite_test::facade_t db = connect(false);
    EXPECT_EQ(count(*db), 2);
    CDBResultList all;
    EXPECT_EQ(listing(*db, all), (std::vector<std::string>{"p2b", "p3"}));
}
