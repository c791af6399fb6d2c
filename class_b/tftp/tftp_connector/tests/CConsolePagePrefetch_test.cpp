/*
 * Runs a connector against a seeded database and checks the policy pages it sends while
 * memberships are read in bulk, both for the text and for the number of reads. The fixture seeds
 * the files, starts a host and task on them and logs in two tokens; sp() begins a listing and
 * snxp() continues it, both writing into one shared reply. Several tests stop the task, change the
 * files or the statement file in the same folder, and start again, so that two runs can be
 * compared. A second, parameterised fixture repeats that comparison over rows that were altered or
 * broken by SQL.
 */
#include "oodb_persistence/testing/CIFacadeRecorder.h"
#include "oodb_persistence/testing/CPrstTestHost.h"
#include "oodb_persistence/testing/prst_raw_database.h"
#include "prst_generic/CPrstMembershipPrefetch.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "test_support/hlx_test.h"
#include "tftp_connector/tests/connector_host.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <vector>

using namespace connector_test;

namespace {

// The shipped statements without the bulk reads of a page's memberships: each object reads its own.
std::string statementsWithoutPrefetch() {
    const std::string shipped = hlx::test::readFile(prst_test::CPrstTestHost::shippedSpecFile("sql_statements.spec"));
    std::string kept;
    size_t start = 0;
    while (start < shipped.size()) {
        // A record runs up to and including the blank line that ends it, so the kept records stay
        // separated when joined. The last one may lack that blank line and then runs to the end of
        // the text. Either way the next start lies past this one, so the loop ends.
        size_t end = shipped.find("\n\n", start);
        end = end == std::string::npos ? shipped.size() : end + 2;
        const std::string record = shipped.substr(start, end - start);
        // Drops a record when one of its lines ends in ".prefetch". The newline is part of the
        // match, so a longer word that merely begins that way does not drop its record.
        if (record.find(".prefetch\n") == std::string::npos)
            kept += record;
        start = end;
    }
    return kept;
}

// Twenty-four policies in turn in "viewers" and d2, in d1 only, and in d1, d2 and viewers; a reader
// "bob" whose role domain is viewers, and the super user "root".
class PagePrefetch : public ::testing::Test {
protected:
    // A multiple of three, so each of the three membership patterns gets eight policies: the
    // administrator lists 24, the reader 16.
    static constexpr int kPolicies = 24;

    void SetUp() override {
        try {
            CPrstSeedFixture seed(folder.file("db"), folder.file("storage"));
            seed.open();
            seed.role("viewers", "policy:read");
            seed.user("bob", "bob-secret", {"viewers"});
            seed.superUser("root", "root-secret");
            for (int i = 0; i < kPolicies; ++i)
                seed.policy(name(i), domainsOf(i));
            // The seed is closed before start() opens a host on the same folders.
            seed.close();
        } catch (hlx::CException& e) {
            // FAIL returns from SetUp, so no host is started on a half-seeded database, and gtest
            // skips the test body.
            FAIL() << e.message().formatted() << " / " << e.reason().formatted() << " at " << e.where();
        }
        start();
    }
    void TearDown() override { stop(); }

    // Builds everything anew from the folders, so a test can call it again after stop() to run on
    // changed files. The tokens are taken from the new task's logins as well.
    void start() {
        host = std::make_unique<ConnectorHost>(folder.file("db"), folder.file("storage"));
        host->load();
        task = std::make_unique<TestConnector>(host.get());
        ASSERT_EQ(task->run(), 0);
        root = task->login("root");
        bob = task->login("bob");
    }
    // The task goes before the host because it was built with a bare pointer to it. A second call
    // does nothing, which matters when a test has stopped the task itself and TearDown follows.
    void stop() {
        if (task)
            task->stop();
        task.reset();
        host.reset();
    }

