#include "db_failure.h"
#include "oodb/CDBAbstractFactoryThreadFacade.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBTransNotify.h"
#include "record_fakes.h"
#include "table_fakes.h"
#include "test_support/hlx_test.h"

#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace oodb_test;

namespace {

const std::string kCreated = "8 oodb: A database transaction has been implicitly created. This should be avoided.";
const std::string kUpgraded = "8 oodb: Database transaction is being implicitly upgraded to support a cursor.";

CDBTransParam requestOfType(int32_t type, int32_t accessMode = 0) {
    CDBTransParam param;
    param.setType(type);
    param.setAccessMode(accessMode);
    return param;
}

// Two proxies of one session over the fake back end: the one under test, and another one that
// notifies it.
class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        proxy = harness.newProxy();
        other = harness.newProxy();
        harness.script.take();
    }
    void TearDown() override {
        proxy.reset();
        other.reset();
    }

    // Transaction #1: read-write, identifier 41, made quietly.
    void holdTransaction(int32_t accessMode = 0) {
        CDBTransParam param = requestOfType(4, accessMode);
        param.setQuiet(true);
        ASSERT_EQ(proxy->createTransaction(param), 4);
        harness.script.take();
    }
    void notify(int32_t id, int32_t accessMode = 1) {
        proxy->onTransNotify(CDBTransNotify(id, other.get(), accessMode));
    }

    CTableHarness harness;
    std::unique_ptr<CDBTableInterfaceProxy> proxy;
    std::unique_ptr<CDBTableInterfaceProxy> other;
};

} // namespace

TEST_F(ProxyTest, ConstructionMakesTheProductsThroughTheSessionsThreadFacade) {
    EXPECT_EQ(proxy->facade(), harness.session->threadFacade());
    EXPECT_EQ(proxy->facade()->threadDBProxy(), harness.controller->database());
    EXPECT_EQ(proxy->session(), harness.session.get());
    EXPECT_EQ(proxy->accessor(), harness.accessor.get());
    EXPECT_EQ(proxy->tableName(), "tftp_policy");
    ASSERT_NE(proxy->tableInterface(), nullptr);
    EXPECT_EQ(proxy->tableInterface()->owner(), proxy.get());
    EXPECT_NE(proxy->tableInterface()->errorCodeMap(), nullptr);
    EXPECT_FALSE(proxy->hasTransaction());
    EXPECT_EQ(harness.script.tables.made.load(), 2);
    EXPECT_EQ(harness.script.transactionFactories.made.load(), 2);

    // A session that never made its thread facade has nothing to make them with.
    CDBBaseSession bare(harness.controller.get());
    expectRaised(dbFailure<13>([&] {
                     CDBTableInterfaceProxy refused("t", CDBTypeStringMap(), CDBTypeStringMap(), harness.accessor.get(),
                                                    &bare);
                 }),
                 "Cannot create a table interface proxy for table 't'.", "The session has no thread facade.",
                 "CDBTableInterfaceProxy::CDBTableInterfaceProxy");
    EXPECT_EQ(harness.script.tables.made.load(), 2);
}

TEST_F(ProxyTest, DestructionDeletesTheTransactionTheTableAndTheFactoryOnce) {
    addStatement(*proxy, "S");
    holdTransaction();
    proxy.reset();
    other.reset();
    EXPECT_EQ(harness.script.take(), "delete#1");
    EXPECT_EQ(harness.script.transactions.alive(), 0);
    EXPECT_EQ(harness.script.tables.made.load(), 2);
    EXPECT_EQ(harness.script.tables.alive(), 0);
    EXPECT_EQ(harness.script.transactionFactories.alive(), 0);
    EXPECT_EQ(harness.script.internalTransactions.alive(), 0);
    EXPECT_EQ(harness.script.statements.alive(), 0);
    EXPECT_EQ(harness.errorCodeMaps->products.made.load(), 2);
    EXPECT_EQ(harness.errorCodeMaps->products.alive(), 0);
}

