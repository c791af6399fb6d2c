#pragma once

#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstBiLink2OrderedMany.h"
#include "oodb_persistence/CPrstBiLinkByIndexAttr.h"
#include "oodb_persistence/CPrstBiLinkKey.h"
#include "oodb_persistence/CPrstLinkUserClassPtr.h"
#include "prst_generic/CPersistentSecuredObject.h"
#include "prst_generic/CPrstDomain.h"
#include "security/CDomainGroupID.h"
#include "security/CDomainID.h"

#include <cstdint>
#include <string>

class CPrstContext;

// A domain group (hlx_domain_groups): a named, described set of domains. Its number is its unique
// object id; its members are the DOM_MEMBERS end of the two-way link whose other end is each domain's
// GROUPDOM, keyed by (group number, domain id). Text form: key=value lines description, domains,
// mod_time, name, oid (the members are not part of it).
//
// The groups 0 ("All"), 1 ("Operators") and 2 ("Device Specific") are built in: they cannot be removed,
// and group 1 keeps its name, which the roles look it up by. A name is unique among the groups, holds
// no "," and does not begin with a blank. None of the operations commits: the caller's commit of the
// groups concerned writes their link rows.
class CPrstDomainGroup : public CPersistentSecuredObject<CPrstDomainGroup> {
public:
    using members_t = CPrstBiLinkByIndexAttr<CPrstDomainGroup, CPrstDomain, CPrstBiLink2OrderedMany, 0>;
    using domain_ptr_t = CPrstLinkUserClassPtr<CPrstDomain>;
    using group_ptr_t = CPrstLinkUserClassPtr<CPrstDomainGroup>;
    using iterator = members_t::iterator;
    // Selects the form of moveTo that is called on the target group.
    struct from_source_t {};
    static constexpr from_source_t fromSource{};

    static std::string classNameConstant();
    static std::string consoleClassName();
    static const std::string& tableName();

    // A new group with a new secured record.
    CPrstDomainGroup(CPrstContext* context, bool persistent);
    // The group of an identity, read on demand.
    CPrstDomainGroup(CPrstContext* context, const CPrstID& id, bool persistent);
    // The other's values in records of its own; no members.
    CPrstDomainGroup(const CPrstDomainGroup& other);
    CPrstDomainGroup& operator=(const CPrstDomainGroup&) = delete;
    ~CPrstDomainGroup() override;

    // "oid" (when present), "name" (required), "description" (empty when missing), "domains" (the
    // group's own memberships) and "mod_time"; the members stay.
    bool fromString(const std::string& text) override;
    std::string string() const override;

    // Refused for the built-in groups, before anything changed.
    void remove() override;
    // A commit of a user (the group carries a token) writes no domain the token may not write.
    void commit(int32_t mode, int32_t dbMode) override;
    using CPersistentSecuredObject::commit;

    const std::string& name() const { return m_name.value(); }
    void setName(const std::string& name) { m_name = name; }
    const std::string& description() const { return m_description.value(); }
    void setDescription(const std::string& description) { m_description = description; }
    const hlx::CTimeT& modTimeValue() const { return modTime().value(); }
    CDomainGroupID domainGroupID() const { return CDomainGroupID(uniqueID()); }
    void setDomainGroupID(const CDomainGroupID& group) { setOID(group.id()); }

    // The members.
    CPrstBiLinkKey _memberKey(int32_t domain) const { return CPrstBiLinkKey(uniqueID(), domain); }
    bool contains(const CDomainID& domain) { return m_members.contains(_memberKey(domain.id())); }
    domain_ptr_t _removeMember(const CDomainID& domain, bool linkFlag);
    // Puts the domain that the pointer holds or loads into the list; one under its key is replaced.
    template <class PTR>
    void _insertMember(const PTR& domain, bool linkFlag) {
        const bool saved = m_linkFlag;
        m_linkFlag = linkFlag;
        try {
            const int32_t id = domain->domainID().id();
            m_members.insert(_memberKey(id), domain);
        } catch (...) {
            m_linkFlag = saved;
            throw;
        }
        m_linkFlag = saved;
    }
    void _clearMembers(bool linkFlag);
    // Empties the member list in memory; no link row changes.
    void _clearMembersCache() { m_members.clearIndex(); }
    iterator membersBegin() { return m_members.begin(); }
    iterator membersEnd() { return m_members.end(); }
    members_t& members() { return m_members; }
    // The members' names (numbers in a numeric session) in key order, joined by ",".
    std::string _membersText();
    // Replaces the members by the domains that the text names, by name first, by id second.
    void _members(const std::string& text, bool linkFlag);
    // From this group to the target, or (fromSource) from the source to this group. Both ends are
    // reached before anything changes.
    void moveTo(const CDomainID& domain, const group_ptr_t& target, bool linkFlag);
    void moveTo(const CDomainID& domain, from_source_t, const group_ptr_t& source, bool linkFlag);
    // The link flag that the member operations are given, put back when each returns. The two-way
    // link keeps no link modes (its records never own an end), so nothing else reads it.
    bool linkFlag() const { return m_linkFlag; }

    // Lookups on the prototype; the caller owns the list and its objects.
    list_t* _selectByName(const std::string& name, int32_t mode, int32_t count);
    list_t* _selectByOID(int32_t oid, int32_t mode) { return selectByOID(oid, mode); }
    list_t* _selectByGroupID(const CDomainGroupID& group) { return selectByOID(group.id(), 6); }

    // The built-in groups, filled into a new group; the caller commits it.
    static void initAll(CPrstDomainGroup* group);
    static void initOperators(CPrstDomainGroup* group);
    static void initDeviceSpecific(CPrstDomainGroup* group);
    static bool isBuiltIn(int32_t oid) { return oid >= 0 && oid <= 2; }

    CPrstDomainGroup* newInstance(const CPrstID& id, bool persistent) override;
    CPrstDomainGroup* newInstance(bool persistent) override;

private:
    void _init();
    bool _numeric() const;
    void _checkName(const std::string& name);

    CPrstAttr<std::string> m_name;
    CPrstAttr<std::string> m_description;
    members_t m_members;
    bool m_linkFlag = false;
};
