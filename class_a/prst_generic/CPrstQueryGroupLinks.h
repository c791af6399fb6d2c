#pragma once

#include "oodb_persistence/CPrstBiLink2OrderedMany.h"
#include "oodb_persistence/CPrstBiLinkByIndexAttr.h"
#include "oodb_persistence/CPrstBiLinkKey.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstLinkUserClassPtr.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "prst_generic/CLinkFlagScope.h"
#include "prst_generic/CPrstFarEndRights.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <cstdint>
#include <string>
#include <vector>

// A stored query's end of its two-way membership in query groups (the SQL queries' QUERY_GROUPS, the
// SNMP queries' GROUP_MEMBERS), whose other end is each group's QUERY_MEMBERS, keyed by (group id,
// query id): the groups in ascending order of their ids. Leaving a group never removes it. The query
// owns one of these as a member and its commit writes the rows; none of the operations commits.
//
// GROUP names the group's texts of the query side (see CPrstSQLQueryGroup) and offers name(),
// uniqueID(), contains(), _selectByName() and _selectByOID().
template <class QUERY, class GROUP>
class CPrstQueryGroupLinks {
public:
    using groups_t = CPrstBiLinkByIndexAttr<QUERY, GROUP, CPrstBiLink2OrderedMany, 1>;
    using group_ptr_t = CPrstLinkUserClassPtr<GROUP>;
    using group_object_ptr_t = CPrstObjectPtr<GROUP>;
    using iterator = typename groups_t::iterator;

    CPrstQueryGroupLinks(QUERY* owner, const std::string& table)
        : m_owner(owner), m_groups(GROUP::queryEndName(), table, GROUP::biLinkID(), GROUP::QUERY_MEMBERS_NAME(), owner,
                                   GROUP::linkTableName(), true, std::string()) {}
    // The other's description for another owner, with nothing loaded.
    CPrstQueryGroupLinks(const CPrstQueryGroupLinks& other, QUERY* owner)
        : m_owner(owner), m_groups(other.m_groups, owner) {}
    CPrstQueryGroupLinks(const CPrstQueryGroupLinks&) = delete;
    CPrstQueryGroupLinks& operator=(const CPrstQueryGroupLinks&) = delete;

    // Called once the owner's attributes are built: leaving a group or removing the query never
    // removes a group. The state flag stays as the owner set it, so that the query's commit, refresh
    // and rollback reach its groups.
    void init() { m_groups.setRemoveDestinations(false); }

    CPrstBiLinkKey _groupKey(int32_t group) const { return CPrstBiLinkKey(group, m_owner->uniqueID()); }
    bool isMember(int32_t group) { return m_groups.contains(_groupKey(group)); }

