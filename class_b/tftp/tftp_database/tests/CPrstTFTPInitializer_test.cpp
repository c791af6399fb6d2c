/*
 * Runs the TFTP persistence initializer against a test host whose recorder notes the calls made on
 * the database facade and whose log keeps the lines written. The shared fixture loads the host and
 * starts the initializer with a mode and a class list. The tests then follow the stack it builds:
 * two contexts, then the meta factory, controller, session, abstract factory and table proxies.
 * Several tests stop the start on purpose and check how far it came, since the accessors still
 * show what exists at that point. Tests that count calls reset the recorder just before the step
 * they measure.
 */
#include "extended/CConfigNames.h"
#include "oodb_persistence/CIPrstObjectAbstractFactory.h"
#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBProxy.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/testing/CPrstTestHost.h"
#include "oodb_persistence/testing/prst_failure.h"
#include "standard/CProtocolContext.h"
#include "tftp_database/CPrstTFTPAbstractFactory.h"
#include "tftp_database/CPrstTFTPContext.h"
#include "tftp_database/CPrstTFTPController.h"
#include "tftp_database/CPrstTFTPDBSession.h"
#include "tftp_database/CPrstTFTPInitializer.h"
#include "tftp_database/CPrstTFTPMetaAbstractFactory.h"
#include "tftp_database/CPrstTFTPObjectAbstractFactory.h"
#include "tftp_database/CTFTPDBProxyAbstractFactory.h"
#include "tftp_server/CTFTPConfigNames.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace prst_test;

namespace {

using strings = std::vector<std::string>;
using class_list_t = std::deque<std::string>;

// The order matters, because the default class list is compared as a sequence: these fifteen names
// first, then CPrstTFTPPolicy.
const class_list_t kGenericClasses{"CPrstSecuredObjectImpl", "CPrstDeviceAccount", "CPrstUserAccount",
                                   "CPrstDomain", "CPrstDomainGroup", "CPrstDeviceAccessControl",
                                   "CPrstUserAccessControl", "CPrstKeyValue", "CPrstSample", "CPrstSQLQuery",
                                   "CPrstSQLQueryGroup", "CPrstSNMPQuery", "CPrstSNMPQueryGroup", "CPrstCapability",
                                   "CPrstRole"};

// Log lines are compared with this whole text, so a change to the logged wording must be made here
// too.
const char* const kSchemaVersionOverride =
    "Statically configured schema version number is overriding the application default schema version number.";

// The host of kestreld's configuration names, whose database folder a test can replace.
class TftpHost : public CPrstTestHost {
public:
    // The returned pointer is to a member, so it is valid just as long as this host lives.
    hlx::CConfigNames* configNames() override { return &names; }
    // An empty path means the folder of the base class. A test that wants another folder must set
    // the path before it calls init().
    std::string databasePath() override { return path.empty() ? CPrstTestHost::databasePath() : path; }

    CTFTPConfigNames names;
    std::string path;
};

// Copies into a sorted standard map, so that two maps compare equal by their pairs, whatever order
// they iterate in.
std::map<std::string, std::string> pairsOf(const hlx::CStringMap& map) {
    return std::map<std::string, std::string>(map.begin(), map.end());
}

// Holds one loaded host and one initializer per test. Tests that need several runs replace the
// initializer and keep the host, so settings, log lines and recorded calls carry over from run to
// run unless they are cleared.
class TftpInitializer : public ::testing::Test {
protected:
    // Without load() the host has no database plugin and a start fails while it opens the
    // database, as the first block of the last test in this file shows.
    void SetUp() override { host.load(); }

    // The mode and the list must agree: the tests start modes 0, 1 and 5 without classes and mode
    // 2 with them, and other pairings are refused. The third argument of init() stays 1
    // throughout.
    CPrstDBSession* start(uint32_t mode, const class_list_t& classNames) {
        return initializer->init(&host, mode, 1, classNames);
    }
    CIFacadeRecorder& recorder() { return *host.recorder(); }
    // Gives null when the factory is of another type, which is why the test of the stack asserts
    // the result before using it.
    CPrstTFTPMetaAbstractFactory* meta() {
        return dynamic_cast<CPrstTFTPMetaAbstractFactory*>(initializer->metaFactory().get());
    }
    // The lines logged with that text.
    size_t logged(const std::string& text) {
        size_t count = 0;
        for (const auto& line : host.log.lines())
            count += line.text == text ? 1 : 0;
        return count;
    }

