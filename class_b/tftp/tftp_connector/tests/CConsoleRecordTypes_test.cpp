/*
 * Checks that each console record type resolves to its concrete persistent class, and that a class
 * unknown to a factory or session fails with one exact exception. The fixture loads a host and
 * opens a session on it; template helpers turn each record type into plain values, so that
 * unrelated template instances fit in one table of cases. The failure tests look at the host's
 * exception facade, which the lookups fill, so they empty it before a lookup and count its entries
 * afterwards.
 */
#include "extended/CExceptionFacade.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstSelectArgs.h"
#include "oodb_persistence/CPrstSimpleID.h"
#include "oodb_persistence/testing/prst_failure.h"
#include "prst_generic/CPrstUserAccount.h"
#include "standard/CException.h"
#include "test_support/hlx_test.h"
#include "tftp_connector/CConsoleRecordTypes.h"
#include "tftp_connector/tests/record_sessions.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using namespace record_test;

namespace {

// The host is declared before the session, so members are destroyed in the right order: the
// session, built on the host, goes first.
class BindingsAndFactories : public ::testing::Test {
protected:
    void SetUp() override {
        host.load();
        db = std::make_unique<RecordSession>(host);
    }
    // A test that has already reset db itself makes this a no-op.
    void TearDown() override { db.reset(); }

    CExceptionFacade& stack() { return *host.exceptionFacade(); }

    RecordHost host;
    std::unique_ptr<RecordSession> db;
};

// The names and prototype of one record type as the session holds them.
struct Binding {
    std::string objectName;
    std::string className;
    std::string recordTypeName;
    const CPrstUserBase* prototype;
    const std::type_info* prototypeType;
};

// Erases the template type, so that one vector can hold the bindings of all record types.
template <class R>
Binding bindingOf(CPrstDBSession* session) {
    const typename R::concrete_t& prototype = R::prototype(session);
    // typeid of a reference to a polymorphic object gives its dynamic type, so a prototype of a
    // class derived from concrete_t would be noticed. The type_info lasts for the whole program,
    // so its address can be kept.
    return {R::objectName(), R::className(), consoleRecordTypeName<R>(), &prototype, &typeid(prototype)};
}

// Every row of a class's whole table through the connector's factory of the declared class.
template <class R>
std::vector<std::string> classesListed(CPrstDBSession* session, const std::string& className) {
    typename R::concrete_t& prototype = R::prototype(session);
    // The table name is read from the prototype's own top-level id, so the caller passes a class
    // name alone.
    const CPrstSimpleID whole(static_cast<CPrstUserBase&>(prototype).id().topLevel().prototypeName(), -1);
    typename R::list_t list(session, R::factory(session).selectBySimpleID(className, whole, "", CPrstSelectArgs(),
                                                                           1, &prototype, 6, 100));
    std::vector<std::string> classes;
    // Dereferencing the element gives typeid the object that was really built, not the declared
    // class of the list.
    for (const typename R::pointer_t& element : list)
        classes.push_back(typeid(*element.get()).name());
    return classes;
}

} // namespace

