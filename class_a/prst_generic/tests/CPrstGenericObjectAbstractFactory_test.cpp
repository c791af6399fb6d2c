#include "registration_test.h"

#include "oodb_persistence/testing/prst_failure.h"
#include "prst_generic/CPrstIPAddress.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace prst_test;

namespace {

using strings = std::vector<std::string>;

const char* const kDomainsTable = "hlx_domains";

// A map that knows no name and counts its deletions.
class CCountedFuncMap : public CPrstGenericObjectAbstractFactoryBase::CIFactoryFuncMap {
public:
    ~CCountedFuncMap() override { ++deleted; }
    bool call(const std::string&) override { return false; }
    static inline int32_t deleted = 0;
};

class ObjectFactory : public ::testing::Test {
protected:
    ObjectFactory() { host.load(); }

    RegisteringConnection& connect() {
        connection = std::make_unique<RegisteringConnection>(host);
        return *connection;
    }
    CIFacadeRecorder& recorder() { return *host.recorder(); }

    CPrstTestHost host;
    std::unique_ptr<RegisteringConnection> connection;
};

void expectUnknown(const hlx::CException& e, const std::string& name, const void* factory) {
    expectRaised(e, "Cannot find persistent object of type '" + name + "'.", "No such persistent object.",
                 "CPrstGenericObjectAbstractFactoryBase::_callFunc", "prst_generic");
    EXPECT_EQ(e.object(), factory);
}

const void* thrower(TstObjectFactory* factory) {
    return static_cast<CPrstGenericObjectAbstractFactoryBase*>(factory);
}

} // namespace

TEST_F(ObjectFactory, RegistersTheNamesInListOrderWithTheirPrototypesAndMarkedPersistentSamples) {
    RegisteringConnection& db = connect();
    db.start({"Secured", "KeyValue", "Address", "Pair"});
    TstObjectFactory& factory = *db.factory;
    EXPECT_EQ(db.abstractFactory()->objectFactory(), &factory);
    // The hook of "Secured" runs before it; "Pair" registers two classes.
    EXPECT_EQ(factory.log, (strings{"Memberships", "Secured", "KeyValue", "Address", "PairFirst", "PairSecond"}));

    auto* asBase = db.abstractFactory()->prototypeMap<TstKeyValue>();
    auto* asDerived = db.abstractFactory()->prototypeMap<TstSampleKeyValue>();
    for (const std::string& name : factory.log) {
        SCOPED_TRACE(name);
        EXPECT_NE(asBase->find(name), asBase->end());
        EXPECT_NE(asDerived->find(name), asDerived->end());
        ASSERT_TRUE(factory.has(name));
        TstSampleKeyValue* sample = db.sample(name);
        ASSERT_NE(sample, nullptr);
        EXPECT_TRUE(sample->isSample());
        EXPECT_TRUE(sample->isPersistent());
        EXPECT_TRUE(sample->isNew());
        EXPECT_EQ(sample->className(), name);
        EXPECT_EQ(sample->id().topLevel().prototypeName(), TstKeyValue::kTable);
        EXPECT_EQ(sample->context(), &db.objects);
        EXPECT_EQ(sample->cloneFlags(), name == "Address" ? 1 : 0);
    }
    EXPECT_EQ(factory.prototypes().size(), 6u);

    // The release list in registration order, without the name-map-only "Address".
    strings released;
    for (const CIPrstObjectPrototypePtr& prototype : factory.pending())
        released.push_back(prototype->sample()->className());
    EXPECT_EQ(released, (strings{"Memberships", "Secured", "KeyValue", "PairFirst", "PairSecond"}));
    EXPECT_EQ(factory.pending().at(2).get(), factory["KeyValue"].get());

    // The kept pointer got the sample before its clone flags were set.
    EXPECT_EQ(factory.kept.get(), db.sample("Secured"));
    EXPECT_EQ(factory.cloneFlagsWhenKept, 1);

    // The samples make and load objects of their class.
    std::unique_ptr<CPrstUserBase> made(db.abstractFactory()->create("KeyValue", nullptr));
    auto* object = dynamic_cast<TstSampleKeyValue*>(made.get());
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->isSample());
    object->kkey = "made";
    object->commit(2, 6);
    std::unique_ptr<CPrstUserBase> loaded(db.abstractFactory()->create("KeyValue", object->id(), nullptr));
    EXPECT_EQ(dynamic_cast<TstSampleKeyValue&>(*loaded).kkey.value(), "made");
}

