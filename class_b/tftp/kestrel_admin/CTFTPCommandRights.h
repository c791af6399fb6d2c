#pragma once

#include <cstdint>
#include <string>

class CUserAccessToken;

// The rights a session needs on all tables of the Administrators domain to run a service command:
// write for the commands that change the service (its settings, the administrator password, its
// transfers, the publisher's subscribers and archive), read for those that only reveal its state.
// Administrator and clear-mode sessions hold every right there; the database commands check their own.
namespace kestrel_admin {

// 0 when the command needs no right here.
int32_t requiredRight(const std::string& command);
// Throws CSecurityException ("Failed to pass security check.") when the token lacks the right.
void checkCommandRights(const std::string& command, const CUserAccessToken& token);

} // namespace kestrel_admin
