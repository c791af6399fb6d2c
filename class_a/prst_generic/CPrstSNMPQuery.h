#pragma once

#include "oodb_persistence/CPrstAttr.h"
#include "prst_generic/CPrstQueryGroupLinks.h"
#include "prst_generic/CPrstSecuredQuery.h"

#include <cstdint>
#include <string>

class CPrstContext;
class CPrstSNMPQueryGroup;

// A stored SNMP query definition (hlx_snmp_query, console name "snmp_query"): a named, described
// record that names an SNMP object by a prefix name and an object name ("prefix:object"). Nothing
// runs it: it is a stored record only. Its groups are the GROUP_MEMBERS end of the two-way link to the
// SNMP query groups' QUERY_MEMBERS (hlx_snmp_grp_links). A query made on a new record joins the
// domain "All devices". Text form: key=value lines description, domains, groups, mod_time, name,
// object_name, oid, prefix_name.
class CPrstSNMPQuery : public CPrstSecuredQuery<CPrstSNMPQuery> {
public:
    using group_links_t = CPrstQueryGroupLinks<CPrstSNMPQuery, CPrstSNMPQueryGroup>;
    using groups_t = group_links_t::groups_t;
    using group_ptr_t = group_links_t::group_ptr_t;
    using group_object_ptr_t = group_links_t::group_object_ptr_t;

    static std::string classNameConstant();
    static std::string consoleClassName();
    static const std::string& tableName();
    static const std::string& GROUP_MEMBERS_NAME();

    CPrstSNMPQuery(CPrstContext* context, bool persistent);
    CPrstSNMPQuery(CPrstContext* context, const CPrstID& id, bool persistent);
    // The other's values and a new secured record with its memberships; no link is loaded.
    CPrstSNMPQuery(const CPrstSNMPQuery& other);
    CPrstSNMPQuery& operator=(const CPrstSNMPQuery&) = delete;
    ~CPrstSNMPQuery() override;

    // "oid" (when present), "name" (required), "description" (empty when missing), "prefix_name",
    // "object_name", "domains", "groups" and "mod_time" (each only when present); the steps before a
    // failure stay done.
    bool fromString(const std::string& text) override;
    std::string string() const override;
    // A commit of a user (the query carries a token) writes no group the token may not write.
    void commit(int32_t mode, int32_t dbMode) override;
    using CPrstSecuredQuery::commit;

    const std::string& name() const { return m_name.value(); }
    void setName(const std::string& name) { m_name = name; }
    const std::string& description() const { return m_description.value(); }
    void setDescription(const std::string& description) { m_description = description; }
    const std::string& prefixName() const { return m_prefixName.value(); }
    void setPrefixName(const std::string& name) { m_prefixName = name; }
    const std::string& objectName() const { return m_objectName.value(); }
    void setObjectName(const std::string& name) { m_objectName = name; }
    // "prefix:object"; set from a text trimmed of spaces and cut at its first ":".
    std::string objectIdentifier() const { return prefixName() + ":" + objectName(); }
    std::string qualifiedName() const { return objectIdentifier(); }
    void setObjectIdentifier(const std::string& identifier);
    hlx::CTimeT modTimeValue() const { return modTime().value(); }

    // Groups: replaced from a comma list of names or unsigned ids, listed as names (ids in a numeric
    // session) in key order, one added or left, all left, looked up by id (an empty pointer when
    // none), and moved between two (both found before anything changes).
    void _groups(const std::string& text) { m_groups._groups(text); }
    std::string _groupsText() { return m_groups._groupsText(); }
    template <class PTR>
    void _addGroup(const PTR& group, bool linkFlag) {
        m_groups.joinGroup(group, linkFlag);
    }
    group_ptr_t _removeGroup(int32_t group, bool linkFlag) { return m_groups.leaveGroup(group, linkFlag); }
    void _clearGroups(bool linkFlag) { m_groups._leaveGroups(linkFlag); }
    group_object_ptr_t _findGroup(int32_t group) { return m_groups._findGroup(group); }
    bool isMember(int32_t group) { return m_groups.isMember(group); }
    void move(int32_t from, int32_t to, bool linkFlag) { m_groups.move(from, to, linkFlag); }
    groups_t& groups() { return m_groups.attribute(); }
    // The groups in the list, which is brought up to date first.
    uint32_t groupCount() { return groups().size(); }

    std::string userClassName() const { return classNameConstant(); }
    CPrstSNMPQuery* newInstance(const CPrstID& id, bool persistent) override;
    CPrstSNMPQuery* newInstance(bool persistent) override;

protected:
    // A query made on a new record, other than the class's sample, joins "All devices".
    void _postConstruction() override;

private:
    void _init();

    CPrstAttr<std::string> m_name;
    CPrstAttr<std::string> m_description;
    CPrstAttr<std::string> m_prefixName;
    CPrstAttr<std::string> m_objectName;
    group_links_t m_groups;
};

// The group list needs the other end complete wherever a query is used.
#include "prst_generic/CPrstSNMPQueryGroup.h"
