#pragma once

#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstBiLink2OrderedMany.h"
#include "oodb_persistence/CPrstBiLinkByIndexAttr.h"
#include "oodb_persistence/CPrstBiLinkKey.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstLinkUserClassPtr.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "prst_generic/CLinkFlagScope.h"
#include "prst_generic/CPrstFarEndRights.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "prst_generic/CPrstSecuredQuery.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "standard/CTimeT.h"
#include "standard/hlx_text.h"

#include <cstdint>
#include <string>
#include <vector>

// A group of stored queries (the SQL query groups and the SNMP query groups): a named, described,
// secured record whose members are the QUERY_MEMBERS end of the two-way link whose other end is each
// query's group list, keyed by (group id, query id), so a group lists its queries in ascending order
// of their ids. Removing a member or the group never removes a query. Text form: key=value lines
// description, domains, mod_time, name, oid (the members are not part of it).
//
// SELF names its class, table, link table, the query's end of the link and its texts (see
// CPrstSQLQueryGroup), and holds the members attribute, built from _newMembers in its own member
// list, so that the attribute is given its owner as a SELF; QUERY is the member class, which offers
// name() and uniqueID().
template <class SELF, class QUERY>
class CPrstQueryGroup : public CPrstSecuredQuery<SELF> {
public:
    using base_t = CPrstSecuredQuery<SELF>;
    using list_t = typename base_t::list_t;
    using members_t = CPrstBiLinkByIndexAttr<SELF, QUERY, CPrstBiLink2OrderedMany, 0>;
    using link_t = CPrstBiLink2OrderedMany<SELF, QUERY>;
    using query_ptr_t = CPrstLinkUserClassPtr<QUERY>;
    using iterator = typename members_t::iterator;

    static const std::string& QUERY_MEMBERS_NAME() {
        static const std::string name("QUERY_MEMBERS");
        return name;
    }
    // The identity of the membership rows: "CPrstBiLink2OrderedMany" on the link table.
    static CPrstID biLinkID() {
        return CPrstID(link_t::classNameConstant(), false, CPrstSimpleID(SELF::linkTableName(), -1));
    }

    CPrstQueryGroup(CPrstContext* context, bool persistent)
        : base_t(context, SELF::classNameConstant(), false, SELF::tableName(), SELF::tableName(), persistent),
          m_name("NAME", kString(), SELF::tableName(), std::string(), this),
          m_description("DESCRIPTION", kString(), SELF::tableName(), std::string(), this) {}
    CPrstQueryGroup(CPrstContext* context, const CPrstID& id, bool persistent)
        : base_t(context, id, SELF::tableName(), persistent),
          m_name("NAME", kString(), SELF::tableName(), std::string(), this),
          m_description("DESCRIPTION", kString(), SELF::tableName(), std::string(), this) {}
    // The other's values in records of its own; no members are loaded.
    CPrstQueryGroup(const CPrstQueryGroup& other)
        : base_t(other), m_name(other.m_name, this), m_description(other.m_description, this) {}
    // The other's first-class part and secured record (the rights become none), name and description;
    // SELF's assignment adds the members attribute. With the id both objects stand for one group.
    CPrstQueryGroup& operator=(const CPrstQueryGroup& other) {
        if (this == &other)
            return *this;
        this->_assignSecured(other);
        m_name = other.m_name;
        m_description = other.m_description;
        return *this;
    }
    // SELF's members attribute.
    members_t& _links() { return static_cast<SELF*>(this)->m_memberLinks; }
    ~CPrstQueryGroup() override = default;

    // "oid" (when present), "name" (required), "description" (empty when missing), "domains" and
    // "mod_time" (an unreadable time stores 0); the steps before a failure stay done.
    bool fromString(const std::string& text) override {
        const hlx::CStringMap pairs(text, "\n", 0, false);
        if (pairs.exists("oid"))
            this->setOID(pairs.getLong("oid"));
        if (pairs.get("name", std::string()).empty())
            hlx::raise(HLX_SITE(SELF::stringLocation()), HLX_MSG(SELF::textFailure()), HLX_MSG("Missing 'name' key."));
        setName(pairs.get("name"));
        setDescription(pairs.get("description", std::string()));
        if (pairs.exists("domains"))
            this->_record().fromString(pairs.get("domains"));
        if (pairs.exists("mod_time")) {
            hlx::CTimeT time(0);
            time.set(pairs.get("mod_time"));
            this->modTime() = time;
        }
        return true;
    }
    std::string string() const override {
        hlx::CStringMap pairs(false);
        pairs.set("name", name());
        pairs.set("oid", std::to_string(this->uniqueID()));
        pairs.set("description", description());
        pairs.set("mod_time", modTimeValue().dateUTC());
        pairs.set("domains", this->_record().string());
        return pairs.string();
    }

    // A commit of a user (the group carries a token) writes no query the token may not write.
    void commit(int32_t mode, int32_t dbMode) override {
        if (this->hasAccessToken())
            checkFarEndRights<QUERY>(_links(), this->accessToken(), QUERY::consoleClassName());
        base_t::commit(mode, dbMode);
    }
    using base_t::commit;

