// The console's pagers in a running daemon with the SQLite plug-in, driven through kestrelctl: a
// select-next after a refused select, and the bounds of a session's stored pagers.
#include "admin_daemon.h"

#include "oodb_persistence/testing/prst_raw_database.h"
#include "test_support/hlx_test.h"
#include "tftp_connector/tests/listing_seed.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Named, and the tests within it: the daemon tests are built as one unit.
namespace pagers_test {

using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::everyRecord;
using kestrel_admin::test::request;
using ploverctl::test::CRunning;

using namespace std::chrono_literals;

const auto kReplyWait = 20000ms * hlx::test::kSlowdown;

// A daemon with the listing tests' database (bob reads policies, root is a super user) and "blind",
// whose only role stands for the Observers domain and grants read on samples: he may list no policy.
class DatabasePagers : public ::testing::Test {
protected:
    void SetUp() override {
        // A console that ended early fails the test's next write instead of ending the test program.
        ::signal(SIGPIPE, SIG_IGN);
        admin = std::make_unique<CAdminDaemon>();
        admin->seed([](CPrstSeedFixture& seed) {
            listing_test::seedListings(seed);
            seed.role("blind", "sample:read");
            seed.user("blind", "blind-secret", {"blind"});
        });
        prst_test::RawDatabase(admin->databaseFile())
            .execute("UPDATE hlx_user_access_control SET DOMAIN_ID = 1 "
                     "WHERE DOMAIN_ID = (SELECT OID FROM hlx_domains WHERE NAME = 'blind');"
                     "UPDATE hlx_roles SET DOMAIN_REF = (SELECT PK FROM hlx_domains WHERE NAME = 'Observers') "
                     "WHERE DOMAIN_REF = (SELECT PK FROM hlx_domains WHERE NAME = 'blind')");
        ASSERT_TRUE(admin->start()) << admin->daemon.log();
    }
    void TearDown() override {
        if (admin) {
            EXPECT_EQ(admin->stop(), 0) << admin->daemon.log();
        }
    }

    // kestrelctl logged in as the user, reading its requests from a pipe.
    std::unique_ptr<CRunning> console(const std::string& user) {
        return std::make_unique<CRunning>(
            ploverctl::test::kestrelctl(),
            std::vector<std::string>{"--direct", "127.0.0.1:" + std::to_string(admin->consolePort()), "-t",
                                     std::to_string(30 * hlx::test::kSlowdown), "-u", user, "-p", user + "-secret",
                                     "--noheader"});
    }