    // Pads to two digits: 3 gives "p03", 12 gives "p12" and 120 gives "p120".
    static std::string name(int i) { return (i < 10 ? "p0" : "p") + std::to_string(i); }
    // The index modulo three picks the pattern: 3 gives viewers and d2, 4 gives d1, 5 gives all
    // three. domainsLine() must follow the same pattern.
    static std::vector<std::string> domainsOf(int i) {
        if (i % 3 == 0)
            return {"viewers", "d2"};
        if (i % 3 == 1)
            return {"d1"};
        return {"d1", "d2", "viewers"};
    }
    // The text expected for domainsOf(i): its names sorted, with Administrators added, which the
    // seed does not list. Policy 0 is seeded with viewers, d2 and must show
    // "Administrators,d2,viewers".
    static std::string domainsLine(int i) {
        if (i % 3 == 0)
            return "Administrators,d2,viewers";
        if (i % 3 == 1)
            return "Administrators,d1";
        return "Administrators,d1,d2,viewers";
    }

    std::string sp(const CUserAccessToken& token, int32_t count) {
        hlx::CStringMap arguments(true);
        arguments.set("count", count);
        // The reply is shared by all pages, so it is emptied first and the returned text is this
        // page alone. If the select throws, the pieces sent until then stay in the reply, and
        // failingListing() reads them there.
        reply.pieces.clear();
        task->selectPolicy(&reply, token, arguments);
        return reply.text();
    }
    // Sends no count: the page size is the one given to the sp() call that began the listing, so
    // that call must come first.
    std::string snxp(const CUserAccessToken& token) {
        reply.pieces.clear();
        task->selectNextPolicy(&reply, token, hlx::CStringMap(true));
        return reply.text();
    }
    // Every page of the listing, the first of the count, then the next ones until one is empty.
    std::string listing(const CUserAccessToken& token, int32_t count) {
        std::string all = sp(token, count);
        // A page without a "name=" ends the listing and is not added. With 24 policies in pages of
        // 5 the loop adds 5, 5, 5 and 4 records after the first page's 5, then meets the empty
        // page.
        for (std::string page = snxp(token); page.find("name=") != std::string::npos; page = snxp(token))
            all += page;
        return all;
    }
    // The reads that the database saw since the last reset.
    int32_t reads() {
        // Sums the recorder's calls over the operations named here. A read made through an
        // operation that is not in the list goes uncounted, so a new kind of read has to be added
        // to it.
        CIFacadeRecorder& recorder = *host->recorder();
        int32_t total = 0;
        for (const char* operation : {"select", "selectTraverse", "selectNext", "fastSelect", "fastSelectNext",
                                      "fastSelectValues", "refreshRecord", "selectCount", "selectCountTraverse"})
            total += recorder.calls(operation);
        return total;
    }
    // Changes the database file directly, without going through the running task.
    void sql(const std::string& statements) { connector_test::runSql(folder.file("db"), statements); }

    hlx::test::CTempDir folder;
    std::unique_ptr<ConnectorHost> host;
    std::unique_ptr<TestConnector> task;
    RecordingReplyProxy reply;
    CUserAccessToken root;
    CUserAccessToken bob;
};

// The name and domains lines of each record of a reply, in order.
std::vector<std::string> namesAndDomains(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("name=", 0) == 0 || line.rfind("domains=", 0) == 0)
            lines.push_back(line);
    return lines;
}

} // namespace

TEST_F(PagePrefetch, APageReadsTheSameFewTimesWhateverItsSizeForTheAdministratorAndAReader) {
    for (const CUserAccessToken* token : {&root, &bob}) {
        std::vector<int32_t> counts;
        // Both sizes leave a full second page for either token. One read per record would make the
        // two counts differ by five.
        for (const int32_t size : {2, 7}) {
            SCOPED_TRACE(size);
            // The first page is fetched before the reset, so whatever it costs to begin a listing
            // stays out of the count.
            sp(*token, size);
            host->recorder()->reset();
            const std::string page = snxp(*token);
            ASSERT_NE(page.find("name="), std::string::npos);
            counts.push_back(reads());
        }
        // The page's select, then the three bulk selects: the secured records, their memberships, the names.
        EXPECT_EQ(counts[0], counts[1]);
        EXPECT_LE(counts[1], 4);
    }
}

