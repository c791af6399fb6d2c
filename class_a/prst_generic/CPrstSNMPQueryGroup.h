#pragma once

#include "prst_generic/CPrstQueryGroup.h"

#include <string>

class CPrstContext;
class CPrstSNMPQuery;

// A group of SNMP query definitions (hlx_snmp_groups, console name "snmp_query_group"); its
// memberships are the rows of hlx_snmp_grp_links, seen from the query as GROUP_MEMBERS. The texts
// below are those of its side of the shared group code and of the query's group list.
class CPrstSNMPQueryGroup : public CPrstQueryGroup<CPrstSNMPQueryGroup, CPrstSNMPQuery> {
public:
    static std::string classNameConstant();
    static std::string consoleClassName();
    static const std::string& tableName();
    static const std::string& linkTableName();
    // The query's end of the link.
    static const std::string& queryEndName();

    static const char* stringLocation() { return "CPrstSNMPQueryGroup::string"; }
    static const char* textFailure() { return "Failed to set a SNMP query group record from text."; }
    static const char* membersLocation() { return "CPrstSNMPQueryGroup::_members"; }
    static const char* noQueryMessage() { return "Cannot find SNMP query with id '%1'."; }
    static const char* noQueryReason() { return "No such SNMP query."; }
    // The query side.
    static const char* findLocation() { return "CPrstSNMPQuery::_findGroup"; }
    static const char* groupsLocation() { return "CPrstSNMPQueryGroup::_groups"; }
    static const char* noGroupMessage() { return "Cannot find SNMP query group with id '%1'."; }
    static const char* moveLocation() { return "CPrstSNMPQuery::move"; }
    static const char* noSourceMessage() { return "Cannot find SNMP query group %1."; }
    static const char* noSourceReason() { return "No such SNMP query group."; }
    static const char* notInSourceMessage() { return "Cannot find SNMP query %1 in SNMP query group %2."; }
    static const char* notInSourceReason() { return "No such SNMP query."; }
    static const char* noTargetMessage() { return "Cannot find SNMP query group %1."; }
    static const char* noTargetReason() { return "No such SNMP query group."; }
    static std::string queryLabel(const CPrstSNMPQuery& query);

    CPrstSNMPQueryGroup(CPrstContext* context, bool persistent);
    CPrstSNMPQueryGroup(CPrstContext* context, const CPrstID& id, bool persistent);
    CPrstSNMPQueryGroup(const CPrstSNMPQueryGroup& other);
    // The shared part's, then the members attribute's assignment (its description; the links stay).
    CPrstSNMPQueryGroup& operator=(const CPrstSNMPQueryGroup& other) = default;
    ~CPrstSNMPQueryGroup() override;

private:
    friend class CPrstQueryGroup;
    members_t m_memberLinks;
};

// The member list needs the other end complete wherever a group is used.
#include "prst_generic/CPrstSNMPQuery.h"
