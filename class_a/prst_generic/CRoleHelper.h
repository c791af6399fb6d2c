#pragma once

#include "oodb_persistence/CPrstUserClassPtr.h"
#include "security/CDomainID.h"
#include "security/CTableRights.h"
#include "security/CTableRightsEntry.h"

#include <deque>
#include <map>
#include <string>

class CPrstCapability;
class CPrstContext;
class CPrstDBSession;

// Turns the console's texts into rights objects and back, for roles and user accounts: a
// capabilities text ("domain:read/user_role:read,write") into table rights and new capabilities, and
// a domain list ("Lab,Operators" or "5,7") into domain ids. In a numeric session (the context's flag)
// domains are decimal ids and nothing is looked up; otherwise they are names. Used on the thread of
// the owner's context.
class CRoleHelper {
public:
    using capability_ptr_t = CPrstObjectPtr<CPrstCapability>;
    using capabilities_t = std::map<std::string, capability_ptr_t>;
    using domain_list_t = std::deque<CDomainID>;

    explicit CRoleHelper(CPrstContext* context);
    CRoleHelper(const CDomainID& role, CPrstContext* context);
    CRoleHelper(const CRoleHelper& other);
    CRoleHelper& operator=(const CRoleHelper&) = delete;
    virtual ~CRoleHelper();

    // The role that new capabilities name; -1 until the owner sets it.
    const CDomainID& roleID() const { return m_roleID; }
    void setRoleID(const CDomainID& role) { m_roleID = role; }

    // Adds the rights of the text to the entry (a table named twice gets both rights), then
    // addDomainRead. An unknown table fails, the items before it staying.
    void _tableRights(const std::string& text, CTableRightsEntry& entry) const;
    // Every role reads domains: unless the entry grants read on "domain" as every rights check reads
    // it (the "domain" line, else "*"), the "domain" line becomes what the entry gives there, with read.
    // A role's text and its login's rights both come through here.
    static void addDomainRead(CTableRightsEntry& entry);
    std::string _tableRightsToString(const CTableRightsEntry& entry) const;
    // One new capability per table of the entry, for the helper's role, none committed: the owner's
    // commit writes them with their links. A table already in the map keeps its capability.
    void _createCapabilities(const CTableRightsEntry& entry, capabilities_t& capabilities) const;
    // "*" or a console object name of the session, exactly.
    bool _isKnownTable(const std::string& table) const;

    // The domain's name, or its decimal id in a numeric session or when no domain has it.
    std::string _translateToString(const CDomainID& domain) const;
    std::string _translateListToString(const domain_list_t& domains) const;
    // A domain's name first, then a plain decimal id; in a numeric session any number.
    CDomainID _translateFromString(const std::string& text) const;
    // Items between commas, blanks around them dropped, appended in order; a failing item ends it.
    void _translateListFromString(const std::string& text, domain_list_t& domains) const;
    // "domain::capabilities" per domain of the rights, joined by "//".
    std::string _allTableRightsToString(const CTableRights& rights) const;

    CPrstContext* context() const { return m_context; }
    CPrstDBSession* session() const { return m_session; }

private:
    bool _numeric() const;

    CDomainID m_roleID;
    CPrstContext* m_context;
    CPrstDBSession* m_session;
};
