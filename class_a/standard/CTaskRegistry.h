#pragma once

#include "standard/CGeneralPtr.h"

#include <cstdint>
#include <map>
#include <string>

// Which task each registered thread serves, so that log lines can name it. The registry has no lock
// of its own: it is always reached through CTaskRegistryPtr, whose method lock serialises every call.
class CTaskRegistry {
public:
    CTaskRegistry() = default;
    virtual ~CTaskRegistry() = default;

    // Registers the calling thread under the name; throws when it is registered already.
    void registerTask(const std::string& name);
    // Removes the calling thread; throws when it is not registered.
    void deregisterTask();
    // The name of the thread with the kernel id, or "unregistered-task".
    std::string taskName(uint32_t threadId) const;

private:
    std::map<uint32_t, std::string> m_names;
};

using CTaskRegistryPtr = hlx::CGeneralPtr<CTaskRegistry, hlx::CMTOwnerPolicy, hlx::CMethodLockPolicy>;
