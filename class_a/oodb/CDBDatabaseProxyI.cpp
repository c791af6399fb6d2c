#include "oodb/CDBDatabaseProxyI.h"

CDBDatabaseProxyI::CDBDatabaseProxyI(intptr_t value) : m_threads(std::make_unique<std::set<uint64_t>>()), m_value(value) {}

CDBDatabaseProxyI::~CDBDatabaseProxyI() = default;

void* CDBDatabaseProxyI::nativeDatabase() {
    return nullptr;
}

intptr_t CDBDatabaseProxyI::nativeHandle() {
    return 0;
}

void CDBDatabaseProxyI::registerThread(uint64_t thread) {
    m_threads->insert(thread);
}

int32_t CDBDatabaseProxyI::deregisterThread(uint64_t thread) {
    m_threads->erase(thread);
    return static_cast<int32_t>(m_threads->size());
}
