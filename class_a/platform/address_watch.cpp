#include "platform/address_watch.h"

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hlx::platform {

namespace {
class CNetlinkAddressWatch : public CIAddressWatch {
public:
    ~CNetlinkAddressWatch() override {
        if (m_handle >= 0)
            ::close(m_handle);
    }

    bool arm() override {
        if (m_handle < 0 && !_open())
            return false;
        char buffer[8192];
        // ENOBUFS only says that notices were lost while nobody read them; they are discarded anyway.
        while (::recv(m_handle, buffer, sizeof buffer, MSG_DONTWAIT) >= 0 || errno == ENOBUFS || errno == EINTR) {
        }
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }

    int handle() const override { return m_handle; }

private:
    bool _open() {
        const int handle = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (handle < 0)
            return false;
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
        if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const int error = errno;
            ::close(handle);
            errno = error;
            return false;
        }
        m_handle = handle;
        return true;
    }

    int m_handle = -1;
};
} // namespace

std::unique_ptr<CIAddressWatch> createAddressWatch() {
    return std::make_unique<CNetlinkAddressWatch>();
}

} // namespace hlx::platform