    // Declared before the initializer and therefore destroyed after it. The initializer is given
    // this host's address, so the order of the two members must stay.
    TftpHost host;
    std::unique_ptr<CPrstTFTPInitializer> initializer = std::make_unique<CPrstTFTPInitializer>();
};

} // namespace

TEST_F(TftpInitializer, TheListedClassesGetTheirProxiesBeforeAnUnknownClassFails) {
    struct Case {
        class_list_t names;
        size_t proxies;
    };
    // The unknown class stands first in the list, yet the proxies of the names after it are
    // expected. This shows that the tables of the whole list are registered before a class is
    // looked up.
    class_list_t full{"CPrstNoSuchClass"};
    full.insert(full.end(), kGenericClasses.begin(), kGenericClasses.end());
    // The unknown class adds no proxy. CPrstRole brings two, for hlx_roles and hlx_role_links,
    // CPrstTFTPPolicy brings one, and the fifteen generic classes together bring 27.
    const Case cases[] = {{{"CPrstNoSuchClass", "CPrstRole"}, 2},
                          {{"CPrstNoSuchClass", "CPrstTFTPPolicy"}, 1},
                          {full, 27}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proxies);
        initializer = std::make_unique<CPrstTFTPInitializer>();
        expectRaised(prstFailure<14>([&] { start(2, c.names); }),
                     "Cannot find persistent object of type 'CPrstNoSuchClass'.", "No such persistent object.",
                     "CPrstGenericObjectAbstractFactoryBase::_callFunc", "prst_generic");
        // The failed start leaves its session reachable, and that is the one whose proxies are
        // counted.
        CPrstDBSession* session = initializer->session();
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->proxyCount(), c.proxies);
        // A count of 1 singles out the case that lists the policy class, so the same line also
        // checks that the other two cases have no tftp_policy proxy.
        EXPECT_EQ(session->hasProxy("tftp_policy"), c.proxies == 1);
        // This table has an alias, "I", but none of the listed classes brings a proxy for it.
        EXPECT_FALSE(session->hasProxy("hlx_address"));
    }
    // This is the session of the last case, the full generic list. The checks below depend on that
    // case staying last.
    CPrstDBSession* session = initializer->session();
    for (const char* empty : {"hlx_domain_mships", "hlx_secured_object", "hlx_sql_target_links"}) {
        ASSERT_TRUE(session->hasProxy(empty)) << empty;
        EXPECT_TRUE((*session)[empty]->columnTypes().empty()) << empty;
    }
    EXPECT_EQ((*session)["hlx_keyvalues"]->columnTypes().size(), 7u);
    EXPECT_EQ((*session)["hlx_sql_query"]->columnTypes().get("TAG"), "[__DB_TYPE_STRING__]");
    EXPECT_TRUE(session->hasProxy("hlx_roles"));
    EXPECT_TRUE(session->hasProxy("hlx_role_links"));
    // The generic proxies of every table, the TFTP ones included.
    EXPECT_NE(dynamic_cast<CTFTPDBProxyAbstractFactory*>(session->abstractFactory()->dbProxyFactory()), nullptr);
}