TEST_F(ProxyTest, CreateTransactionFollowsTheTypeTheHeldObjectAndTheNotifiedTransaction) {
    struct Row {
        const char* title;
        int32_t type;
        int32_t accessMode;
        // Transaction #1 (read-write, identifier 41) is held, or held with identifier 0.
        bool held;
        bool heldEnded;
        // The transaction that the other proxy notified (access mode 1), 0 for none.
        int32_t notified;
        bool verify;
        bool canServe;
        bool adjust;
        // -1: refused with the message and reason.
        int32_t result;
        std::string journal;
        std::vector<std::string> logged;
        std::string message;
        std::string reason;
        // The access mode of the transaction afterwards, -1 unchecked.
        int32_t modeAfter;
    };
    const std::string restart = "endWork 0 delete#1 create#2(m0,id0) ";
    const std::string undefined = "Undefined transaction type.";
    const std::string assumes = "Requested transaction type assumes a transaction already exists.";
    const std::vector<Row> rows = {
        {"held: 0 restarts",
         0,
         0,
         true,
         false,
         0,
         false,
         true,
         false,
         1,
         restart + "start#2(0,0)",
         {kCreated},
         "",
         "",
         0},
        {"held: 1 restarts",
         1,
         0,
         true,
         false,
         0,
         false,
         true,
         false,
         1,
         restart + "start#2(0,0)",
         {kCreated},
         "",
         "",
         0},
        {"held: 2 restarts for a cursor",
         2,
         0,
         true,
         false,
         0,
         false,
         true,
         false,
         1,
         restart + "start#2(0,1)",
         {kCreated},
         "",
         "",
         0},
        {"held: 3 rebinds", 3, 0, true, false, 0, false, true, false, 0, "reset#1(m0)", {}, "", "", 0},
        {"held: 4 rebinds", 4, 1, true, false, 0, false, true, false, 0, "reset#1(m1)", {}, "", "", 0},
        {"held: 7 rebinds", 7, 0, true, false, 0, false, true, false, 0, "reset#1(m0)", {}, "", "", 0},
        {"held: 8 rebinds", 8, 0, true, false, 0, false, true, false, 0, "reset#1(m0)", {}, "", "", 0},
        {"held: 9 rebinds", 9, 0, true, false, 0, false, true, false, 0, "reset#1(m0)", {}, "", "", 0},
        {"held: 11 rebinds", 11, 0, true, false, 0, false, true, false, 0, "reset#1(m0)", {}, "", "", 0},
        {"held: -1 rebinds", -1, 0, true, false, 0, false, true, false, 0, "reset#1(m0)", {}, "", "", 0},
        {"held: 5 not adjusted", 5, 0, true, false, 0, false, false, false, 0, "adjust#1(1)", {}, "", "", 0},
        {"held: 5 upgraded", 5, 0, true, false, 0, false, true, true, 3, "adjust#1(1)", {kUpgraded}, "", "", 0},
        {"held: 6 served", 6, 0, true, false, 0, true, true, false, 0, "canServe#1 adjust#1(1)", {}, "", "", 0},
        {"held: 6 replaced keeps its mode",
         6,
         2,
         true,
         false,
         0,
         true,
         false,
         true,
         3,
         "canServe#1 delete#1 create#2(m2,id0) attach#2(41) adjust#2(1)",
         {kUpgraded},
         "",
         "",
         0},
        {"held: 10 refused",
         10,
         0,
         true,
         false,
         0,
         false,
         true,
         false,
         -1,
         "",
         {},
         "Failed to continue transaction.",
         undefined,
         0},
        {"held: adapting ignores the type", 10, 3, true, false, 0, false, true, false, 0, "reset#1(m0)", {}, "", "", 0},
        {"held: adapting replaced",
         1,
         3,
         true,
         false,
         0,
         true,
         false,
         false,
         0,
         "canServe#1 delete#1 create#2(m0,id0) attach#2(41) reset#2(m0)",
         {},
         "",
         "",
         0},
        {"held but ended",
         4,
         0,
         true,
         true,
         0,
         false,
         true,
         false,
         4,
         "finish#1 delete#1 create#2(m0,id0) start#2(0,0)",
         {kCreated},
         "",
         "",
         0},
        {"held but ended: 10",
         10,
         0,
         true,
         true,
         0,
         false,
         true,
         false,
         -1,
         "finish#1 delete#1",
         {},
         "Unable to continue transaction.",
         undefined,
         -1},
        {"adapting creates read-only",
         10,
         3,
         false,
         false,
         0,
         false,
         true,
         false,
         0,
         "create#1(m2,id0) start#1(2,0)",
         {kCreated},
         "",
         "",
         2},
        {"adapting for a cursor",
         2,
         3,
         false,
         false,
         0,
         false,
         true,
         false,
         0,
         "create#1(m2,id0) start#1(2,1)",
         {kCreated},
         "",
         "",
         2},
        {"adapting continues", 10, 3, false, false, 7, false, true, false, 0, "create#1(m1,id7)", {}, "", "", 1},
        {"0 creates",
         0,
         0,
         false,
         false,
         0,
         false,
         true,
         false,
         0,
         "create#1(m0,id0) start#1(0,0)",
         {kCreated},
         "",
         "",
         0},
        {"2 creates for a cursor",
         2,
         0,
         false,
         false,
         0,
         false,
         true,
         false,
         0,
         "create#1(m0,id0) start#1(0,1)",
         {kCreated},
         "",
         "",
         0},
        {"1 continues and restarts",
         1,
         0,
         false,
         false,
         7,
         false,
         true,
         false,
         0,
         "create#1(m1,id7) endWork 0 delete#1 create#2(m0,id0) start#2(0,0)",
         {kCreated},
         "",
         "",
         0},
        {"3 starts",
         3,
         0,
         false,
         false,
         0,
         false,
         true,
         false,
         4,
         "create#1(m0,id0) start#1(0,0)",
         {kCreated},
         "",
         "",
         0},
        {"4 starts",
         4,
         2,
         false,
         false,
         0,
         false,
         true,
         false,
         4,
         "create#1(m2,id0) start#1(2,0)",
         {kCreated},
         "",
         "",
         2},
        {"5 starts for a cursor",
         5,
         0,
         false,
         false,
         0,
         false,
         true,
         false,
         4,
         "create#1(m0,id0) start#1(0,1)",
         {kCreated},
         "",
         "",
         0},
        {"6 starts for a cursor",
         6,
         0,
         false,
         false,
         0,
         false,
         true,
         false,
         4,
         "create#1(m0,id0) start#1(0,1)",
         {kCreated},
         "",
         "",
         0},
        {"4 attaches",
         4,
         0,
         false,
         false,
         7,
         false,
         true,
         false,
         0,
         "create#1(m0,id0) attach#1(7) adjust#1(0)",
         {},
         "",
         "",
         1},
        {"6 attaches and restarts",
         6,
         0,
         false,
         false,
         7,
         false,
         true,
         true,
         2,
         "create#1(m0,id0) attach#1(7) adjust#1(1)",
         {"2 oodb: Requested access mode is READ_WRITE_ACCESS, current is APPEND_ACCESS, implies a restart of the "
          "transaction."},
         "",
         "",
         1},
        {"9 continues nothing", 9, 0, false, false, 0, false, true, false, 0, "create#1(m2,id0)", {}, "", "", 2},
        {"9 continues", 9, 0, false, false, 7, false, true, false, 0, "create#1(m1,id7)", {}, "", "", 1},
        {"10 refused",
         10,
         0,
         false,
         false,
         0,
         false,
         true,
         false,
         -1,
         "",
         {},
         "Unable to continue transaction.",
         undefined,
         -1},
        {"10 refused though notified",
         10,
         0,
         false,
         false,
         7,
         false,
         true,
         false,
         -1,
         "",
         {},
         "Unable to continue transaction.",
         undefined,
         -1},
        {"7 needs a transaction",
         7,
         0,
         false,
         false,
         0,
         false,
         true,
         false,
         -1,
         "",
         {},
         "Unable to continue transaction.",
         assumes,
         -1},
        {"8 needs a transaction",
         8,
         0,
         false,
         false,
         0,
         false,
         true,
         false,
         -1,
         "",
         {},
         "Unable to continue transaction.",
         assumes,
         -1},
        {"11 needs a transaction",
         11,
         0,
         false,
         false,
         0,
         false,
         true,
         false,
         -1,
         "",
         {},
         "Unable to continue transaction.",
         assumes,
         -1},
        {"8 continues", 8, 0, false, false, 7, false, true, false, 0, "create#1(m1,id7)", {}, "", "", 1},
        {"11 continues", 11, 0, false, false, 7, false, true, false, 0, "create#1(m1,id7)", {}, "", "", 1},
    };
    for (const Row& row : rows) {
        for (const bool quiet : {false, true}) {
            SCOPED_TRACE(std::string(row.title) + (quiet ? ", quiet" : ""));
            proxy.reset();
            harness.script.serial = 0;
            proxy = harness.newProxy();
            if (row.held)
                holdTransaction();
            if (row.heldEnded)
                CTableHarness::transaction(*proxy)->setId(0);
            if (row.notified != 0)
                notify(row.notified);
            harness.script.take();
            harness.logged();
            harness.script.canServeAnswer = row.canServe;
            harness.script.adjustAnswer = row.adjust;

            CDBTransParam param = requestOfType(row.type, row.accessMode);
            param.setVerify(row.verify);
            param.setQuiet(quiet);
            if (row.result < 0) {
                hlx::CException e = dbFailure<12>([&] { proxy->createTransaction(param); });
                expectRaised(e, row.message, row.reason, "CDBTableInterfaceProxy::createTransaction()");
                EXPECT_EQ(e.object(), proxy.get());
            } else {
                EXPECT_EQ(proxy->createTransaction(param), row.result);
            }
            EXPECT_EQ(harness.script.take(), row.journal);
            EXPECT_EQ(harness.logged(), quiet ? std::vector<std::string>() : row.logged);
            if (row.modeAfter >= 0) {
                ASSERT_TRUE(proxy->hasTransaction());
                EXPECT_EQ(proxy->transaction()->accessMode(), row.modeAfter);
            }
        }
    }
}

