/*
 * Exercises a set of domain memberships, the proxy that gives access to it, and a secured object
 * that works out its rights from both the set and an access token. The set holds one type per
 * domain number and starts with a protected entry for domain 0. An object's effective rights on a
 * table combine what the token grants in the domains the object belongs to. When a writable proxy
 * is released, an object set to derived rights stores them anew, so the scope of each proxy
 * decides when a test sees the change.
 */
#include "access_rights_test_support.h"
#include "security/CASecuredObjectImpl.h"
#include "security/CDomainMemberships.h"
#include "security/CDomainMembershipsProxy.h"
#include "standard/CNumberConversion.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using hlx::CException;
using hlx::test::caught;

namespace {
// Clearing with true drops the protected entry too, so the set holds just the given pairs. The
// return may copy the set, and a copy leaves out domain 0, so don't count on a 0 entry passed
// here.
CDomainMemberships membershipsOf(const std::vector<std::pair<int32_t, int32_t>>& domains) {
    CDomainMemberships set;
    set.clear(true);
    for (const auto& [id, type] : domains)
        set.add(id, type);
    return set;
}

// A secured object as the persistent record keeps one: its own memberships and one proxy whose owner it is.
class CSecuredRecord : public CASecuredObjectImpl {
public:
    CSecuredRecord() : m_proxy(this) {}

    bool fromString(const std::string&) override { return false; }
    std::string string() const override { return ""; }
    // Constness picks the proxy: a const object hands out a read-only one, a non-const object a
    // writable one. Only the release of a writable one updates the stored rights.
    CDomainMembershipsProxy domainMemberships() const override { return _proxy(false); }
    CDomainMembershipsProxy domainMemberships() override { return _proxy(true); }
    void domainMemberships(const CDomainMemberships& memberships) override { m_memberships = memberships; }
    const CDomainMemberships& membershipSet() const override { return m_memberships; }
    CDomainMemberships& membershipSet() override { return m_memberships; }

private:
    // The flag is set on a copy, so the member proxy itself is never made writable.
    CDomainMembershipsProxy _proxy(bool writable) const {
        CDomainMembershipsProxy proxy(m_proxy);
        proxy.setWritable(writable);
        return proxy;
    }

    CDomainMemberships m_memberships;
    CDomainMembershipsProxy m_proxy;
};

// Read on "*" in domain 3, write on t in domain 4, besides the inherent read in domain 1.
CUserAccessToken readerWriter() {
    CUserAccessToken token;
    token.grantAccess(CDomainID(3), "*", kRead);
    token.grantAccess(CDomainID(4), "t", kWrite);
    return token;
}
} // namespace

TEST(CDomainMemberships, DefaultHoldsTheProtectedAdministrators) {
    CDomainMemberships set;
    EXPECT_EQ(set.string(), "0=user_role\n");
    EXPECT_EQ(set.ids(), std::set<int32_t>{0});
    EXPECT_EQ(set.roles().size(), 1u);

    set.add(5, CDomainID::device);
    // Without the flag, erasing domain 0 does nothing, whether it is given as a number or as an
    // id.
    set.erase(0, false);
    set.erase(CDomainID(0), false);
    EXPECT_EQ(set.string(), "0=user_role\n5=device\n");
    set.clear(false);
    EXPECT_EQ(set.string(), "0=user_role\n");
    // The flag lifts the protection. The entry is found by number alone, so asking for a device
    // still removes the user_role entry.
    set.erase(CDomainID(0, CDomainID::device), true);
    EXPECT_EQ(set.string(), "");

    CDomainMemberships other;
    other.add(5, CDomainID::device);
    // Other domains are not protected: false is enough to remove them.
    other.erase(5, false);
    EXPECT_EQ(other.string(), "0=user_role\n");
    other.add(5, CDomainID::device);
    other.clear(true);
    EXPECT_TRUE(other.ids().empty());
}

