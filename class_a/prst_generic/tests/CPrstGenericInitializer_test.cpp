/*
 * Checks the start of the generic persistence layer: which tables each class name registers, which
 * aliases and names the session receives, and how mode and class list decide whether a start
 * succeeds. The fixture loads a test host, and its start() gives the context a new controller
 * before it runs init, which opens the session, builds the table proxies and then looks up the
 * classes. The expected schema, alias maps and name lists stand as constants ahead of the tests.
 * Several tests replace the initializer between cases, because one that has started refuses a
 * second init.
 */
#include "oodb_persistence/CIPrstObjectAbstractFactory.h"
#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstController.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/testing/CPrstTestHost.h"
#include "oodb_persistence/testing/prst_failure.h"
#include "prst_generic/CGenericAbstractFactory.h"
#include "prst_generic/CPrstGenericDBSession.h"
#include "prst_generic/CPrstGenericInitializer.h"
#include "prst_generic/CPrstGenericObjectAbstractFactoryBase.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace prst_test;

namespace {

using strings = std::vector<std::string>;
using columns_t = std::vector<std::pair<std::string, std::string>>;
using class_list_t = CPrstGenericInitializer::class_list_t;

// These tokens are compared as plain text with the column types that the registrations and the
// session's facade report.
const char* const S = "[__DB_TYPE_STRING__]";
const char* const B = "[__DB_TYPE_BOOL__]";
const char* const L = "[__DB_TYPE_LONG__]";
const char* const UL = "[__DB_TYPE_ULONG__]";
const char* const SH = "[__DB_TYPE_SHORT__]";
const char* const U32 = "[__DB_TYPE_UINT32__]";
const char* const TS = "[__DB_TYPE_TIME_STAMP__]";
const char* const BLOB = "[__DB_TYPE_BINARY_BLOB__]";
const char* const DID = "[__DB_TYPE_DOMAIN_ID__]";
const char* const AID = "[__DB_TYPE_ACCESS_ID__]";
const char* const AR = "[__DB_TYPE_ACCESS_RIGHTS__]";

// A table may have no columns of its own, as hlx_secured_object does. The order of the columns is
// not checked, just their number and the token found under each name.
struct CTable {
    std::string name;
    columns_t columns;
};

// The schema of the generic classes: each key's tables in registration order with their columns.
const std::vector<std::pair<std::string, std::vector<CTable>>>& expectedSchema() {
    // The three link tables defined first are each used under two keys, once for the member class
    // and once for its group. That is why the schema holds 30 table entries but only 27 different
    // tables.
    const CTable domGrpLinks{"hlx_bi_domgrp_links", {{"DEST_SEQ_KEY", UL}}};
    const CTable queryGrpLinks{"hlx_query_grp_links", {{"DEST_SEQ_KEY", UL}}};
    const CTable snmpGrpLinks{"hlx_snmp_grp_links", {{"DEST_SEQ_KEY", UL}}};
    // The list is static because the function returns a reference to it, which must stay valid
    // after the return.
    static const std::vector<std::pair<std::string, std::vector<CTable>>> schema{
        {"CPrstKeyValue",
         {{"hlx_keyvalues",
           {{"KCLASS", S}, {"SUBCLASS", S}, {"KKEY", S}, {"KVALUE", S}, {"ENABLED", B}, {"OID", L}, {"MOD_TIME", TS}}}}},
        {"CPrstSample", {{"hlx_sample", {{"VERSION", L}, {"RAWDATA", BLOB}, {"OID", L}, {"MOD_TIME", TS}}}}},
        {"CPrstSecuredObjectImpl",
         {{"hlx_domain_id", {{"DOMAIN_ID", L}, {"SRC_PK", L}, {"SRC_TABLE", S}, {"DOMAIN_TYPE", SH}}},
          {"hlx_domain_mships", {}},
          {"hlx_secured_object", {}},
          {"hlx_domain_mships_links", {{"DEST_SEQ_KEY", UL}}}}},
        {"CPrstDomain",
         {{"hlx_domains",
           {{"PRIORITY", U32},
            {"NAME", S},
            {"DESCRIPTION", S},
            {"MDATA", S},
            {"DOMAIN_TYPE", SH},
            {"OID", L},
            {"MOD_TIME", TS}}},
          {"hlx_domain_name_id", {{"DOMAIN_ID", L}, {"NAME", S}}},
          domGrpLinks}},
        {"CPrstDomainGroup",
         {{"hlx_domain_groups", {{"NAME", S}, {"DESCRIPTION", S}, {"OID", L}, {"MOD_TIME", TS}}}, domGrpLinks}},
        {"CPrstDeviceAccessControl",
         {{"hlx_access_control", {{"DOMAIN_ID", DID}, {"ACCESS_ID", AID}, {"OID", L}, {"MOD_TIME", TS}}}}},
        {"CPrstDeviceAccount",
         {{"hlx_accounts",
           {{"NAME", S},
            {"DESCRIPTION", S},
            {"ENABLED", B},
            {"ACLASS", S},
            {"RECONFIG_TIME", TS},
            {"REPROV_TIME", TS},
            {"SUBSCRIBER_ID", S},
            {"SUBSCRIPTION_ID", S},
            {"OID", L},
            {"MOD_TIME", TS}}}}},
        {"CPrstUserAccessControl",
         {{"hlx_user_access_control", {{"DOMAIN_ID", DID}, {"ACCESS_ID", AID}, {"OID", L}, {"MOD_TIME", TS}}}}},
        {"CPrstUserAccount",
         {{"hlx_user_accounts",
           {{"NAME", S},
            {"ENABLED", B},
            {"DESCRIPTION", S},
            {"PASS", S},
            {"MIN_CREATE_RIGHTS", S},
            {"OID", L},
            {"MOD_TIME", TS}}}}},
        {"CPrstSQLQuery",
         {{"hlx_sql_query",
           {{"NAME", S}, {"DESCRIPTION", S}, {"WHERE_CLAUSE", S}, {"TAG", S}, {"OID", L}, {"MOD_TIME", TS}}},
          {"hlx_sql_arg", {{"NAME", S}, {"ARG_TYPE", S}}},
          {"hlx_sql_arg_links", {{"DEST_NAME_KEY", S}}},
          {"hlx_sql_target", {{"NAME", S}}},
          {"hlx_sql_target_links", {}},
          queryGrpLinks}},
        {"CPrstSQLQueryGroup",
         {{"hlx_query_groups", {{"NAME", S}, {"DESCRIPTION", S}, {"OID", L}, {"MOD_TIME", TS}}}, queryGrpLinks}},
        {"CPrstSNMPQuery",
         {{"hlx_snmp_query",
           {{"NAME", S},
            {"DESCRIPTION", S},
            {"OID", L},
            {"MOD_TIME", TS},
            {"PREFIX_NAME", S},
            {"OBJECT_NAME", S}}},
          snmpGrpLinks}},
        {"CPrstSNMPQueryGroup",
         {{"hlx_snmp_groups", {{"NAME", S}, {"DESCRIPTION", S}, {"OID", L}, {"MOD_TIME", TS}}}, snmpGrpLinks}},
        {"CPrstCapability",
         {{"hlx_capability",
           {{"TARGET_CLASS", S},
            {"DESCRIPTION", S},
            {"RIGHTS", AR},
            {"ROLE_ID", DID},
            {"OID", L},
            {"MOD_TIME", TS}}}}},
        {"CPrstRole", {{"hlx_roles", {{"OID", L}, {"MOD_TIME", TS}}}, {"hlx_role_links", {{"DEST_NAME_KEY", S}}}}},
    };
    return schema;
}

// The order counts, because the test compares the whole list. The names are the 15 keys of the
// schema above in a different order.
const class_list_t kDefaultClasses{"CPrstSecuredObjectImpl", "CPrstDeviceAccount", "CPrstUserAccount",
                                   "CPrstDomain", "CPrstDomainGroup", "CPrstDeviceAccessControl",
                                   "CPrstUserAccessControl", "CPrstKeyValue", "CPrstSample", "CPrstSQLQuery",
                                   "CPrstSQLQueryGroup", "CPrstSNMPQuery", "CPrstSNMPQueryGroup", "CPrstCapability",
                                   "CPrstRole"};

// Covers 20 of the 27 tables in the schema; the other seven are link tables and have no alias. The
// entry for hlx_address is extra, as no class in the default list registers that table.
const std::map<std::string, std::string> kTableAliases{
    {"hlx_domains", "D"},         {"hlx_domain_groups", "DG"},   {"hlx_domain_name_id", "DN"},
    {"hlx_domain_id", "DI"},      {"hlx_domain_mships", "DM"},   {"hlx_address", "I"},
    {"hlx_secured_object", "SC"}, {"hlx_accounts", "A"},         {"hlx_access_control", "AC"},
    {"hlx_user_accounts", "UA"},  {"hlx_user_access_control", "UAC"}, {"hlx_keyvalues", "KV"},
    {"hlx_sample", "S"},          {"hlx_sql_query", "SQ"},       {"hlx_sql_arg", "SQA"},
    {"hlx_sql_target", "SQT"},    {"hlx_query_groups", "SQG"},   {"hlx_snmp_query", "NQ"},
    {"hlx_snmp_groups", "NQG"},   {"hlx_capability", "CP"},      {"hlx_roles", "UR"},
};

// Keyed the other way round from the table aliases: the short alias leads to the readable name.
// Each of the 21 table aliases appears here, and "T" is the one entry with no table behind it.
const std::map<std::string, std::string> kClassAliases{
    {"T", "<Applies to current first-class object>"},
    {"D", "domain"},
    {"DG", "domain_group"},
    {"DN", "domain_name"},
    {"DI", "domain_id"},
    {"DM", "domain_memberships"},
    {"I", "ip_address"},
    {"SC", "secured_object"},
    {"A", "account"},
    {"AC", "access_control"},
    {"UA", "user_account"},
    {"UAC", "user_access_control"},
    {"KV", "keyvalue"},
    {"S", "sample"},
    {"SQ", "sql_query"},
    {"SQA", "sql_query_arguments"},
    {"SQT", "sql_query_target_classes"},
    {"SQG", "sql_query_group"},
    {"NQ", "snmp_query"},
    {"NQG", "snmp_query_group"},
    {"CP", "capability"},
    {"UR", "user_role"},
};

// These 14 names all occur among the values of the class aliases, but not the other way round:
// secured_object and domain_id, for example, have an alias and are not listed here. The order is
// part of the comparison.
const class_list_t kConsoleNames{"account",         "user_account", "domain",     "domain_group",
                                 "access_control",  "user_access_control", "keyvalue", "sample",
                                 "sql_query",       "sql_query_group", "snmp_query", "snmp_query_group",
                                 "capability",      "user_role"};

// The copy into a standard map makes the comparison independent of how CStringMap orders its
// entries, and a difference in upper or lower case counts as a difference.
std::map<std::string, std::string> pairsOf(const hlx::CStringMap& map) {
    return std::map<std::string, std::string>(map.begin(), map.end());
}

// Members are destroyed in reverse order, so the initializer goes first, then the context, and the
// host last. Keep the declarations in this order, since the controller that start() creates is
// built on the host's address.
class GenericInitializer : public ::testing::Test {
protected:
    GenericInitializer() { host.load(); }

