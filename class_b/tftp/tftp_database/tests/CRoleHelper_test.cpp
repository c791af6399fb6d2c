#include "security/CAccessRights.h"
#include "security/CTableRights.h"
#include "security/CTableRightsEntry.h"
#include "standard/CNumberConversion.h"
#include "tftp_database/tests/role_sessions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace role_test;

namespace {

class RoleHelper : public RoleSessions {
protected:
    // The entry that the helper reads from the text, as the helper writes it.
    std::string entryOf(const std::string& text) {
        CTableRightsEntry entry;
        CRoleHelper(db->context())._tableRights(text, entry);
        return entry.string();
    }
};

TEST_F(RoleHelper, ACapabilitiesTextBecomesTableRightsWithReadOnDomainsAndIsWrittenBack) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"domain:read", "domain:read"},
        {"*:read", "*:read"},
        {"", "domain:read"},
        {"policy:read/policy:write", "domain:read/policy:read,write"},
        {"account", "account:none/domain:read"},
        {"account:", "account:none/domain:read"},
        {"/policy:read//", "domain:read/policy:read"},
        {"*:write/domain:none", "*:write/domain:read"},
        {"capability:bogus,create", "capability:create/domain:read"},
    };
    for (const auto& [text, written] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(entryOf(text), written);
        EXPECT_EQ(entryOf(written), written);
    }
    CTableRightsEntry empty;
    EXPECT_EQ(CRoleHelper(db->context())._tableRightsToString(empty), "");
}

// The read on domains that every role gets is judged as the rights checks judge it: a "domain" line
// of its own narrows "*", so an added line starts from what "*" gave on domains.
TEST_F(RoleHelper, EveryRoleReadsDomainsAsTheRightsChecksReadThem) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"*:write", "*:write/domain:read,write"},
        {"*:read/domain:write", "*:read/domain:read,write"},
        {"domain:write/*:read", "*:read/domain:read,write"},
        {"*:read,create/domain:none", "*:read,create/domain:read"},
        {"*:write,execute/policy:read", "*:write,execute/domain:read,write,execute/policy:read"},
        {"*:read", "*:read"},
        {"*:read,write,create", "*:read,write,create"},
        {"*:write/domain:read", "*:write/domain:read"},
        {"*:none/domain:read,create", "*:none/domain:read,create"},
    };
    for (const auto& [text, written] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(entryOf(text), written);
        EXPECT_EQ(entryOf(written), written);
        CTableRightsEntry entry;
        CRoleHelper(db->context())._tableRights(text, entry);
        EXPECT_TRUE(entry.grants("domain", CAccessRights::read));
    }
}

TEST_F(RoleHelper, AnUnknownTableIsRefusedWithTheKnownNamesAndTheItemsBeforeItStay) {
    const CRoleHelper helper(db->context());
    EXPECT_TRUE(helper._isKnownTable("*"));
    EXPECT_TRUE(helper._isKnownTable("policy"));
    EXPECT_FALSE(helper._isKnownTable("Policy"));
    EXPECT_FALSE(helper._isKnownTable(""));
    for (const std::string table : {" domain", "Domain", "nothing", "**"}) {
        SCOPED_TRACE(table);
        CTableRightsEntry entry;
        expectFailure(failureOf([&] { helper._tableRights("policy:read/" + table + ":read/account:read", entry); }),
                      "Table '" + table + "' does not exist.",
                      "Available tables are: " + db->session->prototypeList(), "CPrstAccountHelper::_tableRights",
                      "prst_generic");
        EXPECT_EQ(entry.string(), "policy:read");
    }
}

TEST_F(RoleHelper, NewCapabilitiesNameTheHelpersRoleAndAreNotWritten) {
    CRoleHelper helper(db->context());
    CTableRightsEntry entry;
    helper._tableRights("policy:read,write/*:execute", entry);
    CRoleHelper::capabilities_t made;
    helper._createCapabilities(entry, made);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made.at("*")->roleID().id(), -1);
    helper.setRoleID(CDomainID(1616));
    CRoleHelper::capabilities_t more;
    helper._createCapabilities(entry, more);
    EXPECT_EQ(more.at("policy")->targetClass(), "policy");
    EXPECT_EQ(more.at("policy")->rights().mask(), 3);
    EXPECT_EQ(more.at("policy")->roleID().id(), 1616);
    // The added domain line starts from the execute that "*" gave on domains.
    EXPECT_EQ(more.at("domain")->rights().mask(), 5);
    EXPECT_EQ(count("hlx_capability"), 0);
    // A table already in the map keeps its capability.
    CPrstCapability* first = more.at("*").get();
    helper._createCapabilities(entry, more);
    EXPECT_EQ(more.at("*").get(), first);
}

TEST_F(RoleHelper, DomainsAreWrittenAndReadAsNamesOrAsNumbersInANumericSession) {
    std::unique_ptr<CPrstDomain> lab = storedDomain(*db, "name=Lab");
    std::unique_ptr<CPrstDomain> twelve = storedDomain(*db, "name=12");
    const int32_t labID = lab->domainID().id();
    const int32_t twelveID = twelve->domainID().id();
    const CRoleHelper helper(db->context());

    EXPECT_EQ(helper._translateToString(CDomainID(labID)), "Lab");
    EXPECT_EQ(helper._translateToString(CDomainID(99999)), "99999");
    EXPECT_EQ(helper._translateFromString("Lab").id(), labID);
    // A name first, then a plain number.
    EXPECT_EQ(helper._translateFromString("12").id(), twelveID);
    EXPECT_EQ(helper._translateFromString("4711").id(), 4711);
    for (const std::string text : {"+4711", "-5", "nothing", "lab", " Lab", ""}) {
        SCOPED_TRACE(text);
        expectFailure(failureOf([&] { helper._translateFromString(text); }),
                      "Cannot translate domain '" + text + "' to an OID.", "Domain doesn't exist.",
                      "CPrstAccountHelper::_translateFromString", "prst_generic");
    }

    CRoleHelper::domain_list_t ids;
    helper._translateListFromString(" Lab , 4711,Observers ", ids);
    EXPECT_EQ(ids, (CRoleHelper::domain_list_t{CDomainID(labID), CDomainID(4711), CDomainID::observers()}));
    EXPECT_EQ(helper._translateListToString(ids), "Lab,4711,Observers");
    CRoleHelper::domain_list_t partial;
    expectFailure(failureOf([&] { helper._translateListFromString("Lab,,Observers", partial); }),
                  "Cannot translate domain '' to an OID.", "Domain doesn't exist.",
                  "CPrstAccountHelper::_translateFromString", "prst_generic");
    EXPECT_EQ(partial, (CRoleHelper::domain_list_t{CDomainID(labID)}));
    EXPECT_EQ(helper._translateListToString(CRoleHelper::domain_list_t()), "");

    CTableRights rights;
    rights.grant(CDomainID(labID), "policy", CAccessRights(CAccessRights::read));
    rights.grant(CDomainID(4711), "*", CAccessRights(CAccessRights::all));
    EXPECT_EQ(helper._allTableRightsToString(rights), "Lab::policy:read//4711::*:read,write,execute,create");

    db->context()->setNumeric(1);
    EXPECT_EQ(helper._translateToString(CDomainID(labID)), std::to_string(labID));
    EXPECT_EQ(helper._translateFromString("12").id(), 12);
    EXPECT_EQ(helper._translateFromString("-5").id(), -5);
    EXPECT_THROW(helper._translateFromString("Lab"), hlx::CNumberConversionException);
    db->context()->setNumeric(0);
}

} // namespace
