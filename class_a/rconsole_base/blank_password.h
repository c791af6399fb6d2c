#pragma once

#include <string>

namespace hlx {

class CIPAddress;

// The password of a console login when none is set or given: server and client must agree on it.
const std::string& blankPassword();

// Whether the peer of a console connection is this host (127.0.0.0/8, ::1, ::ffff:127.0.0.0/104):
// while the administrator password is blank, only such peers log in with it.
bool isLocalPeer(const CIPAddress& address);

}  // namespace hlx
