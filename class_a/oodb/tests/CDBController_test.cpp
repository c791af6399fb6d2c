/*
 * Runs the controller against fake factories to pin who owns what and what belongs to a thread.
 * Accessors are made on demand and cached by table name, while database proxies and prototype
 * managers are entered per thread. One database may also be the default, shared between threads. A
 * back end must be registered on a thread before that thread opens a database.
 */
#include "backend_fakes.h"
#include "db_failure.h"
#include "oodb/CDBAbstractFactoryContext.h"
#include "oodb/CDBAbstractFactoryFacade.h"
#include "oodb/CDBPrototypeMgr.h"
#include "test_support/hlx_test.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace oodb_test;

namespace {

// A controller with a fake back end registered on the test's thread.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory = new CFakeAbstractFactory();
        // The raw pointers kept here are for reading the fakes' counters; the factories belong to
        // the back end and must not be deleted separately.
        accessors = factory->add(CDBAbstractFactoryFacade::ACCESSOR, new CFakeAccessorFactory(controller.get()));
        proxies = factory->add(CDBAbstractFactoryFacade::DATABASE_PROXY, new CFakeDatabaseProxyFactory());
        controller->facade()->registerAbstractFactory(&session, factory, nullptr);
    }
    // The accessors go with the controller while the back end that counts them still lives; the
    // facade leaves the thread's context, and with it the back end, to us.
    void TearDown() override {
        // A test may already have destroyed the controller and the context itself.
        if (!controller)
            return;
        // The context has to be fetched first, since the facade that knows it dies with the
        // controller.
        CDBAbstractFactoryContext* context = controller->facade()->context();
        controller.reset();
        delete context;
    }

    // Declaration order matters: the controller takes the host's address and the session takes the
    // controller's, and members are destroyed in reverse.
    hlx::test::CFakeTFTPController host;
    std::unique_ptr<CDBController> controller = std::make_unique<CDBController>(&host);
    CDBBaseSession session{controller.get()};
    CFakeAbstractFactory* factory = nullptr;
    CFakeAccessorFactory* accessors = nullptr;
    CFakeDatabaseProxyFactory* proxies = nullptr;
};

// Makes no accessor.
class CNullAccessorController : public CDBController {
public:
    using CDBController::CDBController;
    CDBAccessorI* createAccessor(const std::string& tableName) override {
        ++creates;
        return nullptr;
    }
    // Counts creation attempts, which a null result would otherwise hide.
    int creates = 0;
};

} // namespace

TEST_F(ControllerTest, AnAccessorIsCreatedOnceAndToldItsTableAndController) {
    CDBAccessorI* first = controller->accessor("t");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(controller->accessor("t"), first);
    // Two requests for "t" reached the factory once. Names are case-sensitive, so "T" below gets
    // an accessor of its own.
    EXPECT_EQ(accessors->tables, std::vector<std::string>{"t"});
    EXPECT_EQ(first->tableName(), "t");
    EXPECT_EQ(first->controller(), controller.get());
    EXPECT_EQ(first->facade(), controller->facade());
    EXPECT_NE(controller->accessor("T"), first);
}

TEST(CDBController, ANullAccessorIsKeptAndNotCreatedAgain) {
    hlx::test::CFakeTFTPController host;
    CNullAccessorController controller(&host);
    EXPECT_EQ(controller.accessor("t"), nullptr);
    EXPECT_EQ(controller.accessor("t"), nullptr);
    // The cache must tell "no entry" from "entry that is null"; testing the pointer alone would
    // create again on each call.
    EXPECT_EQ(controller.creates, 1);
}

TEST_F(ControllerTest, OnlyAnOpenThatAsksMakesTheDefault) {
    EXPECT_EQ(controller->openDatabase(5, nullptr, 6, false), 17);
    EXPECT_FALSE(controller->hasDefaultDatabase());
    ASSERT_EQ(proxies->made.size(), 1u);
    EXPECT_EQ(proxies->made[0]->initArguments, std::vector<std::string>{"5,6,false"});
    EXPECT_EQ(controller->database(), proxies->made[0]);
    // Closing hands the proxy back, and the caller has to delete it.
    delete controller->closeDatabase();

    controller->openDatabase(1, nullptr, 2, true);
    EXPECT_TRUE(controller->hasDefaultDatabase());
    EXPECT_EQ(controller->defaultDatabase(), controller->database());
    delete controller->closeDatabase();
}

TEST_F(ControllerTest, ASecondOpenOnOneThreadFailsAndLeaksNothing) {
    controller->openDatabase(1, nullptr, 2, false);
    hlx::CException e = hlx::test::caught([&] { controller->openDatabase(1, nullptr, 2, true); });
    EXPECT_EQ(e.reason().text(), "Thread Local Storage already exists.");
    // The second proxy is made before the thread's entry is found to be taken, so it has to be
    // destroyed on the way out: two made, one destroyed. The first stays current, and no default
    // is set although one was asked for.
    EXPECT_EQ(proxies->products.made.load(), 2);
    EXPECT_EQ(proxies->products.destroyed.load(), 1);
    EXPECT_FALSE(controller->hasDefaultDatabase());
    EXPECT_EQ(controller->database(), proxies->made[0]);
    delete controller->closeDatabase();
}

