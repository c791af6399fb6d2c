/*
 * Checks how a session's registry and a prototype manager share named prototypes, and who has to
 * delete them. The registry only refers to prototypes, while the manager deletes those it still
 * holds when it is destroyed and takes them out of the registry as well. Removing a name from the
 * manager hands the prototype back to the caller. Life counters in the fakes make these rules
 * visible, because they tell how many objects were made and destroyed. Further tests cover merged
 * session parameters, replaced thread facades, pooled records and statements prepared for one
 * generation of a source.
 */
#include "backend_fakes.h"
#include "db_failure.h"
#include "oodb/CDBAbstractFactoryFacade.h"
#include "oodb/CDBAbstractFactoryThreadFacade.h"
#include "oodb/CDBNumericContext.h"
#include "oodb/CDBPrototypeMgr.h"
#include "oodb/CDBResultPtr.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <gtest/gtest.h>
#include <memory>

using namespace oodb_test;

namespace {

// A session whose thread registered a back end that makes fake prototypes.
class PrototypeMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* factory = new CFakeAbstractFactory();
        prototypes = factory->add(CDBAbstractFactoryFacade::RESULT_PROTOTYPE, new CFakePrototypeFactory());
        controller.facade()->registerAbstractFactory(&session, factory, nullptr);
    }
    void TearDown() override { controller.facade()->deRegisterFactory(); }

    // A prototype of the manager, known to the session's registry as well.
    CFakePrototype* load(CDBPrototypeMgr& manager, const std::string& name) {
        auto* prototype = new CFakePrototype(name, &session, loaded);
        manager.insert(name, prototype);
        session.registerPrototype(name, prototype);
        return prototype;
    }

    // The order of these three matters: the controller is built on the host and the session on the
    // controller, and they are destroyed the other way round.
    hlx::test::CFakeTFTPController host;
    CDBController controller{&host};
    CDBBaseSession session{&controller};
    CFakePrototypeFactory* prototypes = nullptr;
    // Counts the prototypes made by load(); those made through the factory are counted in
    // prototypes->products.
    CLifeCount loaded;
};

} // namespace

TEST_F(PrototypeMgrTest, APrototypeCopiesTheSessionsState) {
    session.setState(7);
    CDBResultPrototype withSession("t", &session);
    EXPECT_EQ(withSession.sessionState(), 7);
    CDBResultPrototype without("t", nullptr);
    EXPECT_EQ(without.sessionState(), 1);
}

TEST_F(PrototypeMgrTest, TheSessionRegistersANameOnce) {
    CDBResultPrototype first("t", &session);
    CDBResultPrototype second("u", &session);
    EXPECT_TRUE(session.registerPrototype("alias", &first));
    EXPECT_EQ(first.name(), "alias");
    // The answer false means the name was already taken, not that the call had no effect: the
    // entry now leads to the second prototype. That one keeps its own name "u", whereas the first
    // registration renamed its prototype to "alias".
    EXPECT_FALSE(session.registerPrototype("alias", &second));
    EXPECT_EQ(second.name(), "u");
    EXPECT_EQ(session["alias"], &second);

    expectRaised(dbFailure<14>([&] { session["missing"]; }), "Failed to find object prototype 'missing'.",
                 "No such prototype.", "CDBBaseSession::operator[]");
    EXPECT_EQ(session.unregisterPrototype("alias"), &second);
    EXPECT_EQ(session.unregisterPrototype("alias"), nullptr);
}

TEST_F(PrototypeMgrTest, ParametersMergeOverTheOldOnes) {
    hlx::CStringMap parameters(false);
    parameters.set("a", "1");
    parameters.set("b", "2");
    CDBBaseSession withParameters(parameters, &controller);
    hlx::CStringMap more(false);
    more.set("b", "3");
    more.set("c", "4");
    // A key present on both sides takes the new value, so b goes from 2 to 3; a is kept and c is
    // added.
    withParameters.mergeParameters(more);
    EXPECT_EQ(withParameters.parameters().string(), "a=1\nb=3\nc=4\n");
}

