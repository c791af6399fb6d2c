#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/testing/CPrstTestHost.h"
#include "prst_generic/CPrstCapability.h"
#include "prst_generic/CPrstDeviceAccessControl.h"
#include "prst_generic/CPrstDeviceAccount.h"
#include "prst_generic/CPrstDomain.h"
#include "prst_generic/CPrstDomainGroup.h"
#include "rconsole_database/CConsoleCondition.h"
#include "rconsole_database/CConsoleSort.h"
#include "rconsole_database/CRecordColumns.h"
#include "rconsole_database/tests/condition_tests.h"
#include "tftp_database/CPrstTFTPInitializer.h"
#include "tftp_database/CPrstTFTPPolicy.h"
#include "tftp_server/CTFTPConfigNames.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace condition_test;

namespace {

using strings = std::vector<std::string>;

// kestreld's configuration names on the persistence harness.
class RecordTypesHost : public prst_test::CPrstTestHost {
public:
    hlx::CConfigNames* configNames() override { return &names; }

    CTFTPConfigNames names;
};

// A console session's persistence stack with the default classes, as the connector opens it.
class RecordTypes : public ::testing::Test {
protected:
    void SetUp() override {
        host.load();
        session = initializer.init(&host, 0, 1, {});
        ASSERT_NE(session, nullptr);
    }
    void TearDown() override { initializer.close(); }

    template <class Y>
    CPrstPrototypeFinder<Y> finder() {
        return CPrstPrototypeFinder<Y>(session->abstractFactory());
    }
    template <class Y>
    CRecordColumns columnsOf(const std::string& objectName) {
        Y* prototype = finder<Y>().prototype();
        EXPECT_NE(prototype, nullptr) << objectName;
        return CRecordColumns::of(*prototype, objectName);
    }

    RecordTypesHost host;
    CPrstTFTPInitializer initializer;
    CPrstDBSession* session = nullptr;
};

} // namespace