    const std::string& name() const { return m_name.value(); }
    void setName(const std::string& name) { m_name = name; }
    const std::string& description() const { return m_description.value(); }
    void setDescription(const std::string& description) { m_description = description; }
    hlx::CTimeT modTimeValue() const { return this->modTime().value(); }

    // The members.
    CPrstBiLinkKey _memberKey(int32_t query) const { return CPrstBiLinkKey(this->uniqueID(), query); }
    bool contains(int32_t query) { return _links().contains(_memberKey(query)); }
    uint32_t memberCount() { return _links().size(); }
    query_ptr_t memberAt(int32_t query) { return _links()[_memberKey(query)]; }
    // Puts the query that the pointer holds or loads into the list; one under its key is replaced.
    template <class PTR>
    void appendMember(const PTR& query, bool linkFlag) {
        const hlx::CLinkFlagScope flag(m_linkFlag, linkFlag);
        const int32_t id = query->uniqueID();
        _links().insert(_memberKey(id), query);
    }
    query_ptr_t removeMember(int32_t query, bool linkFlag) {
        const hlx::CLinkFlagScope flag(m_linkFlag, linkFlag);
        return _links().remove(_memberKey(query), true);
    }
    void _clearMembers(bool linkFlag) {
        const hlx::CLinkFlagScope flag(m_linkFlag, linkFlag);
        std::vector<int32_t> queries;
        for (iterator it = _links().begin(); it != _links().end(); ++it)
            queries.push_back(static_cast<int32_t>((*it)->key().second()));
        for (auto it = queries.rbegin(); it != queries.rend(); ++it)
            removeMember(*it, true);
    }
    // The members' names (ids in a numeric session) in key order, joined by ",".
    std::string membersString() {
        const bool numeric = this->context() != nullptr && (this->context()->numeric() & 0xFF) != 0;
        std::string text;
        for (iterator it = _links().begin(); it != _links().end(); ++it) {
            if (!text.empty())
                text += ",";
            if (numeric)
                text += std::to_string(static_cast<int32_t>((*it)->key().second()));
            else
                text += it.dest()->name();
        }
        return text;
    }
    // Replaces the members by the queries that the comma list names, by name first, by unsigned id
    // second; the members removed and those added before a failing entry stay so.
    void _members(const std::string& text, bool linkFlag) {
        std::string rest = text;
        _clearMembers(linkFlag);
        QUERY& queries = requiredPrototype<QUERY>(this->contextSession(), HLX_SITE(SELF::membersLocation()));
        std::string entry;
        while (hlx::next_token(rest, ',', entry)) {
            {
                CPrstUserClassPtrList<QUERY, QUERY> byName(this->contextSession(),
                                                           queries.selectByName(entry, 6, DEFAULT_QUERY_VALUE()));
                if (!byName.empty()) {
                    appendMember(byName.front(), linkFlag);
                    continue;
                }
            }
            int32_t number = 0;
            if (!hlx::readLinkedNumber(entry, number))
                _noSuchQuery(entry);
            CPrstUserClassPtrList<QUERY, QUERY> byID(this->contextSession(), queries.selectByOID(number, 6));
            if (byID.empty())
                _noSuchQuery(entry);
            appendMember(byID.front(), linkFlag);
        }
    }
    iterator membersBegin() { return _links().begin(); }
    iterator membersEnd() { return _links().end(); }
    members_t& members() { return _links(); }
    // The link flag of the member operations, put back when each returns; the two-way link keeps no
    // link modes, so nothing else reads it.
    bool linkFlag() const { return m_linkFlag; }

    // Lookups on the prototype ("query.name", "generic.oid"); the caller owns the list and its objects.
    list_t* _selectByName(const std::string& name, int32_t mode, int32_t count) {
        return this->selectByName(name, mode, count);
    }
    list_t* _selectByOID(int32_t oid, int32_t mode) { return this->selectByOID(oid, mode); }

    SELF* newInstance(const CPrstID& id, bool persistent) override {
        auto* made = new SELF(this->context(), id, persistent);
        made->setCloneFlags(this->cloneFlags());
        return made;
    }
    SELF* newInstance(bool persistent) override { return new SELF(this->context(), persistent); }

protected:
    // The members attribute of a new or stored group.
    static members_t _newMembers(SELF* owner) {
        return members_t(QUERY_MEMBERS_NAME(), SELF::tableName(), biLinkID(), SELF::queryEndName(), owner,
                         SELF::linkTableName(), false, std::string());
    }
    // The last step of SELF's constructors, once the members attribute is built.
    void _init() {
        this->_setAttrsState(true);
        CPrstUserClassFactory<link_t>(this->contextSession())
            .registerPrototype(link_t::classNameConstant(), hlx::CType2Type<link_t>());
        // Removing a member or the group never removes a query.
        _links().setRemoveDestinations(false);
    }

private:
    static const std::string& kString() {
        static const std::string type("[__DB_TYPE_STRING__]");
        return type;
    }

    [[noreturn]] void _noSuchQuery(const std::string& entry) {
        hlx::raise<CPrstException<14>>(HLX_SITE(SELF::membersLocation()), HLX_MSG(SELF::noQueryMessage()).push(entry),
                                       HLX_MSG(SELF::noQueryReason()));
    }

    CPrstAttr<std::string> m_name;
    CPrstAttr<std::string> m_description;
    bool m_linkFlag = false;
};
