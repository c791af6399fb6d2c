/*
 * Exercises the call recorder that stands between the persistence layer and the test plug-in's
 * facade. A test names an operation to refuse, optionally narrowed by statement, table and number
 * of the first refused call, then runs ordinary proxy or session calls and checks both the
 * exception and the recorded arguments. The order of refuse() and the calls after it matters,
 * since matching calls are counted from the refusal on. The last test sets up its own host,
 * because there the facade itself is withheld while the context opens.
 */
#include "oodb_persistence/testing/prst_proxy_test.h"

#include <functional>
#include <stdexcept>

using namespace prst_test;

namespace {

// The refusal of an operation without result, thrown as the back end throws its failures.
void expectRefused(hlx::CException e, const std::string& operation) {
    EXPECT_EQ(e.message().formatted(), "The test plug-in refused '" + operation + "'.");
    EXPECT_EQ(e.reason().formatted(), "Refused on purpose.");
}

} // namespace

TEST_F(KeyValues, TheRecorderThrowsTheRefusalOfAnOperationWithoutResultOnTheTableNamed) {
    CPrstDBProxy& proxy = build();
    const std::vector<std::pair<std::string, std::function<void()>>> operations{
        {"setAccess", [&] { proxy.setAccess(0, false); }},
        {"setAccessMode", [&] { proxy.setAccessMode(2); }},
        {"cancelAccess", [&] { proxy.cancelAccess(); }},
        {"setGeneratorValue", [&] { context.session().facade()->setGeneratorValue(40, kTable); }},
    };
    for (const auto& [operation, run] : operations) {
        SCOPED_TRACE(operation);
        // Another table's refusal leaves this table's calls alone.
        recorder->refuse(operation, "", "hlx_domains");
        EXPECT_NO_THROW(run());
        recorder->refuse(operation, "", kTable);
        // The same closure that has just passed must now fail, so the difference can only come
        // from the table in the filter.
        expectRefused(dbFailure<14>(run), operation);
    }
    recorder->refuse("setStatus");
    expectRefused(dbFailure<14>([&] { context.session().facade()->setStatus(2); }), "setStatus");
    recorder->refuse("");
    EXPECT_NO_THROW(proxy.cancelAccess());
}

TEST_F(KeyValues, TheRecorderRefusesFromTheNthMatchingCallOnAndKeepsTheArgumentsOfEveryCall) {
    insertKeys(1, 3);
    CPrstDBProxy& proxy = build();
    std::vector<CDBResultPtr> records(3);
    for (int key = 1; key <= 3; ++key)
        proxy.create(records[key - 1], key, 6);

    recorder->reset();
    recorder->refuse("commitRecord", "", kTable, 2);
    // With 2 as the first refused call, key 1 still commits, while keys 2 and 3 both throw: the
    // refusal stays in force after its first hit.
    EXPECT_TRUE(proxy.commit(records[0], 6));
    for (int i : {1, 2})
        EXPECT_THROW(proxy.commit(records[i], 6), CDBBaseException) << i;
    EXPECT_EQ(host.takeFailure(), "The test plug-in refused 'commitRecord'. (Refused on purpose.)");
    // Three argument lists are expected although only one commit succeeded, so refused calls are
    // recorded too.
    EXPECT_EQ(recorder->arguments("commitRecord"),
              (std::vector<strings>{{"1", "6", kTable}, {"2", "6", kTable}, {"3", "6", kTable}}));
    EXPECT_EQ(recorder->lastArguments("commitRecord"), (strings{"3", "6", kTable}));
    EXPECT_TRUE(recorder->arguments("rollbackRecord").empty());

    // A new refusal counts its matching calls afresh.
    recorder->refuse("refreshRecord", "", kTable, 2);
    EXPECT_TRUE(proxy.refresh(records[0], 6));
    EXPECT_THROW(proxy.refresh(records[0], 6), CDBBaseException);
    host.takeFailure();
}

TEST_F(KeyValues, TheRecorderRefusesLoudlyAFilterThatCouldNeverMatch) {
    // These rows combine an operation with a statement or table that it cannot be matched by, or
    // name something that cannot be refused. Failing at setup keeps a mistyped filter from letting
    // a test pass without any refusal.
    for (const strings& refusal : std::vector<strings>{{"setStatus", "", kTable},
                                                       {"open", "", kTable},
                                                       {"commitRecord", "SELECT_WITH_PRIMARY_KEY", ""},
                                                       {"select", "FAST_SELECT_PK", kTable},
                                                       {"dbTableName", "", ""},
                                                       {"noSuchOperation", "", ""}}) {
        SCOPED_TRACE(refusal[0]);
        EXPECT_THROW(recorder->refuse(refusal[0], refusal[1], refusal[2]), std::invalid_argument);
    }
    // Matching calls are numbered from 1, so 0 is no valid start.
    EXPECT_THROW(recorder->refuse("select", "", kTable, 0), std::invalid_argument);
    EXPECT_NO_THROW(recorder->refuse("fastSelect", "FAST_SELECT_PK", kTable, 3));
}

TEST(FacadeRecorder, AMissingFacadeIsAClearFailureNotACrash) {
    CPrstTestHost host;
    host.load();
    host.recorder()->refuse("createFacade");
    CPrstTestContext context(&host);
    hlx::CException e = hlx::test::caught<hlx::CException>([&] { context.open(); });
    // One failed open leaves two failures: the caller gets the null dereference, while the host
    // keeps the plug-in's own explanation.
    EXPECT_EQ(e.text(), "Cannot dereference pointer. (Pointee is null.)");
    EXPECT_EQ(host.takeFailure(), "The test plug-in has no database facade to record. (Refused on purpose.)");
    EXPECT_FALSE(context.controller().isConnected());

    // The next open asks again.
    host.recorder()->refuse("");
    context.open();
    EXPECT_TRUE(context.controller().isConnected());
    // The refused attempt counts as well: one call for the failed open, one for the open that
    // succeeded.
    EXPECT_EQ(host.recorder()->calls("createFacade"), 2);
}
