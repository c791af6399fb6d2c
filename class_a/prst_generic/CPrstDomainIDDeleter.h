#pragma once

#include "oodb_persistence/CPrstDBSession.h"
#include "security/CDomainID.h"

#include <cstdint>

// Removes what refers to a domain id, for a domain that goes: bound to a session, it finds the
// records of CLASS that name the id and takes the id out of them, committing each at once. Each
// instance is specialised for the records it treats.
template <class OWNER, class CLASS>
class CPrstDomainIDDeleter;

class CPrstDomainMemberships;

// The memberships records: the id leaves every one that lists it (not forced, so the Administrators
// id stays). The records are found page by page, each page by a new selection, since a selection
// continued after some of its rows changed would pass over rows still to be treated.
template <>
class CPrstDomainIDDeleter<CPrstDomainMemberships, CPrstDomainMemberships> {
public:
    // The rows of one page.
    static constexpr int32_t kPageSize = 100;

    explicit CPrstDomainIDDeleter(CPrstDBSession* session) : m_session(session) {}

    // The number of records that lost the id.
    int32_t operator()(const CDomainID& domain);

private:
    CPrstDBSession* m_session;
};

class CPrstDomain;
class CPrstDeviceAccessControl;
class CPrstRole;
class CPrstUserAccessControl;

// The access-control entries of a domain id ("accesscontrol.domainid"): each goes, committed at once,
// every round a new select of up to a page, until one returns none. Nothing when the session does not
// know the entries' class.
template <class ENTRY>
class CPrstEntryDomainIDDeleter {
public:
    static constexpr int32_t kPageSize = 100;

    explicit CPrstEntryDomainIDDeleter(CPrstDBSession* session) : m_session(session) {}

    // The number of entries removed.
    int32_t operator()(const CDomainID& domain);
    int32_t deleteByDomainID(const CDomainID& domain) { return (*this)(domain); }

private:
    CPrstDBSession* m_session;
};

// The device entries of a domain that goes.
template <>
class CPrstDomainIDDeleter<CPrstDomain, CPrstDeviceAccessControl>
    : public CPrstEntryDomainIDDeleter<CPrstDeviceAccessControl> {
public:
    using CPrstEntryDomainIDDeleter::CPrstEntryDomainIDDeleter;
};

// The user entries of a role that goes, by the role's domain id.
template <>
class CPrstDomainIDDeleter<CPrstRole, CPrstUserAccessControl>
    : public CPrstEntryDomainIDDeleter<CPrstUserAccessControl> {
public:
    using CPrstEntryDomainIDDeleter::CPrstEntryDomainIDDeleter;
};