TEST_F(PagePrefetch, TheListingIsTheSameTextAsWhenEachPolicyReadsItsOwnMemberships) {
    const std::string administrator = listing(root, 5);
    const std::string reader = listing(bob, 5);
    stop();
    // Written while no host runs; start() then builds one that finds this statement file in its
    // database folder.
    std::ofstream(folder.file("db") + "/sql_statements.spec") << statementsWithoutPrefetch();
    start();
    host->recorder()->reset();
    EXPECT_EQ(listing(root, 5), administrator);
    // Shows that the second run really read policy by policy, with more than 3 * 24 = 72 single
    // selects. Otherwise the comparison could be of the bulk read with itself.
    EXPECT_EQ(host->recorder()->calls("fastSelect") > 3 * kPolicies, true);
    EXPECT_EQ(listing(bob, 5), reader);
    std::vector<std::string> expected;
    for (int i = 0; i < kPolicies; ++i) {
        expected.push_back("domains=" + domainsLine(i));
        expected.push_back("name=" + name(i));
    }
    // Equal texts could both be wrong, so the listing is also held against the seeded memberships.
    EXPECT_EQ(namesAndDomains(administrator), expected);
}

TEST_F(PagePrefetch, AReaderSeesOnlyThePoliciesOfItsDomainWithAllTheirMemberships) {
    std::vector<std::string> expected;
    for (int i = 0; i < kPolicies; ++i) {
        // These policies are in d1 alone, where the reader has no role. The 16 others remain, and
        // their lines still name d1 where they belong to it.
        if (i % 3 == 1)
            continue;
        expected.push_back("domains=" + domainsLine(i));
        expected.push_back("name=" + name(i));
    }
    // Pages of 4 split the 16 policies evenly, while 100 takes them in one page; neither may lose
    // or repeat a record.
    EXPECT_EQ(namesAndDomains(listing(bob, 4)), expected);
    EXPECT_EQ(namesAndDomains(listing(bob, 100)), expected);
}

TEST_F(PagePrefetch, ADomainRenamedByAnotherConnectionBetweenTwoPagesShowsItsNewNameOnTheNext) {
    const std::vector<std::string> first = namesAndDomains(sp(root, 3));
    // Three records of two lines each, so entry 2 is the domains line of p01.
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[2], "domains=Administrators,d1");
    // The name is stored in two tables, and both are changed to keep them in step.
    sql("UPDATE hlx_domain_name_id SET NAME = 'e1' WHERE NAME = 'd1';"
        "UPDATE hlx_domains SET NAME = 'e1' WHERE NAME = 'd1';");
    // The new name must also be sorted anew: p05 would have shown d1,d2,viewers and now shows
    // d2,e1,viewers.
    EXPECT_EQ(namesAndDomains(snxp(root)),
              (std::vector<std::string>{"domains=Administrators,d2,viewers", "name=p03", "domains=Administrators,e1",
                                        "name=p04", "domains=Administrators,d2,e1,viewers", "name=p05"}));
}

TEST_F(PagePrefetch, APageOfMoreRecordsThanOneBulkSelectTakesReadsThemInTurnsAndListsThemAll) {
    stop();
    // Ten keys more than one bulk select takes, so the keys need exactly two turns.
    const int total = CPrstMembershipPrefetch::kKeysPerSelect + 10;
    {
        CPrstSeedFixture seed(folder.file("db"), folder.file("storage"));
        seed.open();
        // Goes on from the policies that SetUp stored, so names and patterns run through without a
        // gap.
        for (int i = kPolicies; i < total; ++i)
            seed.policy(name(i), domainsOf(i));
        seed.close();
    }
    start();
    std::vector<std::string> expected;
    for (int i = 0; i < total; ++i) {
        expected.push_back("domains=" + domainsLine(i));
        expected.push_back("name=" + name(i));
    }
    host->recorder()->reset();
    EXPECT_EQ(namesAndDomains(sp(root, total)), expected);
    int32_t bulk = 0;
    // Counts the calls whose first argument names a ".prefetch_" statement; the test for an empty
    // call keeps call[0] valid.
    for (const char* operation : {"fastSelect", "fastSelectValues"})
        for (const std::vector<std::string>& call : host->recorder()->arguments(operation))
            bulk += !call.empty() && call[0].find(".prefetch_") != std::string::npos ? 1 : 0;
    // The secured records and their memberships in two turns each, the few domains' names in one.
    EXPECT_EQ(bulk, 5);
    // No record may be loaded singly on top of the bulk reads.
    EXPECT_EQ(host->recorder()->calls("refreshRecord"), 0);
}

