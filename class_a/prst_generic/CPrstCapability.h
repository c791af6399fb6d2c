#pragma once

#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstUserClassPtr.h"
#include "prst_generic/CPersistentSecuredObject.h"
#include "security/CAccessRights.h"
#include "security/CDomainID.h"

#include <cstdint>
#include <functional>
#include <string>

class CPrstContext;
class CPrstRole;

// A capability (hlx_capability): the rights that one role (ROLE_ID, the role's own unique id) grants
// on one target class, a console object name or "*" for every class. Roles hold their capabilities by
// target class; the console lists and edits them as "capability". Text form: key=value lines
// description, domains, mod_time, oid, rights, role_id, target_class.
class CPrstCapability : public CPersistentSecuredObject<CPrstCapability> {
public:
    static std::string classNameConstant();
    static const std::string& tableName();
    // The lookup names "capability.role_class" and "capability.role".
    static const std::string& CAPABILITY_ROLE_CLASS();
    static const std::string& CAPABILITY_ROLE();

    // A new capability with a new secured record: no target, no rights, role -1.
    CPrstCapability(CPrstContext* context, bool persistent);
    // The capability of an identity, read on demand.
    CPrstCapability(CPrstContext* context, const CPrstID& id, bool persistent);
    CPrstCapability(const CPrstCapability& other) = delete;
    CPrstCapability& operator=(const CPrstCapability&) = delete;
    ~CPrstCapability() override;

    // Sets the keys the text carries; "target_class", "rights" and "role_id" are required, and the
    // values set before a failure stay set. Nothing is committed.
    bool fromString(const std::string& text) override;
    std::string string() const override;
    // "target_class" sorts by the TARGET_CLASS column; any other name is a column of its own.
    std::string columnRef(const std::string& property) const override;

    const std::string& targetClass() const { return m_targetClass.value(); }
    void setTargetClass(const std::string& target) { m_targetClass = target; }
    const std::string& description() const { return m_description.value(); }
    void setDescription(const std::string& description) { m_description = description; }
    const CAccessRights& rights() const { return m_rights.value(); }
    void setRights(const CAccessRights& rights) { m_rights = rights; }
    const CDomainID& roleID() const { return m_roleID.value(); }
    void setRoleID(const CDomainID& role) { m_roleID = role; }
    void setModTime(const hlx::CTimeT& time) { modTime() = time; }

    // Refused without the write right; otherwise the capability leaves the role that links it, whose
    // link row is deleted at once (inside the caller's transaction), and is marked for deletion.
    void remove() override;
    // Inserts the capability, which the pointer holds, into the collection of the role whose unique id
    // is its ROLE_ID, under its target class, and commits the role, which writes the link row and the
    // capability. Refused before anything is written when no role has the id or the role has a
    // capability for the target.
    static void joinRole(const CPrstObjectPtr<CPrstCapability>& capability);
    // Set by the role's collection when the role removes the capability with its link.
    void _setRemovedWithRole(bool withRole) { m_removedWithRole = withRole; }

    // "*" or a console object name of the session, exactly.
    bool _isValidTargetClass(const std::string& target) const;

    // Lookups on the prototype; the caller owns the list and its objects.
    list_t* _selectByRoleClass(const std::string& target, const CDomainID& role, int32_t mode, int32_t count);
    list_t* _selectByRole(const CDomainID& role, int32_t mode, int32_t count);

    CPrstCapability* newInstance(const CPrstID& id, bool persistent) override;
    CPrstCapability* newInstance(bool persistent) override;

private:
    // Calls found for each role of ROLE_ID that links this stored capability, with the link's name.
    void _eachLinkingRole(const std::function<void(CPrstRole&, const std::string&)>& found);

    CPrstAttr<std::string> m_targetClass;
    CPrstAttr<std::string> m_description;
    CPrstAttr<CAccessRights> m_rights;
    CPrstAttr<CDomainID> m_roleID;
    bool m_removedWithRole = false;
};
