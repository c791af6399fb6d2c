/*
 * Checks how a capability, which grants rights on a target class to a role, is set from text,
 * written, stored and looked up. The text setter works through its keys in a fixed order and
 * throws at the first one that is missing or wrong, so keys handled earlier keep their new values.
 * Committed capabilities are read back in another session or found through the lookups by role and
 * by role and target.
 */
#include "oodb_persistence/CPrstException.h"
#include "tftp_database/tests/role_sessions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace role_test;

namespace {

// Adds the list of class names that a refusal quotes, so the expected text follows the session
// instead of a copy kept here.
class CapabilityRecords : public RoleSessions {
protected:
    // The session's object names as the refusals list them.
    std::string knownClasses() { return db->session->prototypeList(); }
};

TEST_F(CapabilityRecords, TheTextSetterStoresTargetRightsAndRoleAndRefusesOtherTargets) {
    struct Case {
        std::string text;
        std::string target;
        int32_t rights;
        int32_t role;
    };
    // The rights add up as bits: read is 1 and write is 2, so read,write gives 3, while w,c gives
    // 2 + 8 = 10. No rights give 0. The target may be a class of the session, * or empty, and a
    // role_id of -1 is accepted too.
    const std::vector<Case> accepted{
        {"target_class=*\nrights=read\nrole_id=5", "*", 1, 5},
        {"target_class=\nrights=read,write\nrole_id=7", "", 3, 7},
        {"target_class=policy\nrights=\nrole_id=-1", "policy", 0, -1},
        {"target_class=domain\nrights=w,c\nrole_id=1616\ndescription=d", "domain", 10, 1616},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<CPrstCapability> capability = newCapability(*db);
        capability->fromString(c.text);
        EXPECT_EQ(capability->targetClass(), c.target);
        EXPECT_EQ(capability->rights().mask(), c.rights);
        EXPECT_EQ(capability->roleID().id(), c.role);
        capability->commit(2, 6);
        const int32_t pk = keyOf(*capability);
        EXPECT_EQ(rows("SELECT TARGET_CLASS, RIGHTS, ROLE_ID FROM hlx_capability WHERE PK = " + std::to_string(pk)),
                  (rows_t{{c.target, std::to_string(c.rights), std::to_string(c.role)}}));
        std::unique_ptr<CPrstCapability> read = readCapability(another(), pk);
        EXPECT_EQ(read->string(), capability->string());
    }
    EXPECT_EQ(valueOf(newCapability(*db)->string(), "rights"), "none");

    // Makes sure the list holds a real class name; with an empty list the expected refusal below
    // would still match.
    ASSERT_NE(knownClasses().find("policy"), std::string::npos);
    // The comparison is exact: two stars are not the wildcard, and Domain differs from domain by
    // its case.
    for (const std::string target : {"**", "Domain", "user role"}) {
        SCOPED_TRACE(target);
        std::unique_ptr<CPrstCapability> capability = newCapability(*db);
        const hlx::CException e =
            failureOf([&] { capability->fromString("target_class=" + target + "\nrights=read\nrole_id=5"); });
        expectFailure(e, "Failed to set a rights record from text.",
                      "Target classes must be a set of '" + knownClasses() + "', '*' or ''.", "CPrstCapability::string",
                      "prst_generic");
        // The check above looks at the texts, this one at the exact exception type.
        EXPECT_THROW(capability->fromString("target_class=" + target + "\nrights=read\nrole_id=5"),
                     CPrstException<15>);
        EXPECT_EQ(capability->targetClass(), "");
    }
}

// The description comes first, then target_class, rights and role_id, as the three failures on one
// object show.
TEST_F(CapabilityRecords, AMissingKeyFailsAfterTheKeysBeforeItWereSet) {
    std::unique_ptr<CPrstCapability> capability = newCapability(*db);
    expectFailure(failureOf([&] { capability->fromString("description=d\nrights=read\nrole_id=5"); }),
                  "Failed to set a rights record from text.", "Missing 'target_class' key.", "CPrstCapability::string",
                  "prst_generic");
    EXPECT_EQ(capability->description(), "d");

    // The missing rights stop the setter before role_id, so the role stays at -1 although the text
    // gives 5.
    expectFailure(failureOf([&] { capability->fromString("target_class=policy\nrole_id=5"); }),
                  "Failed to set rights record from text.", "Missing 'rights' key.", "CPrstCapability::string",
                  "prst_generic");
    EXPECT_EQ(capability->targetClass(), "policy");
    EXPECT_EQ(capability->roleID().id(), -1);

    // Target, rights and domains are in place when the missing role_id is noticed, and the -1 from
    // before remains.
    expectFailure(failureOf([&] { capability->fromString("target_class=*\nrights=write\ndomains=Observers"); }),
                  "Failed to set role_id record from text.", "Missing 'role_id' key.", "CPrstCapability::string",
                  "prst_generic");
    EXPECT_EQ(capability->targetClass(), "*");
    EXPECT_EQ(capability->rights().mask(), 2);
    EXPECT_EQ(valueOf(capability->string(), "domains"), "Administrators,Observers");
    EXPECT_EQ(capability->roleID().id(), -1);
}

TEST_F(CapabilityRecords, TheTextFormListsItsKeysInOrderAndTheTargetClassSortsByItsColumn) {
    // Before post-construction a record has no id.
    CPrstCapability fresh(db->context(), false);
    const std::string text = fresh.string();
    EXPECT_EQ(keysOf(text), (std::vector<std::string>{"description", "domains", "mod_time", "oid", "rights", "role_id",
                                                      "target_class"}));
    EXPECT_EQ(valueOf(text, "oid"), "-1");
    EXPECT_EQ(valueOf(text, "rights"), "none");
    EXPECT_EQ(valueOf(text, "role_id"), "-1");
    EXPECT_EQ(valueOf(text, "target_class"), "");
    EXPECT_EQ(valueOf(text, "description"), "");

    // The lower-case key is mapped to its column. Other spellings and keys are passed on unchanged
    // behind the T. prefix.
    EXPECT_EQ(fresh.columnRef("target_class"), "T.TARGET_CLASS");
    EXPECT_EQ(fresh.columnRef("Target_class"), "T.Target_class");
    EXPECT_EQ(fresh.columnRef("mod_time"), "T.mod_time");
}

TEST_F(CapabilityRecords, TheLookupsFindTheCapabilitiesOfARoleAndOfARoleAndTarget) {
    for (const std::string text : {"target_class=policy\nrights=read\nrole_id=1616",
                                   "target_class=domain\nrights=read\nrole_id=1616",
                                   "target_class=policy\nrights=write\nrole_id=1632"}) {
        std::unique_ptr<CPrstCapability> capability = newCapability(*db);
        capability->fromString(text);
        capability->commit(2, 6);
    }
    CPrstCapability& sample = db->sample<CPrstCapability>("CPrstCapability");
    {
        // The inner block ends the first result before the second lookup starts.
        const CPrstLookupResult<CPrstCapability> found(sample._selectByRole(CDomainID(1616), 6, 50));
        ASSERT_EQ(found.size(), 2u);
    }
    const CPrstLookupResult<CPrstCapability> found(sample._selectByRoleClass("policy", CDomainID(1632), 6, 50));
    ASSERT_EQ(found.size(), 1u);
    // Both roles have a capability for policy. Rights of 2, write, show that the one of role 1632
    // was found, since that of 1616 has read, which is 1.
    EXPECT_EQ(found.first().rights().mask(), 2);
}

} // namespace