    std::unique_ptr<CAdminDaemon> admin;
};

// The replies the text holds: each has a line "code=...", and ends with an empty line.
size_t replies(const std::string& text) {
    const size_t ended = hlx::test::occurrences(text, "\n\n");
    const size_t codes = hlx::test::occurrences(text, "\ncode=") + (text.rfind("code=", 0) == 0 ? 1 : 0);
    return std::min(ended, codes);
}

// Sends the request and waits for its reply; the reply, or empty when none came in time.
std::string ask(CRunning& console, const std::string& request, std::chrono::milliseconds limit = kReplyWait) {
    const std::string before = console.output();
    console.write(request);
    std::string now;
    const bool came = hlx::test::waitUntil(
        [&] {
            now = console.output();
            return replies(now) > replies(before);
        },
        static_cast<int>(limit.count()));
    return came ? now.substr(before.size()) : std::string();
}


// Every way a select is refused before it sets its pager up, on a new pager and on one that had
// listed a page: the select-next that follows is answered at once with the missing pager, since the
// refused select ended the pager's listing, and the session goes on. A database failure of a key
// pager's first page comes after its set-up: its select-next fails the same way again.
TEST_F(DatabasePagers, ASelectNextAfterARefusedSelectIsAnsweredAtOnce) {
    const std::unique_ptr<CRunning> bob = console("bob");
    const std::unique_ptr<CRunning> root = console("root");
    const std::unique_ptr<CRunning> blind = console("blind");
    ASSERT_NE(ask(*bob, request("cp", {})).find("count=5\n"), std::string::npos);
    ASSERT_NE(ask(*root, request("cp", {})).find("count=6\n"), std::string::npos);
    ASSERT_NE(ask(*blind, request("get_session", {})).find("code=ack"), std::string::npos);
    const std::string before = everyRecord(admin->databaseFile());

    struct Refusal {
        const char* title;
        CRunning* console;
        std::vector<std::string> pairs;
        const char* reason;
        // Whether the key pager was set up before the failure.
        bool keyPagerSetUp;
    };
    const Refusal refusals[] = {
        {"a where text the grammar refuses", bob.get(), {"where=T.NAME = 'p' OR (SELECT 1)"},
         "Unsupported 'where' clause near '", false},
        {"an unknown sort order", bob.get(), {"sort_order=bogus"}, "Cannot process query.", false},
        {"an unknown sort property", bob.get(), {"sort_property=nosuch"}, "Cannot process query.", false},
        {"no read on the type", blind.get(), {}, "Logged in user is not authorized to read records of type policy.",
         false},
        {"where with query", bob.get(), {"query=q1", "q.name=p", "where=1=1"},
         "Cannot combine 'where' and 'query' arguments.", false},
        {"a missing stored query", bob.get(), {"query=nosuch"}, "Unable to find query object nosuch.", false},
        {"a where text the database refuses", root.get(), {"where=abs(-9223372036854775807 - 1) > 0"},
         "(The operation failed.)", true},
    };
    int index = 0;
    for (const char* type : {"pk", "db"}) {
        for (const Refusal& refusal : refusals) {
            for (const bool listedBefore : {false, true}) {
                // The user who reads no policy lists no page before.
                if (listedBefore && refusal.console == blind.get())
                    continue;
                const std::string pager = "r" + std::to_string(++index);
                SCOPED_TRACE(std::string(type) + ", " + refusal.title + (listedBefore ? ", listed before" : "") +
                             ", pager " + pager);
                CRunning& user = *refusal.console;
                std::vector<std::string> pairs{"pager=" + pager, std::string("pager_type=") + type, "count=2"};
                if (listedBefore) {
                    const std::string page = ask(user, request("sp", pairs));
                    ASSERT_EQ(hlx::test::occurrences(page, "\n-\n"), 2u) << page;
                }
                pairs.insert(pairs.end(), refusal.pairs.begin(), refusal.pairs.end());
                const std::string refused = ask(user, request("sp", pairs));
                EXPECT_EQ(refused.rfind("code=nak\n", 0), 0u) << refused;
                EXPECT_NE(refused.find(refusal.reason), std::string::npos) << refused;

                const auto asked = std::chrono::steady_clock::now();
                const std::string next = ask(user, request("snxp", {"pager=" + pager}), 1000ms * hlx::test::kSlowdown);
                EXPECT_LT(std::chrono::steady_clock::now() - asked, 1000ms * hlx::test::kSlowdown);
                ASSERT_EQ(next.rfind("code=nak\n", 0), 0u) << next;
                if (refusal.keyPagerSetUp && std::string(type) == "pk")
                    EXPECT_NE(next.find(refusal.reason), std::string::npos) << next;
                else
                    EXPECT_NE(next.find("Cannot find query for pager " + pager + ", class CPrstTFTPPolicy."),
                              std::string::npos)
                        << next;
                EXPECT_NE(ask(user, request("get_session", {})).find("code=ack"), std::string::npos);
            }
        }
    }
    EXPECT_EQ(ask(*bob, request("sp", {"count=2"})).find("code=nak"), std::string::npos);
    EXPECT_EQ(everyRecord(admin->databaseFile()), before);
    // The daemon stops with the sessions still open.
    EXPECT_EQ(admin->stop(), 0) << admin->daemon.log();
    admin.reset();
}

// 33 pagers: the 33rd select drops the least recently used, the first.
TEST_F(DatabasePagers, ASessionKeeps32PagersAndDropsTheLeastRecentlyUsed) {
    const std::unique_ptr<CRunning> bob = console("bob");
    for (int i = 1; i <= 33; ++i) {
        const std::string page = ask(*bob, request("sp", {"pager=p" + std::to_string(i), "count=1"}));
        ASSERT_EQ(hlx::test::occurrences(page, "\n-\n"), 1u) << i << ": " << page;
    }
    const std::string last = ask(*bob, request("snxp", {"pager=p33"}));
    EXPECT_EQ(hlx::test::occurrences(last, "\n-\n"), 1u) << last;
    const std::string first = ask(*bob, request("snxp", {"pager=p1"}));
    EXPECT_EQ(first.rfind("code=nak\n", 0), 0u) << first;
    EXPECT_NE(first.find("Cannot find query for pager p1, class CPrstTFTPPolicy."), std::string::npos) << first;
    const std::string second = ask(*bob, request("snxp", {"pager=p2"}));
    EXPECT_EQ(hlx::test::occurrences(second, "\n-\n"), 1u) << second;
}

// The daemon's memory while a session that reads nothing sends selects with huge pager names, and
// while a reader keeps selecting on new pagers with long where texts.
TEST_F(DatabasePagers, ASessionsPagersHoldBoundedMemory) {
    const kestreld::test::CSmallQuarantine quarantine;
    ASSERT_TRUE(admin->restart()) << admin->daemon.log();
    const pid_t pid = admin->daemon.pid();
    struct Flood {
        const char* user;
        int requests;
        // The request of the i-th select.
        std::function<std::string(int)> select;
        const char* reply;
        int64_t boundKiB;
    };
    // A name of the size, distinct for each i.
    const auto name = [](int i, size_t size) {
        const std::string number = std::to_string(i);
        return "pager=" + std::string(size - number.size(), 'p') + number;
    };
    const std::string where = "where=T.NAME <> '" + std::string(50000, 'w') + "'";
    const Flood floods[] = {
        {"blind", 300, [&](int i) { return request("sp", {"count=1", name(i, 400000)}); },
         "The 'pager' argument must be at most 64 bytes.", 8 * 1024},
        {"bob", 1000, [&](int i) { return request("sp", {"count=1", where, name(i, 64)}); }, "\n-\ncode=ack\n",
         16 * 1024},
    };
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.user);
        const std::unique_ptr<CRunning> session = console(flood.user);
        // The session's database and the select's statements are there before the start is read.
        ASSERT_FALSE(ask(*session, flood.select(-1)).empty());
        const int64_t start = kestreld::test::residentKiB(pid);
        std::string all;
        for (int i = 0; i < flood.requests; ++i)
            all += flood.select(i);
        all += request("get_session", {});
        session->write(all);
        ASSERT_TRUE(session->waitForOutput("numeric=false\ncode=ack\n\n", 120000ms * hlx::test::kSlowdown))
            << session->output().substr(0, 300);
        const int64_t end = kestreld::test::residentKiB(pid);
        EXPECT_LE(end - start, flood.boundKiB) << start << " KiB at the start, " << end << " KiB at the end";
        EXPECT_EQ(hlx::test::occurrences(session->output(), flood.reply), static_cast<size_t>(flood.requests + 1));
    }
}

} // namespace pagers_test