// A policy whose secured record the file lacks is an inconsistency of the file, not a fault of the
// request: its page still naks, naming the table and key, and the log has it at error.
TEST_F(PagePrefetch, ARecordThatAReferenceNamesButTheFileLacksNaksItsPageAndIsLogged) {
    const std::string key = prst_test::RawDatabase(folder.file("db") + "/kestrel.db")
                                .value("SELECT SECURED_REF FROM tftp_policy WHERE NAME = 'p05'");
    // Both the DELETE and the expected message are built from this key, so the test stops here
    // without one.
    ASSERT_NE(key, "<none>");
    sql("DELETE FROM hlx_secured_object WHERE PK = " + key + ";");
    host->log.clear();
    const std::string text = "Cannot create persistent object instance. (Database inconsistency with 0 matches for "
                             "<hlx_secured_object," +
                             key + ">.)";
    try {
        // Ten records reach past p05, the sixth, so the broken policy falls on this first page.
        sp(root, 10);
        ADD_FAILURE() << "the page was sent";
    } catch (hlx::CException& e) {
        EXPECT_EQ(e.text(), text);
    }
    std::vector<std::string> logged;
    for (const hlx::test::CRecordingLog::CLine& line : host->log.lines())
        logged.push_back(line.text);
    // The message may stand in a log line of its own or within a logged chain of exceptions;
    // either is accepted.
    for (const std::vector<std::string>& chain : host->log.chains())
        logged.insert(logged.end(), chain.begin(), chain.end());
    EXPECT_NE(std::find(logged.begin(), logged.end(), text), logged.end()) << ::testing::PrintToString(logged);
}

