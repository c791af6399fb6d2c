#pragma once

#include "prst_generic/CPrstQueryGroup.h"
#include "prst_generic/CSQLQueryGroupID.h"

#include <string>

class CPrstContext;
class CPrstSQLQuery;

// A group of stored SQL queries (hlx_query_groups, console name "sql_query_group"); its memberships
// are the rows of hlx_query_grp_links, seen from the query as QUERY_GROUPS. The texts below are
// those of its side of the shared group code and of the query's group list.
class CPrstSQLQueryGroup : public CPrstQueryGroup<CPrstSQLQueryGroup, CPrstSQLQuery> {
public:
    static std::string classNameConstant();
    static std::string consoleClassName();
    static const std::string& tableName();
    static const std::string& linkTableName();
    // The query's end of the link.
    static const std::string& queryEndName();

    static const char* stringLocation() { return "CPrstSQLQueryGroup::string"; }
    static const char* textFailure() { return "Failed to set a query group record from text."; }
    static const char* membersLocation() { return "CPrstSQLQueryGroup::_members"; }
    static const char* noQueryMessage() { return "Cannot find sql query with id '%1'."; }
    static const char* noQueryReason() { return "No such query."; }
    // The query side.
    static const char* findLocation() { return "CPrstSQLQuery::_findGroup"; }
    static const char* groupsLocation() { return "CPrstSQLQueryGroup::_groups"; }
    static const char* noGroupMessage() { return "Cannot find sql query group with id '%1'."; }
    static const char* moveLocation() { return "CPrstSQLQuery::move"; }
    static const char* noSourceMessage() { return "Cannot find sql query group %1."; }
    static const char* noSourceReason() { return "No such group."; }
    static const char* notInSourceMessage() { return "Cannot find sql query %1 in sql query group %2."; }
    static const char* notInSourceReason() { return "No such query."; }
    static const char* noTargetMessage() { return "Cannot find SQL query group %1."; }
    static const char* noTargetReason() { return "No such group."; }
    static std::string queryLabel(const CPrstSQLQuery& query);

    CPrstSQLQueryGroup(CPrstContext* context, bool persistent);
    CPrstSQLQueryGroup(CPrstContext* context, const CPrstID& id, bool persistent);
    CPrstSQLQueryGroup(const CPrstSQLQueryGroup& other);
    // The shared part's, then the members attribute's assignment (its description; the links stay).
    CPrstSQLQueryGroup& operator=(const CPrstSQLQueryGroup& other) = default;
    ~CPrstSQLQueryGroup() override;

private:
    friend class CPrstQueryGroup;
    members_t m_memberLinks;

    CSQLQueryGroupID groupID() const { return CSQLQueryGroupID(uniqueID()); }
};

// The member list needs the other end complete wherever a group is used.
#include "prst_generic/CPrstSQLQuery.h"