TEST_F(BindingsAndFactories, EachTypeFindsThePrototypeOfItsConcreteClassUnderItsClassName) {
    struct Case {
        // A function rather than a finished binding, so that the prototype lookup runs under the
        // trace of its own case.
        std::function<Binding()> binding;
        std::string objectName;
        std::string className;
        std::string recordTypeName;
        // Held by reference because a type_info cannot be copied.
        const std::type_info& type;
    };
    CPrstDBSession* session = db->session;
    const std::vector<Case> cases{
        {[&] { return bindingOf<CPolicyRecords>(session); }, "policy", "CPrstTFTPPolicy", "package",
         typeid(CPrstTFTPPolicy)},
        {[&] { return bindingOf<CDomainRecords>(session); }, "domain", "CPrstDomain", "domain", typeid(CPrstDomain)},
        {[&] { return bindingOf<CDomainGroupRecords>(session); }, "domain_group", "CPrstDomainGroup", "domain_group",
         typeid(CPrstDomainGroup)},
        {[&] { return bindingOf<CAccountRecords>(session); }, "account", "CPrstDeviceAccount", "account",
         typeid(CPrstDeviceAccount)},
        {[&] { return bindingOf<CAccessControlRecords>(session); }, "access_control", "CPrstDeviceAccessControl",
         "access_control", typeid(CPrstDeviceAccessControl)},
        {[&] { return bindingOf<CCapabilityRecords>(session); }, "capability", "CPrstCapability", "capability",
         typeid(CPrstCapability)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        const Binding binding = c.binding();
        EXPECT_EQ(binding.objectName, c.objectName);
        EXPECT_EQ(binding.className, c.className);
        EXPECT_EQ(binding.recordTypeName, c.recordTypeName);
        // Compares addresses: the record type must return the very sample that the session's
        // factory holds under that name, not an equal object.
        EXPECT_EQ(binding.prototype, session->abstractFactory()->sample(c.className));
        EXPECT_TRUE(*binding.prototypeType == c.type) << binding.prototypeType->name();
    }
    // The declared classes name the same tables as the concrete ones.
    EXPECT_EQ(CPrstConsoleClassName<CPrstAccount>::name(), "account");
    EXPECT_EQ(CPrstConsoleClassName<CPrstDeviceAccessControlBase>::name(), "access_control");
    // Lookups that succeed leave nothing on the stack.
    EXPECT_EQ(stack().size(), 0u);
}

// Accounts and access-control entries are worked on through their concrete classes only: the
// factories of the declared classes know no prototype under the declared class's own name.
TEST_F(BindingsAndFactories, AccountAndAccessControlWorkUsesTheConcreteClassesNeverTheirBases) {
    // Stored first, because the access-control entry below names this domain, as it names the
    // account cm1.
    db->domain("lab");
    db->stored<CPrstDeviceAccount>("CPrstDeviceAccount", "name=cm1\nclass=cable_modem");
    db->stored<CPrstUserAccount>("CPrstUserAccount", "name=alice");
    db->stored<CPrstDeviceAccessControl>("CPrstDeviceAccessControl", "account=cm1\ndomain=lab");

    // Two accounts are stored but one name is expected: alice is a user account and must not
    // appear in a list of device accounts.
    EXPECT_EQ(classesListed<CAccountRecords>(db->session, CAccountRecords::className()),
              std::vector<std::string>{typeid(CPrstDeviceAccount).name()});
    EXPECT_EQ(classesListed<CAccessControlRecords>(db->session, CAccessControlRecords::className()),
              std::vector<std::string>{typeid(CPrstDeviceAccessControl).name()});
    EXPECT_NE(&CAccountRecords::prototype(db->session),
              dynamic_cast<CPrstAccount*>(db->session->abstractFactory()->sample("CPrstUserAccount")));
    EXPECT_EQ(stack().size(), 0u);
}

TEST_F(BindingsAndFactories, AClassTheSessionDoesNotKnowFailsOnceOnTheThreadsStack) {
    struct Case {
        std::string className;
        std::function<void(const std::string&)> lookup;
    };
    CPrstDBSession* session = db->session;
    const CPrstSimpleID whole("hlx_accounts", -1);
    // Each case goes through another factory method, so the four share one failure.
    // CPrstUserAccount is a class the session can create, yet the policy factory has to refuse it.
    const std::vector<Case> cases{
        {"CPrstAccount",
         [&](const std::string& name) { CAccountRecords::factory(session).createByID(name, CPrstID(), nullptr); }},
        {"CPrstAccessControl",
         [&](const std::string& name) {
             CAccessControlRecords::factory(session).selectBySimpleID(name, whole, "", CPrstSelectArgs(), 1, nullptr,
                                                                      6, 10);
         }},
        {"CPrstUserAccount",
         [&](const std::string& name) { CPolicyRecords::factory(session).selectCount(name, whole, "", "", 1, nullptr, 6); }},
        {"CPrstNoSuchClass",
         [&](const std::string& name) {
             CCapabilityRecords::factory(session).selectByID(CPrstID(name, false, whole), "", CPrstSelectArgs(), 1,
                                                              nullptr, 6);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        stack().clear();
        // Without this flag a lookup that returned normally would skip the handler and every check
        // inside it.
        bool thrown = false;
        try {
            c.lookup(c.className);
        } catch (CPrstException<14>& e) {
            thrown = true;
            EXPECT_EQ(e.message().formatted(), "Unable to find a factory for class '" + c.className + "'.");
            EXPECT_EQ(e.reason().formatted(), "No such factory.");
            EXPECT_EQ(e.where(), "CPrstUserClassFactory<USER_CLASS>::_prototype");
            EXPECT_EQ(e.module(), "tftp_connector");
            EXPECT_EQ(e.message().module(), "tftp_connector");
            EXPECT_EQ(e.reason().module(), "tftp_connector");
            EXPECT_EQ(e.severity(), hlx::CException::error);
            // A comparison of the beginning only, so the extension of the file does not matter.
            EXPECT_EQ(e.file().rfind("class_a/oodb_persistence/CPrstUserClassFactory.", 0), 0u) << e.file();
            EXPECT_TRUE(e.stacked());
            EXPECT_EQ(stack().size(), 1u);
            // A command's failure path stacks the same exception again: it stays there once.
            stackOnThread(session, e);
        }
        EXPECT_TRUE(thrown);
        // Asserted, not expected, since outer() on the next line needs an entry.
        ASSERT_EQ(stack().size(), 1u);
        EXPECT_EQ(stack().outer().message().formatted(), "Unable to find a factory for class '" + c.className + "'.");
    }
}

// A session opened without some of the console's classes: their record types have no prototype.
TEST_F(BindingsAndFactories, ATypeWhoseClassTheSessionLacksHasNoPrototype) {
    db.reset();
    // The list names CPrstDomain but not CPrstTFTPPolicy, so the first lookup below succeeds and
    // the second fails.
    RecordSession partial(host, 2, {"CPrstSecuredObjectImpl", "CPrstDomain"});
    EXPECT_EQ(&CDomainRecords::prototype(partial.session), partial.session->abstractFactory()->sample("CPrstDomain"));
    stack().clear();
    // The inner handler looks at the exception while it is in flight and stacks it a second time,
    // then rethrows it so that prstFailure can return it for the checks below.
    hlx::CException e = prst_test::prstFailure<14>([&] {
        try {
            CPolicyRecords::prototype(partial.session);
        } catch (CPrstException<14>& thrown) {
            EXPECT_TRUE(thrown.stacked());
            EXPECT_EQ(stack().size(), 1u);
            stackOnThread(partial.session, thrown);
            throw;
        }
    });
    EXPECT_EQ(e.message().formatted(), "Unable to find a factory for class 'CPrstTFTPPolicy'.");
    EXPECT_EQ(e.reason().formatted(), "No such factory.");
    EXPECT_EQ(e.module(), "tftp_connector");
    // The failure comes from the record type's own prototype method here, not from the class
    // factory as in the test above, though message, reason and module follow the same pattern.
    EXPECT_EQ(e.where(), "CConsoleRecordType<X,Y>::prototype");
    EXPECT_EQ(stack().size(), 1u);
}