TEST_F(PrototypeMgrTest, AThreadFacadeIsReplacedWithoutDeletingTheOldOne) {
    CDBAbstractFactoryThreadFacade* first = session.createThreadFacade();
    ASSERT_EQ(session.threadFacade(), first);
    CDBAbstractFactoryThreadFacade* second = session.createThreadFacade();
    EXPECT_NE(second, first);
    EXPECT_EQ(session.threadFacade(), second);
    EXPECT_EQ(first->context(), controller.facade()->context());
    // The session has let go of the replaced facade, so it is the test's to delete.
    delete first;
}

TEST_F(PrototypeMgrTest, ExistsAsksATemporaryPrototypeUnlessTheLoadedOneMayAnswer) {
    CDBPrototypeMgr manager(&session);
    load(manager, "hosts");
    // The loaded prototype may answer here, so the factory makes nothing.
    EXPECT_TRUE(manager.exists("hosts", true));
    EXPECT_EQ(prototypes->products.made.load(), 0);

    prototypes->tablesExist = false;
    // With false, the loaded prototype is passed over: the factory makes a temporary one, which is
    // asked and destroyed within the call. The name "other" is not loaded, so even true needs a
    // temporary one there, the second to be destroyed.
    EXPECT_FALSE(manager.exists("hosts", false));
    EXPECT_EQ(prototypes->products.made.load(), 1);
    EXPECT_EQ(prototypes->products.destroyed.load(), 1);
    EXPECT_FALSE(manager.exists("other", true));
    EXPECT_EQ(prototypes->products.destroyed.load(), 2);
}

TEST_F(PrototypeMgrTest, RemoveTakesANameOutOfManagerAndRegistry) {
    CDBPrototypeMgr manager(&session);
    CFakePrototype* hosts = load(manager, "hosts");
    CDBResultPrototype outsider("other", &session);
    session.registerPrototype("other", &outsider);

    // The name is known to the registry but not to the manager, so the removal fails and must
    // leave the registry entry alone.
    EXPECT_FALSE(manager.remove("other"));
    EXPECT_EQ(session["other"], &outsider);
    EXPECT_TRUE(manager.remove("hosts"));
    EXPECT_EQ(session.prototypes().count("hosts"), 0u);
    EXPECT_EQ(loaded.destroyed.load(), 0);
    EXPECT_FALSE(manager.remove("hosts"));
    // Removal did not delete the prototype and the manager no longer will, so the test has to.
    delete hosts;
    // The session outlives the local outsider, and its registry would otherwise keep a dangling
    // pointer.
    session.unregisterPrototype("other");
}

TEST_F(PrototypeMgrTest, LookupsByNameOfLoadedPrototypes) {
    CDBPrototypeMgr manager(&session);
    CFakePrototype* hosts = load(manager, "hosts");
    CDBTypeStringMap columns;
    columns.set("NAME", "[__DB_TYPE_STRING__]");
    hosts->setColumnDefinitions(columns);
    EXPECT_EQ(manager.columnDefs("hosts").string(), "NAME=[__DB_TYPE_STRING__]\n");
    // Asking for the columns of an unknown name throws, while the flag and context calls below
    // answer false for one. A false flag therefore does not tell whether the name is loaded.
    expectRaised(dbFailure<14>([&] { manager.columnDefs("users"); }),
                 "Failed to find a prototype for 'users' while searching for field definitions.", "No such prototype.",
                 "DBPrototypeMgr::columnDefs");

    EXPECT_TRUE(manager.setPrototypeFlag("hosts", true));
    EXPECT_TRUE(manager.prototypeFlag("hosts"));
    EXPECT_FALSE(manager.setPrototypeFlag("users", true));
    EXPECT_FALSE(manager.prototypeFlag("users"));

    CDBNumericContext context("TAG_X", "ID", 42);
    EXPECT_TRUE(manager.setNumericContext("hosts", context));
    EXPECT_EQ(hosts->firstNumericContext().key(), 42);
    EXPECT_EQ(hosts->firstNumericContext().tag(), "TAG_X");
    EXPECT_FALSE(manager.setNumericContext("users", context));

    CDBPrototypeMgr::map_t::const_iterator position;
    EXPECT_TRUE(static_cast<const CDBPrototypeMgr&>(manager).find("hosts", position));
    EXPECT_EQ(position->second, hosts);
    EXPECT_FALSE(manager.insert("hosts", hosts));
    EXPECT_EQ(manager.erase("users"), 0u);
}

