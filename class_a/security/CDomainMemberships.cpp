/*
 * Keeps a set of domain numbers with their types, and reads, writes, merges and copies it.
 * Additions are plain set insertions, so the first type stored under a number stays until that
 * number is erased. Both fromString and assign start with an unforced clear and then pass over
 * number 0 in their source, so whatever stood under 0 before, type included, is still there
 * afterwards.
 */
#include "security/CDomainMemberships.h"

#include "standard/CNumberConversion.h"
#include "standard/CStringMap.h"

#include <iostream>

CDomainMemberships::CDomainMemberships()
    : m_domains{CDomainID(CDomainID::administrators().id(), CDomainID::user_role)} {}

// The set starts empty here, without the role that the default constructor puts in, so a copy of
// {0, 5} holds 5 alone.
CDomainMemberships::CDomainMemberships(const CDomainMemberships& other) : hlx::CObject(other) {
    assign(other);
}

CDomainMemberships& CDomainMemberships::operator=(const CDomainMemberships& other) {
    // assign clears this set before it reads the other, so assigning an object to itself would
    // lose every membership but 0.
    if (this != &other)
        assign(other);
    return *this;
}

CDomainMemberships::~CDomainMemberships() = default;

bool CDomainMemberships::fromString(const std::string& text) {
    const hlx::CStringMap map(text, "\n", 0, false);
    clear(false);
    for (const auto& [key, word] : map) {
        const int32_t id = hlx::CNumberConversion::toLong(key, 10);
        if (id != CDomainID::administrators().id())
            add(id, CDomainID::fromDomainTypeString(word));
    }
    return true;
}

std::string CDomainMemberships::string() const {
    hlx::CStringMap map(false);
    for (const CDomainID& domain : m_domains)
        map.set(domain.text(), CDomainID::toDomainTypeString(domain.type()));
    return map.string();
}

void CDomainMemberships::add(int32_t id, int32_t type) {
    m_domains.insert(CDomainID(id, type));
}

void CDomainMemberships::add(const domains_t& domains) {
    for (const CDomainID& domain : domains)
        m_domains.insert(CDomainID(domain.id(), domain.type()));
}

void CDomainMemberships::add(const CDomainID& domain, int32_t type) {
    m_domains.insert(CDomainID(domain.id(), type));
}

void CDomainMemberships::addIfMissing(const CDomainID& domain, int32_t type) {
    if (m_domains.count(domain) == 0)
        add(domain, type);
}

void CDomainMemberships::erase(int32_t id, bool force) {
    // The temporary has the type device, yet it also removes a role, because the set compares
    // numbers alone.
    if (force || id != CDomainID::administrators().id())
        m_domains.erase(CDomainID(id));
}

void CDomainMemberships::erase(const CDomainID& domain, bool force) {
    erase(domain.id(), force);
}

void CDomainMemberships::clear(bool force) {
    // The ids are copied first, because erase changes the set that a direct loop would be walking.
    const std::set<int32_t> all = ids();
    for (const int32_t id : all)
        erase(id, force);
}

std::set<int32_t> CDomainMemberships::ids() const {
    std::set<int32_t> result;
    for (const CDomainID& domain : m_domains)
        result.insert(domain.id());
    return result;
}

CDomainMemberships::domains_t CDomainMemberships::roles() const {
    domains_t result;
    for (const CDomainID& domain : m_domains)
        if (domain.type() == CDomainID::user_role)
            result.insert(domain);
    return result;
}

void CDomainMemberships::assign(const CDomainMemberships& other) {
    clear(false);
    for (const CDomainID& domain : other.m_domains)
        if (domain.id() != CDomainID::administrators().id())
            add(domain.id(), domain.type());
}

void CDomainMemberships::dump(const CDomainMemberships& other) {
    std::cerr << "Non-persistent domain memberships:\n";
    for (const CDomainID& domain : other.m_domains)
        std::cerr << "Domain ID = " << domain.toString() << '\n';
}
