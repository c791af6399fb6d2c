#pragma once

#include <memory>

// Notice of changes to the host's interface addresses, so that sockets bound to them can be reopened.
namespace hlx::platform {

class CIAddressWatch {
public:
    virtual ~CIAddressWatch() = default;

    // Starts watching at the first call; every call also discards the changes noticed so far, so that the
    // handle reports only later ones. False on failure, with errno set.
    virtual bool arm() = 0;
    // A descriptor that is readable while a change is noticed and not yet discarded by arm(); -1 before the
    // first successful arm().
    virtual int handle() const = 0;
};

// Watches IPv4 and IPv6 address changes through a NETLINK_ROUTE socket.
std::unique_ptr<CIAddressWatch> createAddressWatch();

} // namespace hlx::platform
