#pragma once

#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstBiLink2OrderedMany.h"
#include "oodb_persistence/CPrstBiLinkByIndexAttr.h"
#include "oodb_persistence/CPrstBiLinkKey.h"
#include "oodb_persistence/CPrstLinkUserClassPtr.h"
#include "oodb_persistence/CPrstRefAttr.h"
#include "prst_generic/CPersistentSecuredObject.h"
#include "prst_generic/CPrstDomainNameID.h"
#include "security/CDomainGroupID.h"
#include "security/CDomainID.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CPrstContext;
class CPrstDomainGroup;

// A domain (hlx_domains): a named scope of rights with a priority, a type ("device" or "user_role"),
// free meta data and a description. Its domain id is its unique object id. It owns a name row
// (hlx_domain_name_id) that repeats its id and name, and its groups are the GROUPDOM end of the
// two-way link to the domain groups (hlx_bi_domgrp_links), keyed by (group id, domain id). Text form:
// key=value lines description, domains, groups, mdata, mod_time, name, oid, priority, type.
//
// Names identify domains in every text of the console, so a name is unique among the domains, holds
// no "," and does not begin with a blank; the domains 0 to 2 (Administrators, Observers, All
// devices) are built in and cannot be removed. None of the operations commits: the caller's commit
// of the domain writes its rows, its name row and its group links.
class CPrstDomain : public CPersistentSecuredObject<CPrstDomain> {
public:
    using groups_t = CPrstBiLinkByIndexAttr<CPrstDomain, CPrstDomainGroup, CPrstBiLink2OrderedMany, 1>;
    using group_ptr_t = CPrstLinkUserClassPtr<CPrstDomainGroup>;
    using group_object_ptr_t = CPrstObjectPtr<CPrstDomainGroup>;
    using iterator = groups_t::iterator;
    using name_ptr_t = CPrstObjectPtr<CPrstDomainNameID>;
    using name_ref_t = CPrstRefAttr<CPrstDomain, CPrstDomainNameID, 1, name_ptr_t>;

    static std::string classNameConstant();
    static std::string consoleClassName();
    static const std::string& tableName();
    // The names of the two ends of the link: the domain's and the group's attribute.
    static const std::string& GROUPDOM_NAME();
    static const std::string& DOM_MEMBERS_NAME();
    static const std::string& BILINK_TABLE_NAME();
    // The identity of the link records, "CPrstBiLink2OrderedMany" on hlx_bi_domgrp_links.
    static CPrstID biLinkID();

    // A new domain with a new secured record and a new name row.
    CPrstDomain(CPrstContext* context, bool persistent);
    // The domain of an identity, read on demand with its name row and its links.
    CPrstDomain(CPrstContext* context, const CPrstID& id, bool persistent);
    // The other's values in records of its own; no links.
    CPrstDomain(const CPrstDomain& other);
    // The other's modification time, id, secured record, values, name row and the description of
    // its group list (the links stay this domain's); the type stays and the rights become none. With
    // the id both objects stand for one domain.
    CPrstDomain& operator=(const CPrstDomain& other);
    ~CPrstDomain() override;

    // Sets the domain from key=value lines; throws when the text is refused (see the .cpp).
    bool fromString(const std::string& text) override;
    std::string string() const override;

    // The id reaches the name row too.
    void setOID(int32_t oid) override;
    void _postConstruction() override;
    // Refused for the built-in domains and without the write right, before anything changed; else
    // the domain's id leaves every memberships record (committed at once) and the domain is marked
    // for deletion by the next commit.
    void remove() override;
    // The removal of the domain's role removes the domain; any other removal of a role's domain is
    // refused, since the role would be left without it.
    void _setRemovedWithRole(bool withRole) { m_removedWithRole = withRole; }
    // A commit of a user (the domain carries a token) writes no group the token may not write.
    void commit(int32_t mode, int32_t dbMode) override;
    using CPersistentSecuredObject::commit;
    // "groups" sorts by the groups' names, "type" by the type column; any other name is a column.
    std::string columnRef(const std::string& property) const override;

    CDomainID domainID() const { return CDomainID(uniqueID()); }
    // Gives the domain another id: a membership of its old id becomes one of the new id with the
    // type, and the name row follows.
    void setDomainID(const CDomainID& domain, int32_t type);