TEST_F(RecordTypes, TheColumnsAreThoseTheTablesRegisterWithTheKey) {
    struct Case {
        CRecordColumns columns;
        strings expected;
        bool secured;
    };
    const Case cases[] = {
        {columnsOf<CPrstTFTPPolicy>("policy"),
         {"DATA", "DESCRIPTION", "ENABLED", "MOD_TIME", "NAME", "OID", "PK"},
         true},
        {columnsOf<CPrstDomain>("domain"),
         {"DESCRIPTION", "DOMAIN_TYPE", "MDATA", "MOD_TIME", "NAME", "OID", "PK", "PRIORITY"},
         true},
        {columnsOf<CPrstDomainGroup>("domain_group"), {"DESCRIPTION", "MOD_TIME", "NAME", "OID", "PK"}, true},
        {columnsOf<CPrstDeviceAccount>("account"),
         {"ACLASS", "DESCRIPTION", "ENABLED", "MOD_TIME", "NAME", "OID", "PK", "RECONFIG_TIME", "REPROV_TIME",
          "SUBSCRIBER_ID", "SUBSCRIPTION_ID"},
         true},
        {columnsOf<CPrstDeviceAccessControl>("access_control"),
         {"ACCESS_ID", "DOMAIN_ID", "MOD_TIME", "OID", "PK"},
         false},
        {columnsOf<CPrstCapability>("capability"),
         {"DESCRIPTION", "MOD_TIME", "OID", "PK", "RIGHTS", "ROLE_ID", "TARGET_CLASS"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns.objectName());
        EXPECT_EQ(c.columns.columns(), c.expected);
        EXPECT_EQ(c.columns.secured(), c.secured);
        EXPECT_EQ(c.columns.column("name"), c.columns.column("NAME"));
        EXPECT_EQ(c.columns.column("pass"), "");
        if (c.secured)
            EXPECT_EQ(CConsoleCondition::compile("di.domain_id IN (1)", c.columns, kLocation), "DI.DOMAIN_ID IN (1)");
        else
            expectRefused([&] { CConsoleCondition::compile("di.domain_id IN (1)", c.columns, kLocation); },
                          "Unknown column 'di.domain_id' for records of type access_control.");
    }
}

TEST_F(RecordTypes, ThePolicyConditionOfTheIssueCompilesAgainstItsRegisteredColumns) {
    const CRecordColumns columns = columnsOf<CPrstTFTPPolicy>("policy");
    EXPECT_EQ(CConsoleCondition::compile("name like 'p%' and not (enabled = 0)", columns, kLocation),
              "T.NAME LIKE 'p%' AND NOT (T.ENABLED = 0)");
    expectRefused(
        [&] {
            CConsoleCondition::compile("DI.DOMAIN_ID = 1", columnsOf<CPrstDeviceAccessControl>("access_control"),
                                       kLocation);
        },
        "Unknown column 'DI.DOMAIN_ID' for records of type access_control.");
}

TEST_F(RecordTypes, SortPropertiesBecomeTheColumnsThatEachClassGives) {
    struct Case {
        std::string type;
        std::string properties;
        std::string columns;
    };
    const Case cases[] = {
        {"policy", "name,mod_time", "T.name,T.mod_time"},
        {"domain", "name,mod_time", "T.name,T.mod_time"},
        {"domain_group", "name,mod_time", "T.name,T.mod_time"},
        {"account", "name,mod_time", "T.name,T.mod_time"},
        {"access_control", "name,mod_time", "T.name,T.mod_time"},
        {"capability", "name,mod_time", "T.name,T.mod_time"},
        {"domain", "groups,type,name", "DG.NAME,T.domain_type,T.name"},
        {"domain", "Groups", "T.Groups"},
        {"account", "class", "T.ACLASS"},
        {"capability", "target_class", "T.TARGET_CLASS"},
        {"policy", "class", "T.class"},
        {"policy", "", ""},
        {"policy", "name,,oid", "T.name,T.,T.oid"},
        {"policy", "name,", "T.name"},
        {"policy", "name, oid", "T.name,T. oid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + ": " + c.properties);
        std::string columns;
        if (c.type == "policy")
            columns = CConsoleSort::sortColumns(finder<CPrstTFTPPolicy>(), c.properties);
        else if (c.type == "domain")
            columns = CConsoleSort::sortColumns(finder<CPrstDomain>(), c.properties);
        else if (c.type == "domain_group")
            columns = CConsoleSort::sortColumns(finder<CPrstDomainGroup>(), c.properties);
        else if (c.type == "account")
            columns = CConsoleSort::sortColumns(finder<CPrstDeviceAccount>(), c.properties);
        else if (c.type == "access_control")
            columns = CConsoleSort::sortColumns(finder<CPrstDeviceAccessControl>(), c.properties);
        else
            columns = CConsoleSort::sortColumns(finder<CPrstCapability>(), c.properties);
        EXPECT_EQ(columns, c.columns);
    }
}

TEST_F(RecordTypes, ASortPropertyIsAColumnOrANameOfTheClass) {
    const CRecordColumns policy = columnsOf<CPrstTFTPPolicy>("policy");
    const CRecordColumns domain = columnsOf<CPrstDomain>("domain");
    const CRecordColumns account = columnsOf<CPrstDeviceAccount>("account");
    const CRecordColumns capability = columnsOf<CPrstCapability>("capability");
    EXPECT_NO_THROW(CConsoleSort::checkSortProperties(finder<CPrstTFTPPolicy>(), "", policy, kLocation));
    EXPECT_NO_THROW(
        CConsoleSort::checkSortProperties(finder<CPrstTFTPPolicy>(), "name,MOD_TIME,pk,", policy, kLocation));
    EXPECT_NO_THROW(
        CConsoleSort::checkSortProperties(finder<CPrstDomain>(), "groups,type,priority", domain, kLocation));
    EXPECT_NO_THROW(
        CConsoleSort::checkSortProperties(finder<CPrstDeviceAccount>(), "class,aclass", account, kLocation));
    EXPECT_NO_THROW(
        CConsoleSort::checkSortProperties(finder<CPrstCapability>(), "target_class", capability, kLocation));

    struct Case {
        std::string properties;
        std::string refused;
    };
    const Case policyCases[] = {
        {"name;x", "name;x"},
        {"name,(SELECT 1)", "(SELECT 1)"},
        {"class", "class"},
        {"groups", "groups"},
        {"name,,oid", ""},
        {"name, oid", " oid"},
        {"T.name", "T.name"},
        {"DI.DOMAIN_ID", "DI.DOMAIN_ID"},
        {std::string("name\0x", 6), std::string("name\\x00x")},
        {"pass", "pass"},
    };
    for (const Case& c : policyCases) {
        SCOPED_TRACE(c.properties);
        expectRefused(
            [&] { CConsoleSort::checkSortProperties(finder<CPrstTFTPPolicy>(), c.properties, policy, kLocation); },
            "Unknown sort property '" + c.refused + "' for records of type policy.");
    }
    // The class's own names are compared whole and in their letter case.
    expectRefused([&] { CConsoleSort::checkSortProperties(finder<CPrstDomain>(), "Groups", domain, kLocation); },
                  "Unknown sort property 'Groups' for records of type domain.");
    expectRefused(
        [&] { CConsoleSort::checkSortProperties(finder<CPrstCapability>(), "target", capability, kLocation); },
        "Unknown sort property 'target' for records of type capability.");
}
