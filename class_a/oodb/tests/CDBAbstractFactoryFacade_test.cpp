#include "backend_fakes.h"
#include "db_failure.h"
#include "oodb/CDBAbstractFactoryContext.h"
#include "oodb/CDBAbstractFactoryFacade.h"
#include "oodb/CDBAbstractFactoryThreadFacade.h"
#include "oodb/CDBTransactionVisitor.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace oodb_test;

namespace {

// A controller whose calling thread registered a fake back end for the session.
class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory = new CFakeAbstractFactory(&factories);
        errorCodes = factory->add(CDBAbstractFactoryFacade::ERROR_CODE_MAP, new CFakeErrorCodeMapFactory());
        tables = factory->add(CDBAbstractFactoryFacade::TABLE, new CFakeTableFactory());
        proxies = factory->add(CDBAbstractFactoryFacade::DATABASE_PROXY, new CFakeDatabaseProxyFactory());
        facade().registerAbstractFactory(&session, factory, nullptr);
    }
    void TearDown() override {
        if (registered)
            facade().deRegisterFactory();
    }

    CDBAbstractFactoryFacade& facade() { return *controller.facade(); }

    hlx::test::CFakeTFTPController host;
    CDBController controller{&host};
    CDBBaseSession session{&controller};
    CLifeCount factories;
    CFakeAbstractFactory* factory = nullptr;
    CFakeErrorCodeMapFactory* errorCodes = nullptr;
    CFakeTableFactory* tables = nullptr;
    CFakeDatabaseProxyFactory* proxies = nullptr;
    bool registered = true;
};

// Every creation of the facade, with throw-away arguments.
std::vector<std::function<void(CDBAbstractFactoryFacade&)>> everyCreation() {
    return {
        [](CDBAbstractFactoryFacade& f) { CDBAccessorI* out = nullptr; f.createAccessor("t", out); },
        [](CDBAbstractFactoryFacade& f) { CDBDatabaseProxyI* out = nullptr; f.createDatabaseProxy(out); },
        [](CDBAbstractFactoryFacade& f) { CDBTransactionFactory* out = nullptr; f.createTransactionFactory(nullptr, out); },
        [](CDBAbstractFactoryFacade& f) { CDBFieldInterface* out = nullptr; f.createField("a", "b", nullptr, out); },
        [](CDBAbstractFactoryFacade& f) { CDBTableInterface* out = nullptr; f.createTable({}, {}, nullptr, out); },
        [](CDBAbstractFactoryFacade& f) { CDBTransactionVisitor* out = nullptr; f.createVisitor(5, out); },
        [](CDBAbstractFactoryFacade& f) { CDBErrorCodeMap* out = nullptr; f.createErrorCodeMap(out); },
        [](CDBAbstractFactoryFacade& f) { std::string* out = nullptr; f.createTableName("a", "b", out); },
        [](CDBAbstractFactoryFacade& f) { CDBResultPrototype* out = nullptr; f.createResultPrototype("p", nullptr, out); },
        [](CDBAbstractFactoryFacade& f) { CDBRecoverer* out = nullptr; f.createRecoverer(out); },
        [](CDBAbstractFactoryFacade& f) { CDBExpressionEvaluator* out = nullptr; f.createExprEvaluator(nullptr, nullptr, out); },
        [](CDBAbstractFactoryFacade& f) { CDBPrecompiledStatement* out = nullptr; f.createPrecompiledStatement(1, 2, out); },
        [](CDBAbstractFactoryFacade& f) { CDBInternalTransaction* out = nullptr; f.createInternalTransaction(out); },
    };
}

} // namespace

TEST_F(FacadeTest, AThreadThatNeverRegisteredIsRefusedBeforeAnyFactory) {
    std::thread other([&] {
        for (auto& creation : everyCreation()) {
            hlx::CException e = hlx::test::caught([&] { creation(facade()); });
            EXPECT_EQ(e.message().text(), "Failed to find in multi-pointer.");
            EXPECT_EQ(e.reason().text(), "No Thread Local Storage.");
            EXPECT_EQ(e.module(), "oodb");
        }
    });
    other.join();
    EXPECT_EQ(factory->lookups, 0);
}