TEST_F(ProxyTest, TheStartedTransactionBecomesTheNotifiedOne) {
    addStatement(*proxy, SELECT_SINGLE_FOR_CURSOR());
    holdTransaction();
    // Closing leaves the notification record as it was, so the next check re-attaches to 41.
    proxy->closeTransaction(1, 0);
    EXPECT_FALSE(proxy->hasTransaction());
    harness.script.take();
    EXPECT_TRUE(proxy->checkFirst());
    EXPECT_EQ(harness.script.take(), "create#2(m2,id41) checkFirst");
    // Ending it forgets the transaction.
    proxy->endTransaction();
    EXPECT_EQ(harness.script.take(), "finish#2 delete#2");
    EXPECT_FALSE(proxy->checkFirst());
    EXPECT_EQ(harness.script.take(), "");
}

TEST_F(ProxyTest, NotificationsFromOtherProxiesAttachEndOrAreRemembered) {
    addStatement(*proxy, SELECT_SINGLE_FOR_CURSOR());
    harness.script.take();
    // Its own notification changes nothing.
    proxy->onTransNotify(CDBTransNotify(7, proxy.get(), 1));
    EXPECT_FALSE(proxy->checkFirst());
    EXPECT_EQ(harness.script.take(), "");

    // Without a transaction object the record keeps it; identifier 0 clears it.
    notify(7);
    notify(0);
    EXPECT_FALSE(proxy->checkSecond());
    EXPECT_EQ(harness.script.take(), "");

    holdTransaction();
    proxy->receiveNotification(CDBTransNotify(41, proxy.get(), 2));
    proxy->onTransNotify(CDBTransNotify(0, proxy.get(), 2));
    EXPECT_EQ(harness.script.take(), "");
    notify(9, 2);
    EXPECT_EQ(harness.script.take(), "attach#1(9)");
    EXPECT_EQ(proxy->transaction()->accessMode(), 2);
    notify(9, 3);
    EXPECT_EQ(proxy->transaction()->accessMode(), 2);
    harness.script.take();
    notify(0);
    EXPECT_EQ(harness.script.take(), "finish#1 delete#1");
    EXPECT_FALSE(proxy->hasTransaction());
}