// The generic row of the addresses: the sample keeps the clone flags it was made with, and the object
// prototype is in the name map only.
TEST_F(ObjectFactory, TheAddressRowSkipsTheCloneFlagStepAndTheReleaseList) {
    RegisteringConnection& db = connect();
    db.start({"KeyValue", "CPrstIPAddress"}, {TstKeyValue::kTable, "hlx_address"});
    TstObjectFactory& factory = *db.factory;
    ASSERT_TRUE(factory.has("CPrstIPAddress"));
    auto* sample = dynamic_cast<CPrstIPAddress*>(factory["CPrstIPAddress"]->sample());
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->isSample());
    EXPECT_TRUE(sample->isPersistent());
    EXPECT_EQ(sample->id().topLevel().prototypeName(), "hlx_address");
    const CPrstIPAddress made(&db.context.controller(), false);
    EXPECT_NE(made.cloneFlags(), 0);
    EXPECT_EQ(sample->cloneFlags(), made.cloneFlags());
    strings released;
    for (const CIPrstObjectPrototypePtr& prototype : factory.pending())
        released.push_back(prototype->sample()->className());
    EXPECT_EQ(released, strings{"KeyValue"});
}

TEST_F(ObjectFactory, ANameNoMapKnowsStopsTheRegistrationsWithTheNameAsGiven) {
    // Letter case counts; a name that another registration registers is no key of its own.
    for (const std::string unknown : {"keyvalue", "KEYVALUE", "Memberships", "PairFirst", "NoSuchClass", ""}) {
        SCOPED_TRACE(unknown);
        RegisteringConnection& db = connect();
        recorder().reset();
        hlx::CException e = prstFailure<14>(
            [&] { db.start({"KeyValue", unknown, "Address"}, {TstKeyValue::kTable, kDomainsTable}); });
        expectUnknown(e, unknown, thrower(db.factory));
        // The names before it stay registered; the end of the registrations did not run.
        EXPECT_EQ(db.factory->log, strings{"KeyValue"});
        EXPECT_TRUE(db.factory->has("KeyValue"));
        EXPECT_FALSE(db.factory->has("Address"));
        EXPECT_FALSE(db.sample("KeyValue")->isPersistent());
        EXPECT_EQ(recorder().calls("setAccessMode"), 0);
        // The proxies were built before.
        EXPECT_TRUE(db.context.session().hasProxy(kDomainsTable));
    }
}

TEST_F(ObjectFactory, AFailingRegistrationPassesItsFailureThroughAndKeepsWhatCameBefore) {
    const int32_t live = TstSampleKeyValue::live;
    RegisteringConnection& db = connect();
    hlx::CException e = prstFailure<14>([&] { db.start({"KeyValue", "Failing", "Address"}); });
    EXPECT_EQ(e.message().formatted(), "Cannot make the sample.");
    EXPECT_EQ(e.reason().formatted(), "Refused by the test.");
    EXPECT_EQ(db.factory->log, (strings{"KeyValue", "Failing"}));
    // Its prototypes were registered before the sample failed; it has no object prototype.
    auto* asBase = db.abstractFactory()->prototypeMap<TstKeyValue>();
    EXPECT_NE(asBase->find("Failing"), asBase->end());
    EXPECT_FALSE(db.factory->has("Failing"));
    EXPECT_EQ(TstSampleKeyValue::live, live + 1);
    connection.reset();
    EXPECT_EQ(TstSampleKeyValue::live, live);
}

TEST_F(ObjectFactory, ANameListedTwiceMakesTwoSamplesAndTheNameMapKeepsTheFirst) {
    const int32_t live = TstSampleKeyValue::live;
    RegisteringConnection& db = connect();
    db.start({"KeyValue", "KeyValue"});
    TstObjectFactory& factory = *db.factory;
    EXPECT_EQ(factory.log, (strings{"KeyValue", "KeyValue"}));
    EXPECT_EQ(TstSampleKeyValue::live, live + 2);
    ASSERT_EQ(factory.prototypes().size(), 1u);
    ASSERT_EQ(factory.pending().size(), 2u);
    EXPECT_EQ(factory.pending()[0].get(), factory["KeyValue"].get());
    EXPECT_NE(factory.pending()[1].get(), factory.pending()[0].get());
    EXPECT_NE(factory.pending()[1]->sample(), factory.pending()[0]->sample());
    EXPECT_EQ(db.abstractFactory()->prototypeMap<TstKeyValue>()->find("KeyValue")->first, "KeyValue");
}