TEST_F(ControllerTest, ABackEndThatMakesNoDatabaseProxyIsRefusedBeforeTheProxyIsEntered) {
    proxies->makeNothing = true;
    hlx::CException e = dbFailure<13>([&] { controller->openDatabase(1, nullptr, 2, true); });
    expectRaised(e, "Cannot open database.", "The back end made no database proxy.", "CDBController::openDatabase");
    EXPECT_FALSE(controller->hasDefaultDatabase());
    // The lookup fails because no entry exists, which differs from finding a null one.
    EXPECT_EQ(hlx::test::caught([&] { controller->database(); }).reason().text(), "No Thread Local Storage.");

    // Nothing was entered, so the thread may open again.
    proxies->makeNothing = false;
    EXPECT_EQ(controller->openDatabase(1, nullptr, 2, true), 17);
    EXPECT_EQ(controller->defaultDatabase(), proxies->made.at(0));
    delete controller->closeDatabase();
}

TEST_F(ControllerTest, ClosingClearsTheDefaultOnlyOnItsThread) {
    controller->openDatabase(1, nullptr, 2, true);
    CDBDatabaseProxyI* shared = controller->database();
    std::thread other([&] {
        // Registration is per thread, so this thread needs its own back end before it can open.
        auto* backEnd = new CFakeAbstractFactory();
        backEnd->add(CDBAbstractFactoryFacade::DATABASE_PROXY, new CFakeDatabaseProxyFactory());
        controller->facade()->registerAbstractFactory(&session, backEnd, nullptr);
        controller->openDatabase(3, nullptr, 4, false);
        CDBDatabaseProxyI* own = controller->closeDatabase();
        EXPECT_NE(own, shared);
        // Closing this thread's own database leaves the default set by the first thread alone.
        EXPECT_TRUE(controller->hasDefaultDatabase());
        delete own;
        // Enters the shared default as this thread's database, so database() now finds it here
        // too.
        controller->registerDefaultDatabase();
        EXPECT_EQ(controller->database(), shared);
        // Removing drops this thread's entry without closing the proxy; the closed count checked
        // at the end is still 1.
        EXPECT_EQ(controller->removeDatabase(), shared);
        controller->facade()->deRegisterFactory();
    });
    other.join();
    EXPECT_TRUE(controller->hasDefaultDatabase());
    EXPECT_EQ(controller->closeDatabase(), shared);
    EXPECT_FALSE(controller->hasDefaultDatabase());
    // Read before the delete, as made[0] and shared are the same object.
    EXPECT_EQ(proxies->made[0]->closed.load(), 1);
    delete shared;
}

TEST_F(ControllerTest, ThreadsWithoutAnEntryGetTheTablesFailure) {
    EXPECT_EQ(hlx::test::caught([&] { controller->database(); }).message().text(), "Failed to find in multi-pointer.");
    // Finding and removing report different messages, so a failed close can be told from a failed
    // lookup.
    EXPECT_EQ(hlx::test::caught([&] { controller->closeDatabase(); }).message().text(),
              "Failed to remove multi-pointer.");
    EXPECT_EQ(hlx::test::caught([&] { controller->prototypeManager(); }).module(), "oodb");
}

TEST_F(ControllerTest, UnregisteringANullPrototypeManagerDeletesNothing) {
    // A null manager can be registered, and unregistering it must still take the entry away, as
    // the failing lookup shows.
    controller->registerPrototypeManager(nullptr);
    controller->unregisterPrototypeManager();
    EXPECT_EQ(hlx::test::caught([&] { controller->prototypeManager(); }).message().text(),
              "Failed to find in multi-pointer.");

    // Unregistering disposes of the manager, so the test does not delete it.
    controller->registerPrototypeManager(new CDBPrototypeMgr(&session));
    EXPECT_NE(controller->prototypeManager(), nullptr);
    controller->unregisterPrototypeManager();
}

TEST_F(ControllerTest, DestructionDeletesAccessorsAndFacadeOnly) {
    controller->accessor("a");
    controller->accessor("b");
    controller->openDatabase(1, nullptr, 2, true);
    // Held by a unique_ptr because the controller's destructor leaves a registered manager to its
    // owner.
    auto manager = std::make_unique<CDBPrototypeMgr>();
    controller->registerPrototypeManager(manager.get());
    CDBDatabaseProxyI* proxy = controller->database();

    // Keeping the context alive past the controller lets the factories' counters be read
    // afterwards: two accessors destroyed, no proxy.
    CDBAbstractFactoryContext* context = controller->facade()->context();
    controller.reset();
    EXPECT_EQ(accessors->products.destroyed.load(), 2);
    EXPECT_EQ(proxies->products.destroyed.load(), 0);
    delete proxy;
    delete context;
}

TEST_F(ControllerTest, TheDatabaseLockIsReentrantForItsHolder) {
    // lock() and acquire() share one depth, and each call returns the new value.
    EXPECT_EQ(controller->lock(), 1);
    EXPECT_EQ(controller->acquire(), 2);
    // A thread that is not the holder gets -1 and leaves the depth at 2, so the next two unlocks
    // give 1 and 0.
    std::thread other([&] { EXPECT_EQ(controller->unlock(), -1); });
    other.join();
    EXPECT_EQ(controller->unlock(), 1);
    EXPECT_EQ(controller->unlock(), 0);
    EXPECT_EQ(controller->databaseLock().holder(), 0u);
}
