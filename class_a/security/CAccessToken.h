#pragma once

#include "security/CDomainID.h"
#include "standard/CObject.h"

#include <set>
#include <string>

// The rights that a logged-in party carries: the domains it belongs to, and what its subclass adds.
// The text conversions throw unless the subclass provides them.
class CAccessToken : public hlx::CObject {
public:
    using domains_t = std::set<CDomainID>;

    CAccessToken() = default;
    CAccessToken(const CAccessToken& other) = default;
    CAccessToken& operator=(const CAccessToken& other) = default;
    ~CAccessToken() override;

    bool fromString(const std::string& text) override;
    std::string string() const override;

    virtual void revokeAll() = 0;
    virtual void updateMemberships() = 0;

    // One place per domain number.
    const domains_t& domains() const { return m_domains; }

protected:
    domains_t m_domains;

private:
    [[noreturn]] void _unsupported() const;
};