TEST_F(PrototypeMgrTest, CloneRecordFillsThePooledRecordOfTheKey) {
    CDBPrototypeMgr manager(&session);
    CFakePrototype* hosts = load(manager, "hosts");
    bool created = false;
    // Puts a record into the prototype's pool under key 5. cloneRecord looks up the pooled record
    // by the source's key, writes the source's fields into it and returns a new holder of that
    // same record, which the caller must delete.
    CDBResultPtr pooled = hosts->adopt(5, hosts->newClone(0), created);

    std::unique_ptr<CDBResultClone> source(hosts->newClone(0));
    source->setPk(5);
    source->set("NAME", "alpha");
    std::unique_ptr<CDBResultPtr> copy(manager.cloneRecord("hosts", *source));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->get(), pooled.get());
    EXPECT_EQ(pooled->get("NAME"), "alpha");
    EXPECT_TRUE(pooled->isModified());

    // Nothing is pooled under key 6, so the result is null; an unknown prototype name gives null
    // too, without throwing.
    source->setPk(6);
    EXPECT_EQ(manager.cloneRecord("hosts", *source), nullptr);
    EXPECT_EQ(manager.cloneRecord("users", *source), nullptr);
}

TEST_F(PrototypeMgrTest, DestructionDeletesEveryPrototypeOutOfTheRegistry) {
    {
        CDBPrototypeMgr manager(&session);
        load(manager, "a");
        load(manager, "b");
    }
    EXPECT_EQ(loaded.destroyed.load(), 2);
    EXPECT_TRUE(session.prototypes().empty());
    EXPECT_EQ(host.takeFailure(), "<nothing>");
}

TEST(CDBPrototypeMgr, AManagerWithoutASessionDeletesItsPrototypes) {
    CLifeCount count;
    {
        CDBPrototypeMgr manager;
        manager.insert("a", new CFakePrototype("a", nullptr, count));
        auto* removed = new CFakePrototype("b", nullptr, count);
        manager.insert("b", removed);
        EXPECT_TRUE(manager.remove("b"));
        delete removed;
        manager.insert("b", new CFakePrototype("b", nullptr, count));
        // Without a session there is nothing to make a temporary prototype with, so the answer is
        // false.
        EXPECT_FALSE(manager.exists("c", false));
    }
    // One was deleted by hand after its removal, and the manager deleted "a" and the second "b": 1
    // + 2 = 3.
    EXPECT_EQ(count.destroyed.load(), 3);
}

TEST(CDBPrecompiledStatement, PreparedOnlyForTheGenerationItWasMarkedWith) {
    CFakeStatement statement;
    CFakeSource source;
    source.value = 3;
    EXPECT_FALSE(statement.isPreparedFor(source));
    statement.markPrepared(source);
    EXPECT_TRUE(statement.isPreparedFor(source));
    source.value = 4;
    EXPECT_FALSE(statement.isPreparedFor(source));
    statement.markPrepared(source);
    // The source still has value 4, so only the withdrawn mark can make the next check fail.
    statement.markUnprepared(source);
    EXPECT_FALSE(statement.isPreparedFor(source));
    EXPECT_EQ(statement.transaction(), nullptr);
    EXPECT_EQ(statement.statementValue(), 0);
}