    // Files the query in the group that the pointer holds or loads; one under its key is replaced.
    template <class PTR>
    void joinGroup(const PTR& group, bool linkFlag) {
        const hlx::CLinkFlagScope flag(m_linkFlag, linkFlag);
        const int32_t id = group->uniqueID();
        m_groups.insert(_groupKey(id), group);
    }
    // Takes the group out of the list and returns it; throws when it is not there.
    group_ptr_t leaveGroup(int32_t group, bool linkFlag) {
        const hlx::CLinkFlagScope flag(m_linkFlag, linkFlag);
        return m_groups.remove(_groupKey(group), true);
    }
    void _leaveGroups(bool linkFlag) {
        std::vector<int32_t> numbers;
        for (iterator it = m_groups.begin(); it != m_groups.end(); ++it)
            numbers.push_back(static_cast<int32_t>((*it)->key().first()));
        for (auto it = numbers.rbegin(); it != numbers.rend(); ++it)
            leaveGroup(*it, linkFlag);
    }
    // The group of the id, or an empty pointer.
    group_object_ptr_t _findGroup(int32_t group) {
        group_object_ptr_t result(_session(), nullptr);
        GROUP& groups = requiredPrototype<GROUP>(_session(), _site(__LINE__, GROUP::findLocation()));
        CPrstUserClassPtrList<GROUP, GROUP> found(_session(), groups._selectByOID(group, 6));
        if (!found.empty())
            result = found.front();
        return result;
    }
    // Leaves every group, then joins the groups that the comma list names, by name first, by unsigned
    // id second; the groups joined before a failing entry stay joined.
    void _groups(const std::string& text) {
        _leaveGroups(true);
        GROUP& groups = requiredPrototype<GROUP>(_session(), _site(__LINE__, GROUP::groupsLocation()));
        std::string rest = text;
        std::string field;
        while (hlx::next_token(rest, ',', field)) {
            {
                CPrstUserClassPtrList<GROUP, GROUP> byName(_session(),
                                                           groups._selectByName(field, 6, DEFAULT_QUERY_VALUE()));
                if (!byName.empty()) {
                    joinGroup(byName.front(), true);
                    continue;
                }
            }
            int32_t number = 0;
            group_object_ptr_t found(_session(), nullptr);
            if (hlx::readLinkedNumber(field, number))
                found = _findGroup(number);
            if (found.get() == nullptr)
                hlx::raise<CPrstException<14>>(_site(__LINE__, GROUP::groupsLocation()),
                                               HLX_MSG(GROUP::noGroupMessage()).push(field),
                                               HLX_MSG("No such group."));
            joinGroup(found, true);
        }
    }
    // The groups' names (ids in a numeric session) in key order, joined by ",".
    std::string _groupsText() {
        const CPrstContext* context = m_owner->context();
        const bool numeric = context != nullptr && (context->numeric() & 0xFF) != 0;
        std::string text;
        for (iterator it = m_groups.begin(); it != m_groups.end(); ++it) {
            if (!text.empty())
                text += ",";
            if (numeric)
                text += std::to_string(static_cast<int32_t>((*it)->key().first()));
            else
                text += it.dest()->name();
        }
        return text;
    }
    // Moves the query from the group of the first id to that of the second, on the query's own list,
    // which the caller's commit of the query writes. Both groups are found before anything changes.
    void move(int32_t from, int32_t to, bool linkFlag) {
        const group_object_ptr_t source = _findGroup(from);
        if (source.get() == nullptr)
            hlx::raise(_site(__LINE__, GROUP::moveLocation()), HLX_MSG(GROUP::noSourceMessage()).push(from),
                       HLX_MSG(GROUP::noSourceReason()));
        if (!isMember(from))
            hlx::raise(_site(__LINE__, GROUP::moveLocation()),
                       HLX_MSG(GROUP::notInSourceMessage()).push(GROUP::queryLabel(*m_owner)).push(source->name()),
                       HLX_MSG(GROUP::notInSourceReason()));
        const group_object_ptr_t target = _findGroup(to);
        if (target.get() == nullptr)
            hlx::raise(_site(__LINE__, GROUP::moveLocation()), HLX_MSG(GROUP::noTargetMessage()).push(to),
                       HLX_MSG(GROUP::noTargetReason()));
        leaveGroup(from, true);
        joinGroup(target, linkFlag);
    }
    // A commit of a user writes no group the token may not write.
    template <class TOKEN>
    void checkCommit(const TOKEN& token) {
        checkFarEndRights<GROUP>(m_groups, token, GROUP::consoleClassName());
    }

    iterator begin() { return m_groups.begin(); }
    iterator end() { return m_groups.end(); }
    groups_t& attribute() { return m_groups; }
    bool linkFlag() const { return m_linkFlag; }

private:
    CPrstDBSession* _session() const { return m_owner->contextSession(); }
    // The query is the object of every failure of its group list.
    hlx::CThrowSite _site(int line, const char* where) const {
        return hlx::CThrowSite{__FILE__, line, HLX_MODULE, hlx::typeNameOf(m_owner), m_owner, where};
    }

    QUERY* m_owner;
    groups_t m_groups;
    bool m_linkFlag = false;
};