    // Runs init on the persistence context with a controller of its own; the controller is the
    // test's until the initializer's meta factory takes it.
    CPrstDBSession* start(int32_t mode, const class_list_t& classNames, int32_t schemaVersion = 23) {
        auto* controller = new CPrstController(&host);
        // The controller has to be in the context before init runs, because that is where the
        // initializer gets it: a successful start ends with both reporting the same one.
        objects.setController(controller);
        try {
            return initializer->init(&objects, mode, 0, schemaVersion, true, classNames);
        } catch (...) {
            // Decides who frees the controller after a failure. If init failed before a meta
            // factory existed, or the meta factory holds the controller of an earlier start, the
            // new one was never taken and is deleted here. If the meta factory already holds it,
            // as after an unknown class name, deleting it here would free it twice.
            if (!initializer->metaFactory().valid() || initializer->metaFactory()->controller() != controller)
                delete controller;
            throw;
        }
    }
    CIFacadeRecorder& recorder() { return *host.recorder(); }
    // Runs the registration step alone, without building proxies or looking up classes. The tests
    // that use it call start() first, and the registrations then carry that session.
    CPrstGenericInitializer::registrations_t registrationsOf(const class_list_t& classNames) {
        CPrstGenericInitializer::registrations_t registrations;
        initializer->_registerTables(classNames, registrations);
        return registrations;
    }