TEST_F(ProxyTest, ASessionNotifiesThePrototypesProxiesInNameOrder) {
    auto third = harness.newProxy();
    // Transactions #1 for the proxy of "b", #2 for that of "a".
    holdTransaction();
    CDBTransParam quietly = requestOfType(4);
    quietly.setQuiet(true);
    other->createTransaction(quietly);
    third->createTransaction(quietly);
    harness.script.take();

    CDBResultPrototype a("a", nullptr), b("b", nullptr), c("c", nullptr), d("d", nullptr), self("s", nullptr);
    a.setDataPtr(CDBDataPtr(harness.accessor.get(), true, other.get()));
    b.setDataPtr(CDBDataPtr(harness.accessor.get(), true, proxy.get()));
    c.setDataPtr(CDBDataPtr(nullptr, true, nullptr));
    self.setDataPtr(CDBDataPtr(harness.accessor.get(), true, third.get()));
    for (CDBResultPrototype* prototype : {&self, &d, &c, &b, &a})
        harness.session->registerPrototype(prototype->tableName(), prototype);

    third->notifyTransaction(77, 1);
    EXPECT_EQ(harness.script.take(), "attach#2(77) attach#1(77)");
    EXPECT_EQ(proxy->transaction()->accessMode(), 1);

    // The records a prototype makes afterwards carry its data pointer.
    CDBResultPtr record(b.newClone(1));
    ASSERT_NE(record->dataPtr(), nullptr);
    EXPECT_EQ(record->dataPtr()->proxy(), proxy.get());
    record.release();
    for (const char* name : {"a", "b", "c", "d", "s"})
        harness.session->unregisterPrototype(name);
    third.reset();
}

