/*
 * Answers host lookups with the system's calls until another resolver is installed. One atomic
 * pointer, shared by all threads, holds the choice: install() swaps it, instance() reads it, and
 * null stands for the system resolver.
 */
#include "standard/CIHostResolver.h"

#include <atomic>
#include <unistd.h>

namespace hlx {

namespace {
class CSystemHostResolver : public CIHostResolver {
public:
    int getAddrInfo(const char* name, const addrinfo& hints, addrinfo** result) override {
        return ::getaddrinfo(name, nullptr, &hints, result);
    }
    void freeAddrInfo(addrinfo* list) override { ::freeaddrinfo(list); }
    int getNameInfo(const sockaddr* address, socklen_t length, char* host, size_t hostLength, int flags) override {
        return ::getnameinfo(address, length, host, static_cast<socklen_t>(hostLength), nullptr, 0, flags);
    }
    int getHostName(char* buffer, size_t length) override { return ::gethostname(buffer, length); }
};

CSystemHostResolver& systemResolver() {
    // Built on first use, so a lookup made during static initialization finds it ready.
    static CSystemHostResolver resolver;
    return resolver;
}

std::atomic<CIHostResolver*> installed{nullptr};
} // namespace

CIHostResolver& CIHostResolver::instance() {
    // Pairs with the exchange in install(): a thread that sees the new pointer also sees the
    // object set up behind it.
    CIHostResolver* resolver = installed.load(std::memory_order_acquire);
    return resolver != nullptr ? *resolver : systemResolver();
}

CIHostResolver* CIHostResolver::install(CIHostResolver* resolver) {
    return installed.exchange(resolver, std::memory_order_acq_rel);
}

} // namespace hlx
