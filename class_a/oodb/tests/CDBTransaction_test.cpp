#include "db_failure.h"
#include "oodb/CDBTransNotify.h"
#include "table_fakes.h"

#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace oodb_test;

namespace {

CDBTransParam requestOf(const std::map<int32_t, std::string>& statements, int32_t accessMode = 0) {
    CDBTransParam param;
    for (const auto& [cursor, name] : statements)
        param.statement(cursor) = name;
    param.setAccessMode(accessMode);
    return param;
}

// A proxy over the fake table, which knows the statements "A", "B" and "X".
class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        proxy = harness.newProxy();
        a = addStatement(*proxy, "A");
        b = addStatement(*proxy, "B");
        x = addStatement(*proxy, "X");
        harness.script.take();
    }
    void TearDown() override { proxy.reset(); }

    CTableHarness harness;
    std::unique_ptr<CDBTableInterfaceProxy> proxy;
    CFakeTableStatement* a = nullptr;
    CFakeTableStatement* b = nullptr;
    CFakeTableStatement* x = nullptr;
};

} // namespace

TEST(TransParam, ANewRequestAndANewNotification) {
    const CDBTransParam param;
    EXPECT_EQ(param.type(), 10);
    EXPECT_EQ(param.accessMode(), 0);
    EXPECT_EQ(param.transactionId(), 0);
    EXPECT_FALSE(param.verify());
    EXPECT_FALSE(param.quiet());
    EXPECT_TRUE(param.statements().empty());

    const CDBTransNotify notification;
    EXPECT_EQ(notification.transactionId(), 0);
    EXPECT_EQ(notification.accessMode(), 2);
    EXPECT_EQ(notification.source(), nullptr);
}

TEST(TransParam, AssignmentKeepsTheQuietFlagAndCopyRequestAlsoTheIdentifier) {
    CDBTransParam source = requestOf({{1, "A"}}, 2);
    source.setType(5);
    source.setTransactionId(7);
    source.setVerify(true);
    source.setQuiet(true);

    CDBTransParam assigned;
    assigned = source;
    EXPECT_EQ(assigned.type(), 5);
    EXPECT_EQ(assigned.accessMode(), 2);
    EXPECT_EQ(assigned.transactionId(), 7);
    EXPECT_TRUE(assigned.verify());
    EXPECT_FALSE(assigned.quiet());
    EXPECT_EQ(assigned.statements(), source.statements());
    EXPECT_TRUE(source.quiet());
    EXPECT_EQ(source.statement(1), "A");

    CDBTransParam request = requestOf({{4, "X"}, {9, "Y"}});
    request.setTransactionId(3);
    request.copyRequest(source);
    EXPECT_EQ(request.transactionId(), 3);
    EXPECT_EQ(request.type(), 5);
    EXPECT_EQ(request.accessMode(), 2);
    EXPECT_TRUE(request.verify());
    EXPECT_FALSE(request.quiet());
    EXPECT_EQ(request.statements(), source.statements());

    const CDBTransParam copy(source);
    EXPECT_TRUE(copy.quiet());
    EXPECT_EQ(copy.transactionId(), 7);
}

TEST(TransParam, FillCopiesOnlyTheIdentifierAndTheAccessMode) {
    CDBTransParam param = requestOf({{3, "A"}}, 0);
    param.setType(4);
    param.setVerify(true);
    CDBTransNotify(9, nullptr, 1).fill(param);
    EXPECT_EQ(param.transactionId(), 9);
    EXPECT_EQ(param.accessMode(), 1);
    EXPECT_EQ(param.type(), 4);
    EXPECT_TRUE(param.verify());
    EXPECT_FALSE(param.quiet());
    EXPECT_EQ(param.statement(3), "A");
    EXPECT_EQ(param.statements().size(), 1u);
}

TEST_F(TransactionTest, AnAdaptingRequestIsHeldAsReadOnlyAndNeverStored) {
    CFakeTransaction adapting(proxy.get(), requestOf({}, 3), harness.script, 1);
    EXPECT_EQ(adapting.accessMode(), 2);
    CFakeTransaction writing(proxy.get(), requestOf({}, 0), harness.script, 2);
    writing.setAccessMode(3);
    EXPECT_EQ(writing.accessMode(), 0);
    writing.setAccessMode(1);
    EXPECT_EQ(writing.accessMode(), 1);
    // Without statements nothing is current.
    EXPECT_EQ(writing.currentStatement(), nullptr);
    EXPECT_EQ(writing.begin(), writing.end());
}