    CPrstTestHost host;
    CPrstContext objects{nullptr};
    std::unique_ptr<CPrstGenericInitializer> initializer = std::make_unique<CPrstGenericInitializer>();
};

} // namespace

TEST_F(GenericInitializer, EachClassRegistersItsTablesInOrderWithTheirColumnsTokensSessionAndFolder) {
    CPrstDBSession* session = start(1, {});
    // The count is taken after the start, so the comparison at the end shows that registering the
    // tables writes nothing to the log.
    const size_t lines = host.log.lines().size();
    for (const auto& [key, tables] : expectedSchema()) {
        SCOPED_TRACE(key);
        // Each key is registered alone, so a table shared by two classes must turn up for both.
        const CPrstGenericInitializer::registrations_t registrations = registrationsOf({key});
        // This has to stop the test when it fails, since the loop below indexes the registrations
        // by the number of expected tables.
        ASSERT_EQ(registrations.size(), tables.size());
        for (size_t i = 0; i < tables.size(); ++i) {
            SCOPED_TRACE(tables[i].name);
            const CPrstProxyArgs& registration = registrations[i];
            EXPECT_EQ(registration.tableName(), tables[i].name);
            EXPECT_EQ(registration.session(), session);
            EXPECT_EQ(registration.databasePath(), host.databasePath());
            // Together with the lookups below this rules out extra columns: the number is equal
            // and each expected name is found. For a table without columns it is the only check on
            // them.
            EXPECT_EQ(registration.columns().size(), tables[i].columns.size());
            const CDBTypeStringMap& reported = session->facade()->columnDefinitions(tables[i].name);
            for (const auto& [column, token] : tables[i].columns) {
                // A missing column yields the empty default and fails against the token, with the
                // column name in the message.
                EXPECT_EQ(registration.columns().get(column, std::string()), token) << column;
                EXPECT_EQ(reported.get(column, std::string()), token) << column;
            }
        }
    }
    EXPECT_EQ(host.log.lines().size(), lines);
}