TEST_F(FacadeTest, AnUnknownImplementationIsRefusedByTheCreateOrTheFactoryStep) {
    session.setImplementationNumber(2);
    CDBErrorCodeMap* map = reinterpret_cast<CDBErrorCodeMap*>(&session);
    expectRaised(dbFailure<13>([&] { facade().createErrorCodeMap(map); }),
                 "Unable to find a database implementation for '2'.", "Database implementation not initialized.",
                 "CDBAbstractFactoryProxy::create");
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(dbFailure<13>([&] { facade().createErrorCodeMap(map); }).message().formatted(),
              "Unable to find a database implementation for '2'.");

    CDBAccessorI* accessor = nullptr;
    expectRaised(dbFailure<13>([&] { facade().createAccessor("t", accessor); }),
                 "Unable to find a factory using database implementation '2'.",
                 "Database implementation not initialized.", "CDBAbstractFactoryProxy::create");
    CDBTableInterface* table = nullptr;
    EXPECT_EQ(dbFailure<13>([&] { facade().createTable({}, {}, nullptr, table); }).message().format(),
              "Unable to find a factory using database implementation '%1'.");
    CDBTransactionVisitor* visitor = nullptr;
    EXPECT_EQ(dbFailure<13>([&] { facade().createVisitor(3, visitor); }).message().format(),
              "Unable to create a visitor instance for database implementation '%1'.");
    EXPECT_EQ(errorCodes->creates, 0);
    EXPECT_TRUE(tables->seen.empty());
}

TEST_F(FacadeTest, BothImplementationsCreateThroughTheSameEntry) {
    for (int32_t number : {0, 1}) {
        session.setImplementationNumber(number);
        CDBErrorCodeMap* map = nullptr;
        EXPECT_TRUE(facade().createErrorCodeMap(map));
        ASSERT_NE(map, nullptr);
        delete map;

        CDBTypeStringMap first;
        first.set("A", "[__DB_TYPE_LONG__]");
        CDBTypeStringMap second;
        second.set("B", "[__DB_TYPE_STRING__]");
        CDBTableInterface* table = reinterpret_cast<CDBTableInterface*>(&session);
        EXPECT_TRUE(facade().createTable(first, second, reinterpret_cast<CDBTableInterfaceProxy*>(&session), table));
        EXPECT_EQ(table, nullptr);
    }
    EXPECT_EQ(errorCodes->creates, 2);
    EXPECT_EQ(errorCodes->products.alive(), 0);
    EXPECT_EQ(tables->seen,
              (std::vector<std::string>{"A=[__DB_TYPE_LONG__]\n|B=[__DB_TYPE_STRING__]\n|proxy",
                                        "A=[__DB_TYPE_LONG__]\n|B=[__DB_TYPE_STRING__]\n|proxy"}));
}

TEST_F(FacadeTest, AMissingEntryIsRefusedAsAMissingFactory) {
    CDBRecoverer* recoverer = nullptr;
    EXPECT_EQ(dbFailure<13>([&] { facade().createRecoverer(recoverer); }).message().format(),
              "Unable to find a factory using database implementation '%1'.");
    EXPECT_EQ(recoverer, nullptr);
}

TEST_F(FacadeTest, RegisteredEntriesAreBoundAndActivated) {
    int argument = 0;
    std::thread other([&] {
        auto* own = new CFakeAbstractFactory(&factories);
        facade().registerAbstractFactory(&session, own, &argument);
        auto* entry = new CFakeEntry(new CFakeErrorCodeMapFactory());
        EXPECT_EQ(facade().registerFactory(CDBAbstractFactoryFacade::ERROR_CODE_MAP, entry), 106);
        EXPECT_EQ(entry->calls, (std::vector<std::string>{"bind", "activate"}));
        CDBErrorCodeMap* map = nullptr;
        facade().createErrorCodeMap(map);
        EXPECT_NE(map, nullptr);
        delete map;
        facade().deRegisterFactory();
    });
    other.join();
    EXPECT_EQ(factories.destroyed.load(), 1);
}

TEST_F(FacadeTest, ASecondRegistrationKeepsTheFirstAndLeavesTheNewFactoryToTheCaller) {
    CLifeCount spare;
    auto* second = new CFakeAbstractFactory(&spare);
    hlx::CException e = hlx::test::caught([&] { facade().registerAbstractFactory(&session, second, nullptr); });
    EXPECT_EQ(e.reason().text(), "Thread Local Storage already exists.");
    EXPECT_EQ(facade().context()->abstractFactory(), factory);
    EXPECT_EQ(spare.destroyed.load(), 0);
    delete second;
}

TEST_F(FacadeTest, TheDatabaseProxyOfTheThreadWhateverTheNumber) {
    controller.openDatabase(1, nullptr, 2, false);
    session.setImplementationNumber(7);
    EXPECT_EQ(facade().typedDBProxy(), controller.database());
    session.setImplementationNumber(0);
    EXPECT_EQ(facade().typedDBProxy(), controller.database());
    delete controller.closeDatabase();
}