TEST(CDomainMemberships, AddKeepsTheFirstType) {
    CDomainMemberships set;
    set.add(7, CDomainID::device);
    set.add(7, CDomainID::user_role);
    // The separate type argument wins over the type inside the id, so 8 is stored as user_role.
    set.add(CDomainID(8, CDomainID::device), CDomainID::user_role);
    set.addIfMissing(CDomainID(8), CDomainID::device);
    set.addIfMissing(CDomainID(9), CDomainID::device);
    // Domain 10 is new and brings its own type; 7 is already present and stays a device.
    set.add(std::set<CDomainID>{CDomainID(10, CDomainID::user_role), CDomainID(7, CDomainID::user_role)});
    EXPECT_EQ(set.string(), "0=user_role\n10=user_role\n7=device\n8=user_role\n9=device\n");
    EXPECT_EQ(set.ids(), (std::set<int32_t>{0, 7, 8, 9, 10}));
    std::set<int32_t> roles;
    // roles() returns just the user_role entries, so the devices 7 and 9 are left out.
    for (const CDomainID& domain : set.roles())
        roles.insert(domain.id());
    EXPECT_EQ(roles, (std::set<int32_t>{0, 8, 10}));
}

TEST(CDomainMemberships, CopiesNeverTakeTheAdministrators) {
    const CDomainMemberships plain;
    // The source holds domain 0 by default, yet the copy comes out empty.
    EXPECT_EQ(CDomainMemberships(plain).string(), "");

    const CDomainMemberships source = membershipsOf({{0, CDomainID::device}, {5, CDomainID::user_role}});
    CDomainMemberships target;
    target.add(9, CDomainID::device);
    // Assignment replaces the other entries, so 9 disappears, but the target keeps its own domain
    // 0 entry and its type instead of the source's.
    target = source;
    EXPECT_EQ(target.string(), "0=user_role\n5=user_role\n");
    // Assigning a set to itself must not clear the entries before they are copied.
    target = target;
    EXPECT_EQ(target.string(), "0=user_role\n5=user_role\n");

    CDomainMemberships withoutAdministrators = membershipsOf({{9, CDomainID::device}});
    // A target without a domain 0 entry doesn't gain one from the source either.
    withoutAdministrators = source;
    EXPECT_EQ(withoutAdministrators.string(), "5=user_role\n");
}

TEST(CDomainMemberships, ReadsText) {
    CDomainMemberships set;
    set.add(9, CDomainID::device);
    // Reading replaces the old entries, so 9 goes. The line for domain 0 can't change the
    // protected entry, and an empty type reads as device.
    EXPECT_TRUE(set.fromString("0=device\n4=user_role\n12=\n"));
    EXPECT_EQ(set.string(), "0=user_role\n12=device\n4=user_role\n");

    CDomainMemberships wrongCase;
    EXPECT_EQ(caught([&] { wrongCase.fromString("5=Device\n"); }).text(),
              "Illegal domain type Device (Domain type not defined.)");

    CDomainMemberships badKey;
    // A key that is not a number throws, but entries stored before it stay: the set is not rolled
    // back.
    EXPECT_THROW(badKey.fromString("3=device\nx=device\n"), hlx::CNumberConversionException);
    EXPECT_EQ(badKey.string(), "0=user_role\n3=device\n");
}

TEST(CDomainMemberships, TextOrdersIdsAsText) {
    const CDomainMemberships set = membershipsOf({{2, CDomainID::device}, {10, CDomainID::user_role}});
    // Lines sort by the text of the id, so "10" comes before "2". ids() sorts by number instead.
    EXPECT_EQ(set.string(), "10=user_role\n2=device\n");
    // add() accepts a type without a word, and the error comes only when the set is written as
    // text.
    const CDomainMemberships odd = membershipsOf({{3, 7}});
    EXPECT_EQ(caught([&] { odd.string(); }).message().formatted(), "Illegal domain type");
}

TEST(CDomainMemberships, DumpListsTheOther) {
    CDomainMemberships set;
    const CDomainMemberships other = membershipsOf({{4, CDomainID::device}});
    std::ostringstream captured;
    std::streambuf* saved = std::cerr.rdbuf(captured.rdbuf());
    // Lists the argument, not the set it is called on: domain 0 of the set is missing from the
    // output.
    set.dump(other);
    // Must happen before the captured stream goes out of scope, or std::cerr would keep writing to
    // a destroyed buffer.
    std::cerr.rdbuf(saved);
    EXPECT_EQ(captured.str(), "Non-persistent domain memberships:\nDomain ID = id=4\ntype=device\n\n");
}