TEST_F(TransactionTest, CompatibilityAndTheAccessLimit) {
    const struct {
        int32_t mode;
        int32_t requested;
        bool compatible;
    } compatibility[] = {{0, 0, true},  {0, 2, true},  {0, 3, true}, {1, 0, true}, {1, 2, true},
                         {2, 0, false}, {2, 1, false}, {2, 2, true}, {2, 3, true}};
    for (const auto& c : compatibility) {
        CFakeTransaction transaction(proxy.get(), requestOf({}, c.mode), harness.script, 1);
        EXPECT_EQ(transaction.isCompatible(c.requested), c.compatible) << c.mode << " " << c.requested;
    }
    const struct {
        int32_t mode;
        int32_t level;
        bool atMost;
    } limits[] = {{0, 1, true}, {1, 1, true}, {2, 1, false}, {2, 2, true}, {0, 0, true}, {1, 0, false}};
    for (const auto& c : limits) {
        CFakeTransaction transaction(proxy.get(), requestOf({}, c.mode), harness.script, 1);
        EXPECT_EQ(transaction.atMost(c.level), c.atMost) << c.mode << " " << c.level;
    }
}

TEST_F(TransactionTest, TheLowestCursorIsRequiredAndCurrentLaterUnknownNamesStayAbsent) {
    CFakeTransaction transaction(proxy.get(), requestOf({{9, "B"}, {5, "A"}, {7, "missing"}}), harness.script, 1);
    EXPECT_EQ(transaction.currentStatement(), a);
    EXPECT_EQ(transaction.statementAt(5), a);
    EXPECT_EQ(transaction.statementAt(7), nullptr);
    EXPECT_EQ(transaction.statementAt(9), b);
    EXPECT_EQ(transaction.statementAt(6), nullptr);
    EXPECT_EQ(std::distance(transaction.begin(), transaction.end()), 3);

    for (const char* later : {"B", "missing"}) {
        hlx::CException e = dbFailure<5>([&] {
            CFakeTransaction refused(proxy.get(), requestOf({{5, "none"}, {9, later}}), harness.script, 2);
        });
        expectRaised(e, "Unable to find precompiled statement 'none'.", "No such statement.",
                     "CDBTransaction::_setTransaction");
    }
    // The refused transactions were never completed.
    EXPECT_EQ(harness.script.transactions.made.load(), 1);
}

TEST_F(TransactionTest, AResetThatFailsLeavesNothingBound) {
    CFakeTransaction transaction(proxy.get(), requestOf({{1, "A"}}), harness.script, 1);
    transaction.setStartArgument(4);
    transaction.reset(requestOf({{2, "X"}, {3, "B"}}, 2));
    EXPECT_EQ(transaction.currentStatement(), x);
    EXPECT_EQ(transaction.statementAt(1), nullptr);
    EXPECT_EQ(transaction.accessMode(), 0);
    EXPECT_EQ(transaction.startArgument(), 4);

    dbFailure<5>([&] { transaction.reset(requestOf({{1, "none"}, {2, "A"}})); });
    EXPECT_EQ(transaction.currentStatement(), nullptr);
    EXPECT_EQ(transaction.begin(), transaction.end());
}

TEST_F(TransactionTest, SelectingANameTakesItsLowestBindingAndStartsOnce) {
    CDBTransParam param = requestOf({{2, "A"}, {6, "X"}, {3, "missing"}, {4, "X"}});
    param.setVerify(true);
    CFakeTransaction transaction(proxy.get(), param, harness.script, 1);
    EXPECT_TRUE(transaction.verify());
    transaction.setStartArgument(5);
    harness.script.take();

    EXPECT_TRUE(transaction._setTransaction("X", true));
    EXPECT_EQ(transaction.currentStatement(), x);
    EXPECT_EQ(x->transaction(), &transaction);
    EXPECT_EQ(harness.script.take(), "start#1(0,5)");

    EXPECT_TRUE(transaction._setTransaction("A", false));
    EXPECT_EQ(transaction.currentStatement(), a);
    EXPECT_EQ(harness.script.take(), "");

    hlx::CException e = dbFailure<5>([&] { transaction._setTransaction("x", true); });
    expectRaised(e, "Failed to select precompiled statement 'x'.", "No such statement.",
                 "CDBTransaction::_setTransaction");
    EXPECT_EQ(transaction.currentStatement(), a);
    EXPECT_EQ(harness.script.take(), "");
}

TEST_F(TransactionTest, TheForwardingOperationsNeedACurrentStatement) {
    CFakeTransaction empty(proxy.get(), requestOf({}), harness.script, 1);
    const CFakeTransaction& constEmpty = empty;
    for (const auto& run : std::vector<std::function<void()>>{[&] { empty.fields(); }, [&] { constEmpty.fields(); },
                                                              [&] { empty.statementBackEndOperation8(); }}) {
        hlx::CException e = dbFailure<14>(run);
        EXPECT_EQ(e.message().formatted(), "Table 'tftp_policy' has no current statement.");
        EXPECT_EQ(e.reason().text(), "No transaction has selected a statement.");
        EXPECT_EQ(e.module(), "oodb");
    }

    CFakeTransaction selected(proxy.get(), requestOf({{1, "B"}}), harness.script, 2);
    EXPECT_EQ(selected.fields(), &b->collection);
    EXPECT_EQ(static_cast<const CFakeTransaction&>(selected).fields(), &b->collection);
    b->operation8Answer = 17;
    EXPECT_EQ(selected.statementBackEndOperation8(), 17);
}