    uint32_t priority() const { return m_priority.value(); }
    void setPriority(uint32_t priority) { m_priority = priority; }
    const std::string& name() const { return m_name.value(); }
    void setName(const std::string& name);
    const std::string& description() const { return m_description.value(); }
    void setDescription(const std::string& description) { m_description = description; }
    const std::string& mdata() const { return m_mdata.value(); }
    void setMData(const std::string& mdata) { m_mdata = mdata; }
    const hlx::CTimeT& modTimeValue() const { return modTime().value(); }
    void setModTime(const hlx::CTimeT& time) { modTime() = time; }
    virtual int16_t type() const { return m_type.value(); }
    virtual void setType(int16_t type) { m_type = type; }
    // The type word, or the number in a numeric session; only 0 and 1 exist.
    std::string typeText() const;
    void setTypeText(const std::string& text);

    // The group list.
    CPrstBiLinkKey _groupKey(int32_t group) const { return CPrstBiLinkKey(group, uniqueID()); }
    bool isMember(const CDomainGroupID& group);
    void _addGroup(const group_ptr_t& group, bool linkFlag);
    void _addGroup(const group_object_ptr_t& group, bool linkFlag);
    // The group of the number, or an empty pointer.
    group_object_ptr_t _findGroup(const CDomainGroupID& group);
    // Takes the group out of the list; throws when it is not there.
    group_ptr_t _removeGroup(const CDomainGroupID& group, bool linkFlag);
    void _clearGroups(bool linkFlag);
    // Replaces the groups by those the text names, by name first, by number second.
    void _groupMemberships(const std::string& text);
    // Group 0 unless the domain is in group 1 or 2.
    void _ensureDefaultGroup();
    std::string _groupsText();
    group_ptr_t _groupByID(const CDomainGroupID& group) { return m_groups[_groupKey(group.id())]; }
    iterator groupsBegin() { return m_groups.begin(); }
    iterator groupsEnd() { return m_groups.end(); }
    groups_t& groups() { return m_groups; }
    // Moves the domain from the group of the first number to that of the second; checks both ends
    // first, so a failure changes nothing.
    void move(const CDomainGroupID& from, const CDomainGroupID& to, bool linkFlag);

    // The name row.
    name_ptr_t nameRow() { return m_nameRef.ref(); }
    // The link flag that the list operations are given, put back when each returns (a throw too). The
    // two-way link keeps no link modes (its records never own an end), so nothing else reads it.
    bool linkFlag() const { return m_linkFlag; }

    // Lookups on the prototype; the caller owns the list and its objects.
    list_t* _selectByName(const std::string& name, int32_t mode, int32_t count);
    // The domain ids of any of the names (at most kMaxSelectedNames), in one statement that reads the
    // rows only: the first domain of each name by key, as _selectByName finds it. False when one page
    // did not hold every match.
    bool _domainIDsByNames(const std::vector<std::string>& names, std::map<std::string, CDomainID>& found);
    // Whether the session's statements have the select by many names; a statement file from before
    // it has the select by one name only.
    bool _selectsByNames();
    static constexpr size_t kMaxSelectedNames = 16;
    list_t* _selectByType(int16_t type, int32_t mode, int32_t count);
    list_t* _selectByOID(int32_t oid, int32_t mode) { return selectByOID(oid, mode); }
    list_t* _selectByDomainID(int32_t id, int32_t mode) { return selectByOID(id, mode); }
    list_t* _selectByDomainID(const CDomainID& domain, int32_t mode) { return selectByOID(domain.id(), mode); }

    // The built-in domains, filled into a new domain; the caller commits it.
    static void initAdministrators(CPrstDomain* domain);
    static void initObservers(CPrstDomain* domain);
    static void initAllDevices(CPrstDomain* domain);
    static bool isBuiltIn(int32_t oid) { return oid >= 0 && oid <= 2; }

    CPrstDomain* newInstance(const CPrstID& id, bool persistent) override;
    CPrstDomain* newInstance(bool persistent) override;

private:
    // The steps that every constructor ends with.
    void _init();
    bool _numeric() const;
    bool _hasRole() const;
    // The refusals of a name before the text is applied.
    void _checkName(const std::string& name);
    CPrstDomainNameID& _nameRow();

    CPrstAttr<uint32_t> m_priority;
    CPrstAttr<std::string> m_name;
    CPrstAttr<std::string> m_description;
    CPrstAttr<std::string> m_mdata;
    CPrstAttr<int16_t> m_type;
    name_ref_t m_nameRef;
    groups_t m_groups;
    bool m_linkFlag = false;
    bool m_removedWithRole = false;
};

// The group list needs the other end complete wherever a domain is used.
#include "prst_generic/CPrstDomainGroup.h"
