#include "standard/CTaskRegistry.h"

#include "platform/thread_id.h"

void CTaskRegistry::registerTask(const std::string& name) {
    const uint32_t id = hlx::platform::threadId();
    if (m_names.find(id) != m_names.end())
        HLX_THROW("CTaskRegistry::registerTask",
                  HLX_MSG("Failed to register thread %1 with name %2 in the task registry.").push(id).push(name),
                  HLX_MSG("Task already registered."));
    m_names.emplace(id, name);
}

void CTaskRegistry::deregisterTask() {
    const uint32_t id = hlx::platform::threadId();
    auto it = m_names.find(id);
    if (it == m_names.end())
        HLX_THROW("CTaskRegistry::deregisterTask",
                  HLX_MSG("Failed to de-register thread %1 from the task registry.").push(id),
                  HLX_MSG("Task not registered."));
    m_names.erase(it);
}

std::string CTaskRegistry::taskName(uint32_t threadId) const {
    auto it = m_names.find(threadId);
    return it != m_names.end() ? it->second : std::string("unregistered-task");
}
