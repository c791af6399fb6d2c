#pragma once

#include <cstddef>
#include <netdb.h>
#include <sys/socket.h>

namespace hlx {

// The resolver calls that host lookups make, behind one interface so that tests can answer
// them without a name service. Only the reentrant calls are offered.
class CIHostResolver {
public:
    virtual ~CIHostResolver() = default;

    // As getaddrinfo: 0 or an EAI_ code; a list handed out is released with freeAddrInfo.
    virtual int getAddrInfo(const char* name, const addrinfo& hints, addrinfo** result) = 0;
    virtual void freeAddrInfo(addrinfo* list) = 0;
    // As getnameinfo for the host part only.
    virtual int getNameInfo(const sockaddr* address, socklen_t length, char* host, size_t hostLength, int flags) = 0;
    // As gethostname: 0 or -1.
    virtual int getHostName(char* buffer, size_t length) = 0;

    // The resolver in use: the system's unless another was installed.
    static CIHostResolver& instance();
    // Installs a resolver (null: the system's again) and returns the one it replaces. Meant for
    // start-up and tests; the caller keeps ownership.
    static CIHostResolver* install(CIHostResolver* resolver);
};

} // namespace hlx