TEST_F(TftpInitializer, TheAliasesAndConsoleNamesEndWithThePolicy) {
    // Drops the calls made while the host was loaded, so that the single setTableAliases call
    // counted below belongs to this start.
    recorder().reset();
    CPrstDBSession* session = start(1, {});
    hlx::CStringMap tableAliases;
    CPrstTFTPInitializer::_tableAliases(tableAliases);
    EXPECT_EQ(tableAliases.size(), 22u);
    EXPECT_EQ(tableAliases.get("tftp_policy"), "P");
    EXPECT_EQ(tableAliases.get("hlx_address"), "I");
    EXPECT_EQ(tableAliases.get("hlx_capability"), "CP");
    EXPECT_EQ(recorder().calls("setTableAliases"), 1);
    // The recorder keeps arguments as text, so the text is parsed back into a map before the pairs
    // are compared.
    EXPECT_EQ(pairsOf(hlx::CStringMap(recorder().lastArguments("setTableAliases").at(0))), pairsOf(tableAliases));

    // The session's aliases run the other way round from the table aliases: tftp_policy gives "P"
    // there, and "P" gives "policy" here. Lookup minds case, so "CP" is found and "cp" is not.
    hlx::CStringMap& aliases = session->aliases();
    EXPECT_EQ(aliases.size(), 23u);
    EXPECT_EQ(aliases.get("T"), "<Applies to current first-class object>");
    EXPECT_EQ(aliases.get("P"), "policy");
    EXPECT_EQ(aliases.get("CP"), "capability");
    EXPECT_FALSE(aliases.exists("cp"));
    // The object names keep their own order with the policy last, while the prototype list below
    // is one sorted text. Both are complete although the session was started without classes, and
    // neither has an entry for the secured object class.
    EXPECT_EQ(session->objectNames(),
              (class_list_t{"account", "user_account", "domain", "domain_group", "access_control",
                            "user_access_control", "keyvalue", "sample", "sql_query", "sql_query_group", "snmp_query",
                            "snmp_query_group", "capability", "user_role", "policy"}));
    EXPECT_EQ(session->prototypeList(),
              "access_control, account, capability, domain, domain_group, keyvalue, policy, sample, snmp_query, "
              "snmp_query_group, sql_query, sql_query_group, user_access_control, user_account, user_role");

    class_list_t defaults;
    CPrstTFTPInitializer::_defaultClassNames(defaults);
    class_list_t expected(kGenericClasses);
    expected.push_back("CPrstTFTPPolicy");
    EXPECT_EQ(defaults, expected);
    CPrstGenericInitializer::registrations_t registrations;
    // The class is given twice in two spellings, and a single registration must come out, or the
    // table would be set up twice.
    initializer->_registerTables({"CPrstTFTPPolicy", "cprsttftppolicy"}, registrations);
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].tableName(), "tftp_policy");
    EXPECT_EQ(registrations[0].databasePath(), host.databasePath());
    EXPECT_EQ(registrations[0].session(), session);
    const CDBTypeStringMap& reported = session->facade()->columnDefinitions("tftp_policy");
    EXPECT_EQ(registrations[0].columns().size(), 6u);
    // The empty default turns a column the facade does not report into a mismatch that names the
    // column, since a registered type token is not empty.
    for (const auto& [column, token] : registrations[0].columns())
        EXPECT_EQ(reported.get(column, std::string()), token) << column;
    EXPECT_EQ(registrations[0].columns().get("DATA"), "[__DB_TYPE_STRING__]");
    EXPECT_EQ(registrations[0].columns().get("ENABLED"), "[__DB_TYPE_BOOL__]");
}

TEST_F(TftpInitializer, AModeThatDisagreesWithTheListFailsWithBothContextsMade) {
    // Each pair breaks the rule between mode and list: modes 0 and 1 come with a class, mode 2
    // comes without one. The check runs after the two contexts are made and before the controller,
    // session and facade.
    const std::pair<uint32_t, class_list_t> cases[] = {{0, {"CPrstRole"}}, {2, {}}, {1, {"CPrstRole"}}};
    for (const auto& [mode, names] : cases) {
        SCOPED_TRACE(mode);
        initializer = std::make_unique<CPrstTFTPInitializer>();
        recorder().reset();
        hlx::CException e = hlx::test::caught<hlx::CException>([&] { start(mode, names); });
        EXPECT_EQ(e.message().formatted(), "Cannot execute persistent object initializer.");
        EXPECT_EQ(e.reason().formatted(), "Invalid arguments.");
        EXPECT_EQ(e.where(), "CPrstTFTPInitializer::init");
        EXPECT_EQ(e.module(), "tftp_database");
        EXPECT_EQ(e.severity(), hlx::CException::error);
        EXPECT_EQ(e.errorCode(), 0u);
        // rfind() with position 0 finds the text at the very start or not at all, so this is a
        // prefix test that leaves the file extension open.
        EXPECT_EQ(e.file().rfind("class_b/tftp/tftp_database/CPrstTFTPInitializer.", 0), 0u) << e.file();
        ASSERT_NE(initializer->protocolContext(), nullptr);
        ASSERT_NE(initializer->tftpContext(), nullptr);
        EXPECT_EQ(initializer->tftpContext()->controller(), nullptr);
        EXPECT_EQ(initializer->session(), nullptr);
        EXPECT_FALSE(initializer->metaFactory().valid());
        EXPECT_EQ(recorder().calls("createFacade"), 0);
    }
}