TEST_F(FacadeTest, TheNativeDatabaseOfTheRightImplementationOnly) {
    controller.openDatabase(1, nullptr, 2, false);
    int native = 0;
    proxies->made.at(0)->native = &native;

    session.setImplementationNumber(1);
    EXPECT_EQ((facade().getDatabase<1, Code4>()), nullptr);
    expectRaised(dbFailure<13>([&] { facade().getDatabase<0, CDBFbDatabase>(); }),
                 "Wrong database implementation '1' found.", "Invalid database.",
                 "CDBAbstractFactoryFacade::getDatabase");

    session.setImplementationNumber(0);
    EXPECT_EQ(static_cast<void*>(facade().getDatabase<0, CDBFbDatabase>()), &native);
    EXPECT_EQ(dbFailure<13>([&] { facade().getDatabase<1, Code4>(); }).message().formatted(),
              "Wrong database implementation '0' found.");
    delete controller.closeDatabase();
}

TEST_F(FacadeTest, TheParentRefusesADatabaseProxyOfItsOwn) {
    expectRaised(dbFailure<13>([&] { facade().dbProxy(nullptr); }),
                 "Cannot assign thread-reference to a database connection.", "Object is not thread specific.",
                 "CDBAbstractFactoryFacade::dbProxy");
}

TEST_F(FacadeTest, DeregisteringDeletesTheAbstractFactoryOnce) {
    facade().deRegisterFactory();
    registered = false;
    EXPECT_EQ(factories.destroyed.load(), 1);
    hlx::CException e = hlx::test::caught([&] { facade().deRegisterFactory(); });
    EXPECT_EQ(e.message().text(), "Failed to remove multi-pointer.");
    EXPECT_EQ(e.reason().text(), "No Thread Local Storage.");
    EXPECT_EQ(factories.destroyed.load(), 1);
}

TEST_F(FacadeTest, AThreadFacadeStartsWithoutADatabaseProxy) {
    std::unique_ptr<CDBAbstractFactoryThreadFacade> clone(facade().cloneForThread());
    EXPECT_EQ(clone->threadDBProxy(), nullptr);
    CFakeDatabaseProxy proxy;
    clone->dbProxy(&proxy);
    EXPECT_EQ(clone->threadDBProxy(), &proxy);
    EXPECT_EQ(clone->typedDBProxy(), &proxy);
}

TEST_F(FacadeTest, AThreadFacadeCreatesThroughTheFactoryOfItsThread) {
    std::unique_ptr<CDBAbstractFactoryThreadFacade> clone(facade().cloneForThread());
    std::thread other([&] {
        CDBErrorCodeMap* map = nullptr;
        EXPECT_TRUE(clone->createErrorCodeMap(map));
        EXPECT_NE(map, nullptr);
        delete map;
        EXPECT_FALSE(hlx::test::caught([&] { facade().context(); }).message().text().empty());
    });
    other.join();
    EXPECT_EQ(errorCodes->creates, 1);
}

TEST_F(FacadeTest, AThreadFacadeRefusesEveryChangeOfTheRegistrations) {
    std::unique_ptr<CDBAbstractFactoryThreadFacade> clone(facade().cloneForThread());
    CDBAbstractFactoryFacade& asParent = *clone;
    const std::string onlyParent = "An abstract factory thread facade can only use instances that have been "
                                   "registered in its parent abstract factory facade.";
    expectRaised(dbFailure<13>([&] { asParent.registerFactory(1, nullptr); }),
                 "Unable to register a database factory.", onlyParent,
                 "CDBAbstractFactoryThreadFacade::registerFactory");
    expectRaised(dbFailure<13>([&] { asParent.deRegisterFactory(); }), "Unable to deregister a database factory.",
                 "Nothing to deregister.", "CDBAbstractFactoryThreadFacade::deRegisterFactory");
    expectRaised(dbFailure<13>([&] { asParent.registerAbstractFactory(&session, nullptr, nullptr); }),
                 "Unable to register a database abstract factory.", onlyParent,
                 "CDBAbstractFactoryThreadFacade::registerAbstractFactory");
    expectRaised(dbFailure<13>([&] { asParent.cloneForThread(); }), "Unable to create a thread-specific clone.",
                 "Only a parent abstract factory facade can create thread specific clones.",
                 "CDBAbstractFactoryThreadFacade::cloneForThread");
    EXPECT_EQ(clone->context(), facade().context());
    EXPECT_EQ(factories.destroyed.load(), 0);
}

TEST(CDBTableFactory, AFieldMapSetterReplacesTheWholeMap) {
    CFakeTableFactory factory;
    CDBTypeStringMap first;
    first.set("A", "[__DB_TYPE_LONG__]");
    first.set("B", "[__DB_TYPE_LONG__]");
    CDBTypeStringMap second;
    second.set("C", "[__DB_TYPE_STRING__]");
    factory.setFirstFields(first);
    factory.setFirstFields(second);
    factory.setSecondFields(first);
    factory.setSecondFields(second);
    EXPECT_EQ(factory.firstFields().string(), "C=[__DB_TYPE_STRING__]\n");
    EXPECT_EQ(factory.secondFields().string(), "C=[__DB_TYPE_STRING__]\n");
}
