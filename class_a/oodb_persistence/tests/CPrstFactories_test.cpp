/*
 * Checks the factories that make database proxies and object prototypes, each test once per kind
 * of proxy factory. The fixture opens a connection, then build() takes a list of tables and
 * returns the abstract factory, whose proxies are listed both in the proxy factory and in the
 * session. The tests follow those two lists, and the counter that numbers the tables, through
 * building, lookup, removal, clearing and session cloning.
 */
#include "oodb_persistence/testing/prst_failure.h"

#include "oodb_persistence/CIPrstObjectAbstractFactory.h"
#include "oodb_persistence/CPrstDefDBProxyAbstractFactory.h"
#include "oodb_persistence/testing/CPrstTestContext.h"
#include "oodb_persistence/testing/CPrstTestHost.h"

#include <gtest/gtest.h>
#include <memory>

using prst_test::CPrstTestContext;
using prst_test::CPrstTestHost;
using prst_test::expectRaised;
using prst_test::prstFailure;

namespace {

// The checks run on the default DB-proxy factory and on the generic one.
class Factories : public ::testing::TestWithParam<bool> {
protected:
    // The members exist before this body runs, so the plugins are loaded after the context is
    // built but before it opens.
    Factories() {
        host.load();
        context.open();
    }

    int32_t counter() { return context.meta().tableSeqNr()->value(); }

    // Must stay above the context, which is given its address and has to be destroyed first.
    CPrstTestHost host;
    // The test parameter chooses the factory: true for the generic one, false for the default.
    CPrstTestContext context{&host, GetParam()};
};

// A prototype that counts its releases.
class CCountingPrototype : public CIPrstObjectPrototype {
public:
    CCountingPrototype(CIPrstObjectAbstractFactory* factory, int* releases)
        : CIPrstObjectPrototype(factory), m_releases(releases) {}
    // The prototype is only stored and released in these tests, so the creating methods can return
    // null.
    CPrstUserBase* create(CPrstContext*) override { return nullptr; }
    CPrstUserBase* createTransient(CPrstContext*) override { return nullptr; }
    CPrstUserBase* create(const CPrstID&, CPrstContext*) override { return nullptr; }
    CPrstUserBase* sample() override { return nullptr; }
    const CPrstUserBase* constSample() const override { return nullptr; }
    void release() override { ++*m_releases; }

private:
    // Points to the test's own integer, which must outlive the prototype. The count can then be
    // read after clear().
    int* m_releases;
};

} // namespace

TEST_P(Factories, EachTableGetsOneProxyNumberedByTheCounterAtItsBuild) {
    // hlx_keyvalues is listed twice on purpose. Three entries give two proxies, numbered 0 and 1,
    // and leave the counter at 2.
    CPrstAbstractFactory* factory = context.build({CPrstTestContext::table("hlx_keyvalues"),
                                                   CPrstTestContext::table("hlx_sample"),
                                                   CPrstTestContext::table("hlx_keyvalues")});
    EXPECT_EQ(context.session().abstractFactory(), factory);
    EXPECT_EQ(context.controller().session(), &context.session());
    EXPECT_EQ(factory->dbProxyFactory()->proxyCount(), 2u);
    EXPECT_EQ(context.session().proxyCount(), 2u);
    EXPECT_EQ(counter(), 2);
    EXPECT_EQ(context.proxy("hlx_keyvalues").tableNumber(), 0);
    EXPECT_EQ(context.proxy("hlx_sample").tableNumber(), 1);
    EXPECT_EQ(factory->dbProxy("hlx_sample"), &context.proxy("hlx_sample"));

    // A second run makes nothing; the abstract factory is made once.
    factory->dbProxyFactory()->createProxies(context.meta().tableSeqNr());
    EXPECT_EQ(factory->dbProxyFactory()->proxyCount(), 2u);
    EXPECT_EQ(counter(), 2);
    // The existing factory is returned and the new table list is not taken up, hence no proxy for
    // hlx_domains.
    EXPECT_EQ(context.build({CPrstTestContext::table("hlx_domains")}), factory);
    EXPECT_FALSE(context.session().hasProxy("hlx_domains"));
}

