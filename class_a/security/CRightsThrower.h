#pragma once

#include <cstdint>

class CDomainID;
class CUserAccessToken;

// The guard of a privileged command: constructing one returns only when the token holds the right
// (any of its bits) in the domain on all tables, that is on the domain's "*" line; otherwise it throws
// CSecurityException. A line for a named table never passes, and the all-rights flag plays no part.
class CRightsThrower {
public:
    CRightsThrower(const CDomainID& domain, const CUserAccessToken& token, int32_t right);
    CRightsThrower(const CRightsThrower&) = delete;
    CRightsThrower& operator=(const CRightsThrower&) = delete;
    ~CRightsThrower() = default;
};