namespace {

// A change made to the seeded rows by another program, whether the session lists numerically, and a
// text that the listings then hold.
struct RowChange {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as gtest demands.
    const char* label;
    const char* sql;
    bool numeric;
    // Proves that the change shows in the output; without it, a statement that matched no row
    // would pass unnoticed.
    const char* shown;
};

// Whatever the rows hold, a listing read ahead in bulk writes what it writes when each policy reads
// its own memberships.
class PagePrefetchRows : public PagePrefetch, public ::testing::WithParamInterface<RowChange> {
protected:
    // The administrator's and the reader's listings in pages of 5, each up to its first failure.
    std::string listings() {
        // Set on every call because start() makes a new task, which knows nothing of the earlier
        // setting.
        task->setSession(GetParam().numeric ? 1 : 0);
        return failingListing(root) + "=====\n" + failingListing(bob);
    }
    std::string failingListing(const CUserAccessToken& token) {
        std::string all;
        try {
            all = sp(token, 5);
            for (std::string page = snxp(token); page.find("name=") != std::string::npos; page = snxp(token))
                all += page;
        } catch (hlx::CException& e) {
            // Pages completed earlier are in the string already, and the reply holds what the
            // failing page sent before it broke. Both runs must therefore fail at the same point
            // and with the same message, not merely both fail.
            all += reply.text() + "failed: " + e.message().formatted() + " / " + e.reason().formatted() + "\n";
        }
        return all;
    }
};

// Some rows only alter the listing and expect a domains line, others make it fail and expect part
// of the message. The renamed 'D2' must stand between d1 and viewers, which shows that the names
// are sorted without regard to case.
const RowChange kRowChanges[] = {
    {"Seeded", "", false, "domains=Administrators,d1,d2,viewers\n"},
    {"Numeric", "", true, "domains=0,"},
    {"ADomainWithoutANameRow", "DELETE FROM hlx_domain_name_id WHERE NAME = 'd2';", false,
     ",Administrators,d1,viewers\n"},
    {"ADomainWithTwoNameRows",
     "INSERT INTO hlx_domain_name_id (DOMAIN_ID, NAME) SELECT DOMAIN_ID, 'd1 again' FROM hlx_domain_name_id "
     "WHERE NAME = 'd1';",
     false, "Database inconsistency with 2 matches for domain id"},
    {"TwoNamesDifferingInCaseOnly", "UPDATE hlx_domain_name_id SET NAME = 'D2' WHERE NAME = 'd2';", false,
     "domains=Administrators,d1,D2,viewers\n"},
    {"AMembershipRowOfNoDomainType",
     "UPDATE hlx_domain_id SET DOMAIN_TYPE = 7 WHERE PK = (SELECT MAX(PK) FROM hlx_domain_id);", false,
     "Illegal domain type"},
    {"AReaderDomainTakenFromThreePolicies",
     "DELETE FROM hlx_domain_mships_links WHERE DEST_ATTR_REF IN (SELECT PK FROM hlx_domain_id WHERE DOMAIN_ID = "
     "(SELECT DOMAIN_ID FROM hlx_domain_name_id WHERE NAME = 'viewers')) AND PK % 3 = 0;",
     false, "domains=Administrators,d2\n"},
    {"AReaderDomainGivenToAPolicyThroughItsLinkNumberOnly",
     "UPDATE hlx_domain_id SET DOMAIN_ID = (SELECT DOMAIN_ID FROM hlx_domain_name_id WHERE NAME = 'viewers') "
     "WHERE PK IN (SELECT MIN(PK) FROM hlx_domain_id WHERE DOMAIN_ID = "
     "(SELECT DOMAIN_ID FROM hlx_domain_name_id WHERE NAME = 'd1'));",
     false, "domains=Administrators,viewers\n"},
    {"TwoLinksUnderOneNumber",
     "UPDATE hlx_domain_mships_links SET DEST_SEQ_KEY = 0 WHERE PK = (SELECT MAX(PK) FROM hlx_domain_mships_links);",
     false, "domains=d1,d2,viewers\n"},
    {"ALinkToARowOfAnotherClass",
     "UPDATE hlx_domain_mships_links SET DEST_ATTR_REF_CL = 'CPrstDomainNameID[simple]' "
     "WHERE PK = (SELECT MAX(PK) FROM hlx_domain_mships_links);",
     false, "Simple persistent class illegally refers to prototype"},
    {"ALinkToAMissingRow",
     "DELETE FROM hlx_domain_id WHERE PK = (SELECT DEST_ATTR_REF FROM hlx_domain_mships_links "
     "WHERE PK = (SELECT MAX(PK) FROM hlx_domain_mships_links));",
     false, "Database inconsistency with 0 matches for <hlx_domain_id,"},
};

} // namespace

TEST_P(PagePrefetchRows, TheListingsAreTheTextOfPoliciesThatReadTheirOwnMemberships) {
    // The altered rows stay in the file for both runs, so the statement file is the only input
    // that differs between them.
    sql(GetParam().sql);
    const std::string bulk = listings();
    stop();
    std::ofstream(folder.file("db") + "/sql_statements.spec") << statementsWithoutPrefetch();
    start();
    EXPECT_EQ(listings(), bulk);
    EXPECT_NE(bulk.find(GetParam().shown), std::string::npos) << bulk;
}

INSTANTIATE_TEST_SUITE_P(Changes, PagePrefetchRows, ::testing::ValuesIn(kRowChanges),
                         [](const ::testing::TestParamInfo<RowChange>& info) { return std::string(info.param.label); });
