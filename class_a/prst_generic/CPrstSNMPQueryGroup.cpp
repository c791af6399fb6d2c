/*
 * Supplies the SNMP names, the query label and the constructors that the shared group template
 * needs; the group behaviour itself comes from CPrstQueryGroup. Each constructor builds the base
 * first, then the member links with this group as their owner, and ends in _init().
 */
#include "prst_generic/CPrstSNMPQueryGroup.h"

#include "prst_generic/CPrstGenericNames.h"

std::string CPrstSNMPQueryGroup::classNameConstant() {
    return SNMP_QUERY_GROUP_CLASS_NAME();
}

std::string CPrstSNMPQueryGroup::consoleClassName() {
    return SNMP_QUERY_GROUP_OBJECT_NAME();
}

const std::string& CPrstSNMPQueryGroup::tableName() {
    return SNMP_GROUPS_TABLE_NAME();
}

const std::string& CPrstSNMPQueryGroup::linkTableName() {
    return SNMP_GRP_LINKS_TABLE_NAME();
}

// CPrstSNMPQuery::GROUP_MEMBERS_NAME() returns this same text, so changing it here renames the
// query's end too.
const std::string& CPrstSNMPQueryGroup::queryEndName() {
    static const std::string name("GROUP_MEMBERS");
    return name;
}

std::string CPrstSNMPQueryGroup::queryLabel(const CPrstSNMPQuery& query) {
    return query.objectIdentifier();
}

CPrstSNMPQueryGroup::CPrstSNMPQueryGroup(CPrstContext* context, bool persistent)
    : CPrstQueryGroup(context, persistent), m_memberLinks(_newMembers(this)) {
    _init();
}

CPrstSNMPQueryGroup::CPrstSNMPQueryGroup(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPrstQueryGroup(context, id, persistent), m_memberLinks(_newMembers(this)) {
    _init();
}

CPrstSNMPQueryGroup::CPrstSNMPQueryGroup(const CPrstSNMPQueryGroup& other)
    : CPrstQueryGroup(other), m_memberLinks(other.m_memberLinks, this) {
    _init();
}

CPrstSNMPQueryGroup::~CPrstSNMPQueryGroup() = default;