TEST(CDomainMembershipsProxy, WithoutOwnerEachCopyHasItsOwnSet) {
    CDomainMembershipsProxy proxy;
    EXPECT_FALSE(proxy.writable());
    EXPECT_EQ(proxy->string(), "0=user_role\n");
    proxy->add(5, CDomainID::device);
    EXPECT_EQ((*proxy).string(), "0=user_role\n5=device\n");
    // A copy or an assignment starts with a fresh default set, so the 5 added through the first
    // proxy does not appear.
    const CDomainMembershipsProxy copy(proxy);
    EXPECT_EQ(copy->string(), "0=user_role\n");
    CDomainMembershipsProxy assigned;
    assigned = proxy;
    EXPECT_EQ(assigned->string(), "0=user_role\n");
}

TEST(CASecuredObjectImpl, NewObjectHasAllRights) {
    // Until a token is set, the object allows everything on any table name.
    const CSecuredRecord object;
    for (const std::string table : {"t", "", "*"})
        EXPECT_EQ(object.effectiveRights(table).mask(), CAccessRights::all) << table;
    EXPECT_EQ(object.accessRights().mask(), CAccessRights::all);
    EXPECT_EQ(object.currentRights().mask(), CAccessRights::all);
}

TEST(CASecuredObjectImpl, EffectiveRightsFromMemberDomains) {
    struct Case {
        std::vector<int32_t> members;
        int32_t onT;
        int32_t elsewhere;
    };
    // Rights add up over the member domains. With {3, 4}, table t gets read from the "*" line of
    // domain 3 and write from domain 4, while u gets read alone. Domain 5 has no entry in the
    // token and adds nothing.
    const std::vector<Case> cases = {
        {{3, 4}, kRead | kWrite, kRead},
        {{3}, kRead, kRead},
        {{4}, kWrite, 0},
        {{1}, kRead, kRead},
        {{}, 0, 0},
        {{5}, 0, 0},
    };
    for (const Case& c : cases) {
        // A new record already belongs to domain 0. The token grants nothing there, which is why
        // the case without members expects 0.
        CSecuredRecord object;
        for (const int32_t id : c.members)
            object.membershipSet().add(id, CDomainID::user_role);
        object.setAccessToken(readerWriter());
        EXPECT_FALSE(object.isAdministrator());
        EXPECT_EQ(object.effectiveRights("t").mask(), c.onT) << testing::PrintToString(c.members);
        EXPECT_EQ(object.effectiveRights("u").mask(), c.elsewhere) << testing::PrintToString(c.members);
    }
}

TEST(CASecuredObjectImpl, AdministratorsEntryGivesAllRights) {
    CSecuredRecord object;
    // With no memberships left, any rights must come from the administrators entry in the token.
    object.membershipSet().clear(true);
    CUserAccessToken token = readerWriter();
    // The entry alone makes an administrator; its table and its mask of 0 don't matter.
    token.grantAccess(CDomainID::administrators(), "x", 0);
    object.setAccessToken(token);
    EXPECT_TRUE(object.isAdministrator());
    EXPECT_EQ(object.effectiveRights("t").mask(), CAccessRights::all);

    // A new token replaces the old status: no longer an administrator and in no domain, the object
    // has no rights.
    object.setAccessToken(readerWriter());
    EXPECT_FALSE(object.isAdministrator());
    EXPECT_EQ(object.effectiveRights("t").mask(), 0);
}

TEST(CASecuredObjectImpl, EvalDomainTypeKnowsTheBuiltInRoles) {
    const CSecuredRecord object;
    EXPECT_TRUE(object.evalDomainType(CDomainID(0)));
    EXPECT_TRUE(object.evalDomainType(CDomainID(1, CDomainID::user_role)));
    // Beyond the built-in ids 0 and 1 the method has no answer and throws instead of returning
    // false.
    for (const int32_t id : {2, -1}) {
        const CException e = caught([&] { object.evalDomainType(CDomainID(id)); });
        EXPECT_EQ(e.text(), "Unable to determine whether domain ID " + std::to_string(id) +
                                " represents a role or not. (Not yet implemented)");
        EXPECT_EQ(e.className(), "class CASecuredObjectImpl const *");
        EXPECT_EQ(e.where(), "CASecuredObjectImpl::evalDomainType");
        EXPECT_EQ(e.file(), "class_a/security/CASecuredObjectImpl.cpp");
        EXPECT_EQ(e.module(), "security");
    }
}