TEST_F(GenericInitializer, TheDefaultListAndTheNamesThatRegisterNothingOrTwice) {
    start(1, {});
    class_list_t defaults;
    CPrstGenericInitializer::_defaultClassNames(defaults);
    EXPECT_EQ(defaults, kDefaultClasses);
    const CPrstGenericInitializer::registrations_t all = registrationsOf(defaults);
    std::set<std::string> distinct;
    for (const CPrstProxyArgs& registration : all)
        distinct.insert(registration.tableName());
    // Registration does not merge tables. The three link tables shared by a class and its group
    // come twice, so 30 registrations name 27 tables.
    EXPECT_EQ(all.size(), 30u);
    EXPECT_EQ(distinct.size(), 27u);
    // Column names ignore case.
    EXPECT_EQ(registrationsOf({"CPrstKeyValue"}).at(0).columns().get("kkey", std::string()), S);
    EXPECT_EQ(registrationsOf({"CPrstKeyValue"}).at(0).columns().get("KKEY", std::string()), S);

    const size_t lines = host.log.lines().size();
    // Class names must match exactly, unlike column names: other case or a trailing blank is
    // enough to miss. An unknown name is passed over here without an exception or a log line; only
    // a start that goes on to look up the classes fails on it.
    for (const std::string name : {"cprstrole", "CPRSTROLE", "CPrstNoSuchClass", "CPrstIPAddress", "", "CPrstRole "})
        EXPECT_TRUE(registrationsOf({name}).empty()) << name;
    EXPECT_EQ(host.log.lines().size(), lines);

    strings tables;
    // A class named twice registers its tables twice, and the unknown name in between does not
    // stop the names after it.
    for (const CPrstProxyArgs& registration : registrationsOf({"CPrstRole", "CPrstNoSuchClass", "CPrstRole"}))
        tables.push_back(registration.tableName());
    EXPECT_EQ(tables, (strings{"hlx_roles", "hlx_role_links", "hlx_roles", "hlx_role_links"}));
}