TEST_F(ObjectFactory, ADerivedFactorysMapIsAskedAfterTheMapsBeforeIt) {
    RegisteringConnection& db = connect();
    db.start({"Late", "KeyValue"}, {TstKeyValue::kTable}, true);
    // "KeyValue" is found in the first map that knows it; "Late" only in the last.
    EXPECT_EQ(db.factory->log, (strings{"Late", "KeyValue"}));
    EXPECT_TRUE(db.sample("Late")->isPersistent());
    expectUnknown(prstFailure<14>([&] { db.factory->_callFunc("late"); }), "late", thrower(db.factory));
}

TEST_F(ObjectFactory, TheEndOfTheRegistrationsPutsTheDomainsProxyIntoAccessMode2) {
    struct Case {
        std::deque<std::string> names;
        strings tables;
        int32_t calls;
    };
    const Case cases[] = {
        {{"KeyValue"}, {TstKeyValue::kTable, kDomainsTable}, 1},
        {{}, {TstKeyValue::kTable, kDomainsTable}, 1},
        {{"KeyValue"}, {TstKeyValue::kTable}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tables.size());
        RegisteringConnection& db = connect();
        recorder().reset();
        db.start(c.names, c.tables);
        EXPECT_EQ(recorder().calls("setAccessMode"), c.calls);
        if (c.calls == 1) {
            EXPECT_EQ(recorder().lastArguments("setAccessMode"), (strings{kDomainsTable, "2"}));
        }
        EXPECT_EQ(recorder().calls("setAccess"), 0);
        EXPECT_EQ(recorder().calls("commitRecord"), 0);
        EXPECT_EQ(db.factory->prototypes().size(), c.names.size());
    }
}

TEST_F(ObjectFactory, AfterClearEveryNameFailsAndOnlyTheKeptSampleAndTheUserClassPrototypesStay) {
    const int32_t live = TstSampleKeyValue::live;
    const int32_t deleted = CCountedFuncMap::deleted;
    RegisteringConnection& db = connect();
    db.start({"Secured", "KeyValue"});
    db.factory->addFuncMap(new CCountedFuncMap);
    EXPECT_EQ(TstSampleKeyValue::live, live + 3);

    db.abstractFactory()->clear();
    EXPECT_TRUE(db.factory->prototypes().empty());
    EXPECT_TRUE(db.factory->pending().empty());
    EXPECT_EQ(CCountedFuncMap::deleted, deleted + 1);
    EXPECT_EQ(TstSampleKeyValue::live, live + 1);
    EXPECT_EQ(db.factory->kept.get()->className(), "Secured");
    for (const std::string name : {"Secured", "KeyValue", "Address"})
        expectUnknown(prstFailure<14>([&] { db.factory->_callFunc(name); }), name, thrower(db.factory));
    auto* asBase = db.abstractFactory()->prototypeMap<TstKeyValue>();
    EXPECT_NE(asBase->find("KeyValue"), asBase->end());

    // The maps are deleted once.
    connection.reset();
    EXPECT_EQ(CCountedFuncMap::deleted, deleted + 1);
    EXPECT_EQ(TstSampleKeyValue::live, live);
}

TEST_F(ObjectFactory, AFactoryDestroyedWithoutClearOrAfterAFailedStartLeavesNothingBehind) {
    const int32_t live = TstSampleKeyValue::live;
    const std::deque<std::string> lists[] = {{"Secured", "KeyValue", "Address"}, {"KeyValue", "NoSuchClass"},
                                             {"Secured", "Failing"}};
    for (const auto& names : lists) {
        SCOPED_TRACE(names.back());
        const int32_t deleted = CCountedFuncMap::deleted;
        RegisteringConnection& db = connect();
        try {
            db.start(names);
        } catch (const hlx::CException&) {
        }
        db.factory->addFuncMap(new CCountedFuncMap);
        connection.reset();
        EXPECT_EQ(CCountedFuncMap::deleted, deleted + 1);
        EXPECT_EQ(TstSampleKeyValue::live, live);
    }
}
