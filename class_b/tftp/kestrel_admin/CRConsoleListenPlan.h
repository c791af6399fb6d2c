#pragma once

#include <cstdint>
#include <string>

class CMasterController;

namespace kestrel_admin {

// The endpoints the console listens on when rconsole.listen_on is empty: the any-addresses of the
// families the host has, or their loopback addresses when the console runs in clear mode.
std::string defaultListenText(uint16_t port, bool hasIPv6, bool hasIPv4, bool loopbackOnly);

} // namespace kestrel_admin