TEST_F(ProxyTest, AccessModeNamesAndCursorFlags) {
    const std::vector<std::pair<int32_t, std::string>> names = {
        {0, "READ_WRITE_ACCESS"},     {1, "APPEND_ACCESS"},
        {2, "READ_ONLY_ACCESS"},      {3, "ADAPT_TO_ANY_ACCESS_NO_COMMIT"},
        {7, "ACCESS_MODE_NOT_FOUND"}, {-1, "ACCESS_MODE_NOT_FOUND"}};
    for (const auto& [mode, name] : names)
        EXPECT_EQ(proxy->accessModeName(mode), name) << mode;
    for (int32_t type = -1; type <= 12; ++type)
        EXPECT_EQ(proxy->cursorFlag(type), (type == 2 || type == 5 || type == 6) ? 1 : 0) << type;
}

TEST_F(ProxyTest, CloseTransactionEndsWorkUpToTheLimit) {
    struct Row {
        int32_t mode;
        int32_t limit;
        int32_t code;
        std::string journal;
        int32_t startArgument;
    };
    const std::vector<Row> rows = {
        {2, 1, 2, "", -1},
        {0, 1, 2, "endWork 1 delete#1", 5},
        {1, 1, 0, "endWork 0 delete#1", 0},
        {0, 1, 3, "endWork 3 delete#1", 3},
        {2, 2, 2, "endWork 2 delete#1", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.mode) + " " + std::to_string(row.limit) + " " + std::to_string(row.code));
        proxy.reset();
        harness.script.serial = 0;
        proxy = harness.newProxy();
        holdTransaction(row.mode);
        proxy->transaction()->setStartArgument(5);
        CTableHarness::table(*proxy).startArgumentAtEndWork = -1;
        proxy->closeTransaction(row.limit, row.code);
        EXPECT_EQ(harness.script.take(), row.journal);
        EXPECT_EQ(CTableHarness::table(*proxy).startArgumentAtEndWork, row.startArgument);
        EXPECT_EQ(proxy->hasTransaction(), row.journal.empty());
    }
}

