#include "prst_generic/CPrstSQLQueryGroup.h"

#include "prst_generic/CPrstGenericNames.h"

std::string CPrstSQLQueryGroup::classNameConstant() {
    return SQL_QUERY_GROUP_CLASS_NAME();
}

std::string CPrstSQLQueryGroup::consoleClassName() {
    return SQL_QUERY_GROUP_OBJECT_NAME();
}

const std::string& CPrstSQLQueryGroup::tableName() {
    return QUERY_GROUPS_TABLE_NAME();
}

const std::string& CPrstSQLQueryGroup::linkTableName() {
    return QUERY_GRP_LINKS_TABLE_NAME();
}

const std::string& CPrstSQLQueryGroup::queryEndName() {
    static const std::string name("QUERY_GROUPS");
    return name;
}

std::string CPrstSQLQueryGroup::queryLabel(const CPrstSQLQuery& query) {
    return query.name();
}

CPrstSQLQueryGroup::CPrstSQLQueryGroup(CPrstContext* context, bool persistent)
    : CPrstQueryGroup(context, persistent), m_memberLinks(_newMembers(this)) {
    _init();
}

CPrstSQLQueryGroup::CPrstSQLQueryGroup(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPrstQueryGroup(context, id, persistent), m_memberLinks(_newMembers(this)) {
    _init();
}

CPrstSQLQueryGroup::CPrstSQLQueryGroup(const CPrstSQLQueryGroup& other)
    : CPrstQueryGroup(other), m_memberLinks(other.m_memberLinks, this) {
    _init();
}

CPrstSQLQueryGroup::~CPrstSQLQueryGroup() = default;