TEST_F(GenericInitializer, TheAliasesGoToTheBackEndAndTheSessionWithTheConsoleNames) {
    hlx::CStringMap tableAliases;
    CPrstGenericInitializer::_tableAliases(tableAliases);
    EXPECT_EQ(pairsOf(tableAliases), kTableAliases);
    hlx::CStringMap classAliases;
    CPrstGenericInitializer::_classAliases(classAliases);
    EXPECT_EQ(pairsOf(classAliases), kClassAliases);
    // Alias keys do respect case, in contrast to the column names of a registration.
    EXPECT_TRUE(classAliases.exists("CP"));
    EXPECT_FALSE(classAliases.exists("cp"));
    EXPECT_FALSE(tableAliases.exists("HLX_DOMAINS"));
    class_list_t names;
    CPrstGenericInitializer::_consoleClassNames(names);
    EXPECT_EQ(names, kConsoleNames);

    // Clears the calls recorded so far, so that the count below belongs to this start alone.
    recorder().reset();
    CPrstDBSession* session = start(1, {});
    EXPECT_EQ(recorder().calls("setTableAliases"), 1);
    // The recorder keeps the alias map as text, which is parsed back into a map before the
    // comparison.
    EXPECT_EQ(pairsOf(hlx::CStringMap(recorder().lastArguments("setTableAliases").at(0))), kTableAliases);
    EXPECT_EQ(pairsOf(session->aliases()), kClassAliases);
    EXPECT_EQ(session->objectNames(), kConsoleNames);
    // The same 14 names as above, but here sorted and joined with a comma and a blank, while
    // objectNames() keeps the given order.
    EXPECT_EQ(session->prototypeList(),
              "access_control, account, capability, domain, domain_group, keyvalue, sample, snmp_query, "
              "snmp_query_group, sql_query, sql_query_group, user_access_control, user_account, user_role");
}

// Among the modes tried in these tests, 2 is the one that goes with class names; the others are
// accepted only with an empty list. So 2 with no names fails, and so does 1 with "CPrstRole".
TEST_F(GenericInitializer, AModeThatDisagreesWithTheListFailsBeforeAnySessionExists) {
    const std::pair<int32_t, class_list_t> cases[] = {{0, {"CPrstRole"}}, {2, {}}, {1, {"CPrstRole"}}, {-1, {"x"}}};
    for (const auto& [mode, names] : cases) {
        SCOPED_TRACE(mode);
        // A fresh initializer for each case, so that the null checks below speak about this
        // attempt and not an earlier one.
        initializer = std::make_unique<CPrstGenericInitializer>();
        recorder().reset();
        expectRaised(hlx::test::caught<hlx::CException>([&] { start(mode, names); }),
                     "Cannot execute persistent object initializer.", "Internal error.", "CPrstGenericInitializer::init",
                     "prst_generic");
        EXPECT_EQ(initializer->session(), nullptr);
        EXPECT_EQ(initializer->controller(), nullptr);
        EXPECT_FALSE(initializer->metaFactory().valid());
        // The context is shared by all the cases, so this also shows that none of the failed
        // attempts left a session in it.
        EXPECT_EQ(objects.session(), nullptr);
        // The check on mode and list comes before any contact with the back end, so no facade was
        // requested.
        EXPECT_EQ(recorder().calls("createFacade"), 0);
    }
    // Once only.
    initializer = std::make_unique<CPrstGenericInitializer>();
    // After this start the same arguments fail, although they were valid the first time. The meta
    // factory still holds the first controller, so start() deletes the second one itself.
    CPrstDBSession* session = start(1, {});
    expectRaised(hlx::test::caught<hlx::CException>([&] { start(1, {}); }),
                 "Cannot execute persistent object initializer.", "Internal error.", "CPrstGenericInitializer::init",
                 "prst_generic");
    // The refused call leaves the session of the first start in place.
    EXPECT_EQ(initializer->session(), session);
}