TEST_F(ProxyTest, TheReattachingOperationsFirstJoinANotifiedTransaction) {
    addStatement(*proxy, SELECT_SINGLE_FOR_CURSOR());
    harness.script.take();
    EXPECT_FALSE(proxy->checkFirst());
    EXPECT_FALSE(proxy->checkSecond());
    proxy->closeTransaction(3, 0);
    EXPECT_EQ(harness.script.take(), "");

    notify(7, 1);
    harness.script.checkFirstAnswer = false;
    EXPECT_FALSE(proxy->checkFirst());
    EXPECT_EQ(harness.script.take(), "create#1(m1,id7) checkFirst");
    CDBTransaction* joined = proxy->transaction();
    EXPECT_EQ(joined->currentStatement(), proxy->tableInterface()->statement(SELECT_SINGLE_FOR_CURSOR()));
    EXPECT_EQ(joined->statementAt(3), joined->currentStatement());
    EXPECT_EQ(std::distance(joined->begin(), joined->end()), 1);
    EXPECT_TRUE(proxy->checkSecond());
    EXPECT_EQ(harness.script.take(), "checkSecond");
    proxy->endTransaction();
    harness.script.take();

    notify(8, 1);
    proxy->closeTransaction(1, 2);
    EXPECT_EQ(harness.script.take(), "create#2(m1,id8) endWork 1 delete#2");
    EXPECT_EQ(CTableHarness::table(*proxy).startArgumentAtEndWork, 0);
    // Read-only joins stay.
    notify(9, 2);
    proxy->closeTransaction(1, 0);
    EXPECT_EQ(harness.script.take(), "create#3(m2,id9)");
    EXPECT_TRUE(proxy->hasTransaction());
}

// Every step that asks the transaction factory for an object refuses a null answer; the proxy then
// holds none and serves the next request once the back end makes transactions again.
TEST_F(ProxyTest, ABackEndThatMakesNoTransactionIsRefusedInEveryStepThatAsksForOne) {
    struct Row {
        const char* title;
        bool held;
        // The transaction that the other proxy notified, 0 for none.
        int32_t notified;
        std::function<void()> step;
        const char* where;
    };
    const char* const create = "CDBTableInterfaceProxy::createTransaction()";
    CDBTransParam upgrade = requestOfType(5);
    upgrade.setVerify(true);
    CDBTransParam adapt = requestOfType(7, 3);
    adapt.setVerify(true);
    const std::vector<Row> rows = {
        {"none held: a new one", false, 0, [&] { proxy->createTransaction(requestOfType(4)); }, create},
        {"none held: adapt to any", false, 0, [&] { proxy->createTransaction(requestOfType(7, 3)); }, create},
        {"none held: continue", false, 7, [&] { proxy->createTransaction(requestOfType(9)); }, create},
        {"none held: continue and restart", false, 7, [&] { proxy->createTransaction(requestOfType(1)); }, create},
        {"none held: attach", false, 7, [&] { proxy->createTransaction(requestOfType(3)); }, create},
        {"held: restart", true, 0, [&] { proxy->createTransaction(requestOfType(0)); }, create},
        {"held: upgrade", true, 0, [&] { proxy->createTransaction(upgrade); }, create},
        {"held: adapt", true, 0, [&] { proxy->createTransaction(adapt); }, create},
        {"re-attach: checkFirst", false, 7, [&] { proxy->checkFirst(); }, "CDBTableInterfaceProxy::checkFirst"},
        {"re-attach: checkSecond", false, 7, [&] { proxy->checkSecond(); }, "CDBTableInterfaceProxy::checkSecond"},
        {"re-attach: closeTransaction", false, 7, [&] { proxy->closeTransaction(1, 0); },
         "CDBTableInterfaceProxy::closeTransaction"},
    };
    harness.script.canServeAnswer = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        harness.script.makeNoTransaction = false;
        proxy->endTransaction();
        notify(0);
        if (row.held)
            holdTransaction();
        if (row.notified != 0)
            notify(row.notified);
        harness.script.makeNoTransaction = true;
        hlx::CException e = dbFailure<13>(row.step);
        expectRaised(e, "Cannot create transaction for table 'tftp_policy'.", "The back end made no transaction.",
                     row.where);
        EXPECT_FALSE(proxy->hasTransaction());

        harness.script.makeNoTransaction = false;
        CDBTransParam quiet = requestOfType(4);
        quiet.setQuiet(true);
        EXPECT_GE(proxy->createTransaction(quiet), 0);
        EXPECT_TRUE(proxy->hasTransaction());
    }
}

