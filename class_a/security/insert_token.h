#pragma once

#include "security/CUserAccessToken.h"

#include <string>

namespace hlx {

// The token whose domains a record that a user inserts into the table joins. A login without a
// minimum-create list gives a copy of the user's token. Otherwise the result holds the inherent
// Observers right and every listed domain in which the user may use the table, with the user's
// entry for it: each domain that allowsTable passes, and, for a database super user (an entry for
// the Administrators domain), every listed domain, also one that is none of the user's roles, which
// joins with an empty entry. Never throws for a listed domain.
CUserAccessToken insertDomainToken(const CUserAccessToken& source, const std::string& table);

} // namespace hlx