TEST_F(GenericInitializer, AModeWithoutClassesOpensTheSessionWithNamesButNoProxyOrClass) {
    // With an empty list the modes 5 and -1 behave just like 1. The value -1 appears among the
    // failing cases above only because a class name came with it.
    for (const int32_t mode : {1, 5, -1}) {
        SCOPED_TRACE(mode);
        initializer = std::make_unique<CPrstGenericInitializer>();
        recorder().reset();
        CPrstDBSession* session = start(mode, {});
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session, initializer->session());
        EXPECT_EQ(session, objects.session());
        // The casts here and below check the concrete types that the generic layer puts behind the
        // base class pointers.
        auto* generic = dynamic_cast<CPrstGenericDBSession*>(session);
        ASSERT_NE(generic, nullptr);
        EXPECT_EQ(generic->context(), &objects);
        EXPECT_TRUE(session->isOpen());
        // The third argument of the recorded open call is the schema version as text; start()
        // passes 23 unless told otherwise.
        EXPECT_EQ(recorder().lastArguments("open").at(2), "23");
        EXPECT_EQ(session->objectNames(), kConsoleNames);
        EXPECT_EQ(pairsOf(session->aliases()), kClassAliases);
        // Names and aliases come from fixed lists and are set in any case, whereas proxies need
        // class names to register tables for.
        EXPECT_EQ(session->proxyCount(), 0u);
        CPrstAbstractFactory* factory = session->abstractFactory();
        ASSERT_NE(dynamic_cast<CGenericAbstractFactory*>(factory), nullptr);
        EXPECT_EQ(initializer->metaFactory()->currentAbstractFactory(), factory);
        EXPECT_NE(dynamic_cast<CPrstGenericObjectAbstractFactoryBase*>(factory->objectFactory()), nullptr);
        EXPECT_TRUE(factory->objectFactory()->prototypes().empty());
        EXPECT_EQ(initializer->controller(), objects.controller());
        // Controller and meta factory refer to each other: start() relies on the opposite
        // direction to tell whether the controller was taken.
        EXPECT_EQ(initializer->controller()->metaFactory(), initializer->metaFactory().get());
    }
}

// Proxies for all the registered tables are built before the first class is looked up. The unknown
// name therefore fails late, although it stands first in both lists, and the proxies of the names
// after it already exist.
TEST_F(GenericInitializer, AClassNoFactoryKnowsFailsOnceTheProxiesAreBuilt) {
    struct Case {
        class_list_t names;
        size_t proxies;
    };
    class_list_t full{"CPrstNoSuchClass"};
    full.insert(full.end(), kDefaultClasses.begin(), kDefaultClasses.end());
    // The first list gives the two tables of CPrstRole. The full one gives 27 and not 30, because
    // a table registered twice gets a single proxy.
    const Case cases[] = {{{"CPrstNoSuchClass", "CPrstRole"}, 2}, {full, 27}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proxies);
        initializer = std::make_unique<CPrstGenericInitializer>();
        expectRaised(prstFailure<14>([&] { start(2, c.names); }), "Cannot find persistent object of type 'CPrstNoSuchClass'.",
                     "No such persistent object.", "CPrstGenericObjectAbstractFactoryBase::_callFunc", "prst_generic");
        // Unlike a mode that disagrees with the list, this failure leaves the session in the
        // initializer, where its proxies can still be inspected.
        ASSERT_NE(initializer->session(), nullptr);
        EXPECT_EQ(initializer->session()->proxyCount(), c.proxies);
        EXPECT_TRUE(initializer->session()->hasProxy("hlx_roles"));
        EXPECT_TRUE(initializer->session()->hasProxy("hlx_role_links"));
        // An alias alone creates no proxy: hlx_address has one, but no name in either list
        // registers the table.
        EXPECT_FALSE(initializer->session()->hasProxy("hlx_address"));
    }
    // Tables registered without any columns get a proxy too. The initializer still holds the
    // session of the last case here, the one with the full list.
    for (const char* empty : {"hlx_domain_mships", "hlx_secured_object", "hlx_sql_target_links"})
        EXPECT_TRUE(initializer->session()->hasProxy(empty)) << empty;
    // Nothing of the failed start is left behind (LeakSanitizer).
    initializer.reset();
}
