#pragma once

#include "security/CDomainID.h"
#include "standard/CObject.h"

#include <cstdint>
#include <set>
#include <string>

// The domains an object belongs to, one membership per domain number, each keeping the type it was
// added with. The Administrators membership (0) is protected: erase and clear remove it only when
// forced, and assign and fromString leave it as it was. A new set holds it as a role.
class CDomainMemberships : public hlx::CObject {
public:
    using domains_t = std::set<CDomainID>;

    CDomainMemberships();
    // Takes every membership but the Administrators one.
    CDomainMemberships(const CDomainMemberships& other);
    CDomainMemberships& operator=(const CDomainMemberships& other);
    ~CDomainMemberships() override;

    // "id=type" lines; the id 0 is skipped, other memberships but 0 are dropped first.
    bool fromString(const std::string& text) override;
    // "id=type" lines in the text order of the ids ("10" before "2").
    std::string string() const override;

    // A membership that exists keeps its type.
    virtual void add(int32_t id, int32_t type);
    virtual void add(const domains_t& domains);
    virtual void add(const CDomainID& domain, int32_t type);
    virtual void addIfMissing(const CDomainID& domain, int32_t type);
    virtual void erase(int32_t id, bool force);
    virtual void erase(const CDomainID& domain, bool force);
    virtual void clear(bool force);
    virtual std::set<int32_t> ids() const;
    // The memberships of type user_role.
    virtual domains_t roles() const;
    using hlx::CObject::assign;
    virtual void assign(const CDomainMemberships& other);
    // Lists the other's memberships on the standard error stream.
    virtual void dump(const CDomainMemberships& other);

private:
    domains_t m_domains;
};