TEST_F(ProxyTest, TheFieldsAreThoseOfTheCurrentStatement) {
    const auto expectNoStatement = [&](const std::function<void()>& run) {
        hlx::CException e = dbFailure<14>(run);
        expectRaised(e, "Table 'tftp_policy' has no current statement.", "No transaction has selected a statement.",
                     "CDBTableInterfaceProxy::currentFields");
    };
    CDBTableInterfaceProxy::position_t position;
    const std::vector<std::function<void()>> uses = {
        [&] { proxy->fieldNamed("NAME"); },
        [&] { proxy->findField("NAME"); },
        [&] { proxy->currentFields(); },
        [&] { static_cast<const CDBTableInterfaceProxy&>(*proxy).begin(); },
        [&] { static_cast<const CDBTableInterfaceProxy&>(*proxy).end(); },
        [&] { proxy->begin(position); },
        [&] { proxy->end(position); },
    };
    for (const auto& use : uses)
        expectNoStatement(use);
    // A transaction without statements has none either.
    holdTransaction();
    for (const auto& use : uses)
        expectNoStatement(use);

    CFakeTableStatement* statement = addStatement(*proxy, "S");
    CTextField name("NAME"), pk("PK");
    statement->collection.fields = {{"NAME", &name}, {"PK", &pk}};
    CDBTransParam param = requestOfType(3);
    param.statement(1) = "S";
    EXPECT_EQ(proxy->createTransaction(param), 0);
    EXPECT_EQ(proxy->currentFields(), &statement->collection);
    EXPECT_EQ(proxy->fieldNamed("PK"), &pk);
    EXPECT_EQ(proxy->fieldNamed("ID"), nullptr);
    EXPECT_EQ(proxy->findField("NAME")->second, &name);
    EXPECT_EQ(proxy->findField("ID"), proxy->end());
    proxy->begin(position);
    EXPECT_EQ(position, static_cast<const CDBTableInterfaceProxy&>(*proxy).begin());
    EXPECT_EQ(position->first, "NAME");
    proxy->end(position);
    EXPECT_EQ(std::distance(proxy->begin(), position), 2);
}

TEST_F(ProxyTest, TheDatabaseLockIsTheAccessors) {
    proxy->lock();
    EXPECT_EQ(harness.controller->lock(), 2);
    EXPECT_EQ(harness.controller->unlock(), 1);
    proxy->unlock();
    EXPECT_EQ(harness.controller->lock(), 1);
    harness.controller->unlock();
}