TEST(CASecuredObjectImpl, ReleasingAWritableProxyStoresTheCurrentRights) {
    CSecuredRecord object;
    object.setAccessToken(readerWriter());
    object.setTableName("t", CISecuredObject::derivedRights);
    // Create is a right that the token doesn't grant, so any recalculation shows up as a change.
    object.setAccessRights(CAccessRights(CAccessRights::create));
    {
        const CSecuredRecord& reader = object;
        CDomainMembershipsProxy proxy = reader.domainMemberships();
        EXPECT_FALSE(proxy.writable());
        // Read-only refers to the stored rights, not the set: this entry does reach the object, as
        // the next block shows, but releasing the proxy leaves the rights at create.
        proxy->add(3, CDomainID::user_role);
    }
    EXPECT_EQ(object.accessRights().mask(), CAccessRights::create);
    {
        CDomainMembershipsProxy proxy = object.domainMemberships();
        EXPECT_TRUE(proxy.writable());
        proxy->add(4, CDomainID::user_role);
        EXPECT_EQ(object.membershipSet().string(), "0=user_role\n3=user_role\n4=user_role\n");
    }
    // The proxy went out of scope just above and the rights were worked out for t: read through
    // domain 3 and write through domain 4.
    EXPECT_EQ(object.accessRights().mask(), kRead | kWrite);
    EXPECT_EQ(object.accessRights().mask(), object.effectiveRights("t").mask());

    // Without the derivedRights argument, the rights set by hand stay in force.
    object.setTableName("t");
    object.setAccessRights(CAccessRights(CAccessRights::execute));
    // The temporary proxy dies at the end of this statement. It is writable, yet its release
    // leaves execute untouched.
    object.domainMemberships()->erase(4, false);
    EXPECT_EQ(object.accessRights().mask(), CAccessRights::execute);
    EXPECT_EQ(object.currentRights().mask(), CAccessRights::execute);
}

TEST(CASecuredObjectImpl, AssigningOverAWritableProxyReleasesIt) {
    CSecuredRecord object;
    object.setAccessToken(readerWriter());
    object.membershipSet().add(3, CDomainID::user_role);
    object.setAccessRights(CAccessRights());
    CDomainMembershipsProxy proxy = object.domainMemberships();
    // The old link must be released before the proxy takes over the ownerless state; otherwise the
    // object would never store its rights. Domain 3 then gives read through its "*" line.
    proxy = CDomainMembershipsProxy();
    EXPECT_EQ(object.accessRights().mask(), kRead);
    EXPECT_FALSE(proxy.writable());
}

// With the all-rights flag but no Administrators entry, a member domain without a line for the table
// cannot say what it grants: the object then keeps no rights.
TEST(CASecuredObjectImpl, RightsThatCannotBeWorkedOutAreNone) {
    CTableRights rights;
    rights.grant(CDomainID(3), "u", kRead);
    rights.setAllRights();
    CUserAccessToken token;
    token.setTableRights(rights);
    CSecuredRecord object;
    object.membershipSet().add(3, CDomainID::user_role);
    object.setAccessToken(token);
    object.setTableName("t", CISecuredObject::derivedRights);
    EXPECT_EQ(caught([&] { object.effectiveRights("t"); }).text(),
              "Unable to find any rights for table t (Table entry doesn't exist)");
    // The temporary proxy is released at once and sets off the calculation that threw above. Here
    // the failure doesn't reach the caller, and the stored rights become 0.
    object.domainMemberships();
    EXPECT_EQ(object.accessRights().mask(), 0);
}

TEST(CASecuredObjectImpl, CopyAndAssignTakeEverythingButMemberships) {
    CSecuredRecord source;
    source.membershipSet().add(3, CDomainID::user_role);
    source.setAccessToken(readerWriter());
    source.setTableName("t");
    source.setAccessRights(CAccessRights(CAccessRights::execute));

    CSecuredRecord target;
    target.membershipSet().add(4, CDomainID::user_role);
    target.assign(source);
    EXPECT_EQ(target.accessRights().mask(), CAccessRights::execute);
    EXPECT_EQ(target.currentRights().mask(), CAccessRights::execute);
    EXPECT_FALSE(target.isAdministrator());
    // The target stays in its own domain 4, so the copied token gives it write on t, where domain
    // 3 of the source would give read.
    EXPECT_EQ(target.membershipSet().string(), "0=user_role\n4=user_role\n");
    EXPECT_EQ(target.effectiveRights("t").mask(), kWrite);

    // Clearing the target leaves the source alone, so the rights are not shared.
    target.clearAccessRights();
    EXPECT_EQ(target.accessRights().mask(), 0);
    EXPECT_EQ(source.accessRights().mask(), CAccessRights::execute);
}