TEST_F(TftpInitializer, AModeWithoutClassesOpensTheSessionWithNamesButNoProxyOrClass) {
    for (const uint32_t mode : {1u, 5u}) {
        SCOPED_TRACE(mode);
        initializer = std::make_unique<CPrstTFTPInitializer>();
        CPrstDBSession* session = start(mode, {});
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session, initializer->tftpContext()->session());
        EXPECT_EQ(session, initializer->session());
        EXPECT_TRUE(session->isOpen());
        EXPECT_EQ(session->proxyCount(), 0u);
        // Names and aliases are there without a class being loaded, while the prototypes checked
        // below stay empty. The console names therefore do not depend on the class list.
        EXPECT_EQ(session->objectNames().back(), "policy");
        EXPECT_EQ(session->aliases().get("P"), "policy");
        EXPECT_TRUE(session->abstractFactory()->objectFactory()->prototypes().empty());
    }
}

TEST_F(TftpInitializer, TheStackIsBuiltInOrderOnceAndClosedAsAWhole) {
    ASSERT_EQ(initializer->protocolContext(), nullptr);
    CPrstDBSession* session = start(1, {});
    CProtocolContext* protocol = initializer->protocolContext();
    CPrstTFTPContext* context = initializer->tftpContext();
    ASSERT_NE(protocol, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(protocol->name(), "tftp-proto-context");
    EXPECT_EQ(protocol->controller(), &host);
    EXPECT_EQ(context->protocolContext(), protocol);
    EXPECT_EQ(context->hostController(), &host);

    ASSERT_NE(meta(), nullptr);
    // The context is reached through tftpContext(). The context() of this factory stays null even
    // after a complete start, so code must not rely on it here.
    EXPECT_EQ(meta()->tftpContext(), context);
    EXPECT_EQ(meta()->context(), nullptr);
    CPrstController* controller = initializer->controller();
    EXPECT_NE(dynamic_cast<CPrstTFTPController*>(controller), nullptr);
    EXPECT_EQ(meta()->controller(), controller);
    EXPECT_EQ(context->controller(), controller);
    EXPECT_EQ(controller->masterController(), &host);
    EXPECT_EQ(controller->metaFactory(), meta());
    EXPECT_EQ(controller->session(), session);

    auto* tftpSession = dynamic_cast<CPrstTFTPDBSession*>(session);
    ASSERT_NE(tftpSession, nullptr);
    EXPECT_EQ(tftpSession->context(), context);
    EXPECT_EQ(context->session(), session);
    EXPECT_EQ(session->controller(), controller);
    EXPECT_EQ(session->databasePath(), host.databasePath());
    EXPECT_EQ(session->statementMode(), 512);
    CPrstAbstractFactory* factory = session->abstractFactory();
    EXPECT_NE(dynamic_cast<CPrstTFTPAbstractFactory*>(factory), nullptr);
    EXPECT_NE(dynamic_cast<CPrstTFTPObjectAbstractFactory*>(factory->objectFactory()), nullptr);
    EXPECT_EQ(dynamic_cast<CTFTPDBProxyAbstractFactory&>(*factory->dbProxyFactory()).context(), context);
    EXPECT_EQ(meta()->currentAbstractFactory(), factory);

    // A second request returns the factory and builds nothing.
    recorder().reset();
    // The recorder was reset before this call, so the empty sequence below also proves that
    // registering tables makes no recorded facade call.
    CPrstGenericInitializer::registrations_t tables;
    initializer->_registerTables({"CPrstRole"}, tables);
    EXPECT_EQ(meta()->createAbstractFactory(tables, {"CPrstRole"}, 1, tftpSession), factory);
    EXPECT_EQ(session->proxyCount(), 0u);
    EXPECT_EQ(recorder().sequence(), strings{});

    initializer->close();
    EXPECT_EQ(meta()->currentAbstractFactory(), nullptr);
    // The session is read again after close(), so close() takes its factory away but does not
    // delete the session itself.
    EXPECT_EQ(session->abstractFactory(), nullptr);
    const strings sequence = recorder().sequence();
    // Guards the iterator arithmetic on the next line, which needs at least two calls. Earlier
    // calls may vary, but the status must be set to 0 before the facade is closed.
    ASSERT_GE(sequence.size(), 2u);
    EXPECT_EQ(strings(sequence.end() - 2, sequence.end()), (strings{"setStatus", "close"}));
    EXPECT_EQ(recorder().lastArguments("setStatus"), strings{"0"});
    initializer.reset();
}

// Setting a session up on a database that holds its built-in records writes nothing: the samples of
// the classes, and the records they make of their own, take no key.
TEST_F(TftpInitializer, SettingASessionUpTakesNoKeyAndWritesNothing) {
    // The first run leaves the built-in records in the database. The recorder is reset after it,
    // so the checks below see the second run alone.
    start(0, {});
    initializer->close();
    initializer = std::make_unique<CPrstTFTPInitializer>();
    recorder().reset();
    start(0, {});
    // Keeps the loops below from passing on an empty list: the start must really have made sample
    // records before their arguments mean anything.
    EXPECT_GT(recorder().calls("newRecord"), 10);
    for (const strings& call : recorder().arguments("newRecord"))
        EXPECT_EQ(call.at(0), "true") << "a key was taken for " << call.at(1);
    // For createTraverse the flag that no key is taken is the fifth argument, whereas for
    // newRecord it is the first.
    for (const strings& call : recorder().arguments("createTraverse"))
        EXPECT_EQ(call.at(4), "true") << "a key was taken for " << call.at(0);
    for (const char* write : {"setAccess", "commitRecord", "setGeneratorValue"})
        EXPECT_EQ(recorder().calls(write), 0) << write;
}

TEST_F(TftpInitializer, CloseReleasesTheProxiesItsSessionListed) {
    // The unknown class stops the start after the two role proxies exist, which gives close() a
    // half-built stack to release.
    class_list_t names{"CPrstNoSuchClass", "CPrstRole"};
    EXPECT_THROW(start(2, names), hlx::CException);
    CPrstDBSession* session = initializer->session();
    ASSERT_EQ(session->proxyCount(), 2u);
    initializer->close();
    EXPECT_EQ(session->proxyCount(), 0u);
    EXPECT_FALSE(session->hasProxy("hlx_roles"));
}

TEST_F(TftpInitializer, AnInitializerThatNeverRanOrFailedLeavesNothingBehind) {
    initializer = std::make_unique<CPrstTFTPInitializer>();
    EXPECT_EQ(initializer->protocolContext(), nullptr);
    EXPECT_EQ(initializer->tftpContext(), nullptr);
    EXPECT_EQ(initializer->session(), nullptr);
    EXPECT_EQ(initializer->controller(), nullptr);
    EXPECT_FALSE(initializer->metaFactory().valid());
    // close() must cope with an initializer that has no context, session or factory yet.
    initializer->close();
    initializer.reset();

    // Failures at every step; LeakSanitizer checks what each left.
    const std::pair<uint32_t, class_list_t> failures[] = {{2, {}}, {2, {"CPrstNoSuchClass", "CPrstDomain"}}};
    for (const auto& [mode, names] : failures) {
        initializer = std::make_unique<CPrstTFTPInitializer>();
        EXPECT_THROW(start(mode, names), hlx::CException);
        // Destroyed without a call of close(), so the destructor alone has to release what the
        // failed start made.
        initializer.reset();
    }
    host.settings.set(hlx::CConfigNames::systemDbSchemaVersion(), "24");
    initializer = std::make_unique<CPrstTFTPInitializer>();
    EXPECT_THROW(start(1, {}), hlx::CException);
    initializer.reset();
    host.takeFailure();
}

TEST_F(TftpInitializer, TheSchemaVersionComesFromTheSettingElseTheApplicationsDefault) {
    host.settings.set(hlx::CConfigNames::systemDbName(), "console");
    // "<unset>" is a marker that skips the setting. It must come first, because the host keeps a
    // setting for the following passes. All three passes open with version 23.
    for (const char* value : {"<unset>", "", "23"}) {
        SCOPED_TRACE(value);
        if (std::string(value) != "<unset>")
            host.settings.set(hlx::CConfigNames::systemDbSchemaVersion(), value);
        initializer = std::make_unique<CPrstTFTPInitializer>();
        host.log.clear();
        start(1, {});
        // A setting equal to the default, or an empty one, does not count as an override and logs
        // nothing.
        EXPECT_EQ(logged(kSchemaVersionOverride), 0u);
        EXPECT_EQ(recorder().lastArguments("open").at(2), "23");
        EXPECT_EQ(initializer->session()->schemaVersion(), 23);
    }

    host.settings.set(hlx::CConfigNames::systemDbSchemaVersion(), "24");
    initializer = std::make_unique<CPrstTFTPInitializer>();
    host.log.clear();
    // Version 24 differs from the default 23, so it is logged as an override and handed to the
    // open, which then fails.
    hlx::CException e = hlx::test::caught<hlx::CException>([&] { start(1, {}); });
    EXPECT_EQ(e.message().formatted(), "Unable to initialize database 'console'.");
    EXPECT_EQ(e.reason().formatted(), "The operation failed.");
    EXPECT_EQ(recorder().lastArguments("open").at(2), "24");
    bool found = false;
    for (const auto& line : host.log.lines()) {
        if (line.text == kSchemaVersionOverride) {
            found = true;
            EXPECT_EQ(line.severity, hlx::CException::debug);
            EXPECT_EQ(line.module, "tftp_database");
        }
    }
    EXPECT_TRUE(found);
    host.takeFailure();
}

TEST(TftpInitializerOpen, FailuresOfTheOpenPassThroughUnchanged) {
    {
        // This host is not loaded, so no plugin is found. The session already exists when the open
        // fails, unlike in the second block, where the statement file is missing before a session
        // is made.
        TftpHost host;
        CPrstTFTPInitializer initializer;
        hlx::CException e = hlx::test::caught<hlx::CException>([&] { initializer.init(&host, 1, 1, {}); });
        EXPECT_EQ(e.text(), "Cannot dereference pointer. (Pointee is null.)");
        const auto lines = host.log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].severity, hlx::CException::error);
        EXPECT_EQ(lines[0].text, "Unable to find a database plugin to support primary storage.");
        EXPECT_EQ(lines[0].module, "oodb_persistence");
        EXPECT_NE(initializer.session(), nullptr);
    }
    {
        TftpHost host;
        host.load();
        // Names a file where a folder is expected, so the statement file is looked for beneath it
        // and cannot be found. The message shows that the current folder is tried as well.
        host.path = host.folder.file("sql_statements.spec");
        CPrstTFTPInitializer initializer;
        hlx::CException e = hlx::test::caught<hlx::CException>([&] { initializer.init(&host, 1, 1, {}); });
        EXPECT_EQ(e.message().formatted(),
                  "Cannot open spec file '" + host.path + "/sql_statements.spec' or './sql_statements.spec'.");
        EXPECT_EQ(initializer.session(), nullptr);
        EXPECT_FALSE(initializer.metaFactory().valid());
        host.takeFailure();
    }
}