TEST_P(Factories, LookupsThatFindNothingAndASecondProxyForATable) {
    CPrstAbstractFactory* factory = context.build({CPrstTestContext::table("hlx_keyvalues")});
    CPrstDefDBProxyAbstractFactory* proxies = factory->dbProxyFactory();
    // The name alone decides: even the very proxy already listed is refused.
    expectRaised(prstFailure<11>([&] { proxies->_insert("hlx_keyvalues", &context.proxy("hlx_keyvalues")); }),
                 "Unable to insert database proxy for prototype 'hlx_keyvalues'.", "The proxy already exists.",
                 "CIPrstDBProxyAbstractFactory::_insert");
    expectRaised(prstFailure<11>([&] { (*proxies)["hlx_sample"]; }),
                 "Unable to find a database proxy for prototype 'hlx_sample'.", "No such proxy.",
                 "CIPrstDBProxyAbstractFactory::operator[]");
    // Asks without raising, unlike the three lookups that follow.
    EXPECT_FALSE(factory->hasPrototype("domain"));
    // The plus sign turns each lambda into a plain function pointer; without it the three would
    // have different types and could not share one list. The cast in the last one selects the
    // const overload of sample().
    for (auto lookup : {+[](CPrstAbstractFactory* f) { f->create("domain", nullptr); },
                        +[](CPrstAbstractFactory* f) { f->sample("domain"); },
                        +[](CPrstAbstractFactory* f) { static_cast<const CPrstAbstractFactory*>(f)->sample("domain"); }})
        expectRaised(prstFailure<11>([&] { lookup(factory); }), "Unable to find prototype for class 'domain'.",
                     "No such prototype.", "CIPrstObjectAbstractFactory::operator[]");
}

TEST_P(Factories, RemoveTakesTheProxyOutOfTheSessionToo) {
    CPrstAbstractFactory* factory = context.build({CPrstTestContext::table("hlx_keyvalues")});
    // An unknown name gives false and leaves the session's list as it was.
    EXPECT_FALSE(factory->dbProxyFactory()->remove("hlx_sample"));
    EXPECT_EQ(context.session().proxyCount(), 1u);
    EXPECT_TRUE(factory->dbProxyFactory()->remove("hlx_keyvalues"));
    EXPECT_FALSE(factory->dbProxyFactory()->hasProxy("hlx_keyvalues"));
    // If the session kept its entry, it would go on handing out a proxy that the factory has
    // dropped.
    EXPECT_FALSE(context.session().hasProxy("hlx_keyvalues"));
}

TEST_P(Factories, ObjectPrototypesKeepTheFirstAndReleaseThePendingOnClear) {
    CPrstAbstractFactory* factory = context.build({});
    CIPrstObjectAbstractFactory* objects = factory->objectFactory();
    EXPECT_EQ(objects->session(), &context.session());
    int releases = 0;
    CIPrstObjectPrototypePtr first(new CCountingPrototype(objects, &releases));
    CIPrstObjectPrototypePtr second(new CCountingPrototype(objects, &releases));
    objects->_insert("domain", first);
    // Only the first prototype becomes pending, so a single release is expected.
    objects->_addPending(first);
    // A second prototype for a taken name is ignored without an error, whereas the proxy factory's
    // _insert raises.
    objects->_insert("domain", second);
    EXPECT_EQ((*objects)["domain"], first);
    EXPECT_TRUE(factory->hasPrototype("domain"));
    factory->clear();
    // The first clear() releases the pending prototype and forgets it. The second finds nothing,
    // which keeps the count at 1 and not 2.
    factory->clear();
    EXPECT_EQ(releases, 1);
}

TEST_P(Factories, ACloneSessionKeepsTheStateAndTheAbstractFactory) {
    CPrstAbstractFactory* factory = context.build({});
    // Set before cloning, so that the 3 found in the clone must have come from this session.
    context.session().setState(3);
    std::unique_ptr<CPrstDBSession> clone(context.meta().cloneSession(&context.session()));
    EXPECT_EQ(clone->state(), 3);
    // The clone points to the same abstract factory and does not get one of its own.
    EXPECT_EQ(clone->abstractFactory(), factory);
    EXPECT_EQ(clone->statementMode(), 512);
    EXPECT_EQ(clone->databasePath(), host.folder.path());
}

// Bool() runs each test with false and true, and the function turns these into the readable
// suffixes Default and Generic.
INSTANTIATE_TEST_SUITE_P(DefaultAndGeneric, Factories, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Generic" : "Default"; });
