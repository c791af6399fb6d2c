#include "kestrel_admin/CRConsoleHandlerSet.h"

#include "rconsole_base/CRConsoleHandler.h"

CRConsoleHandlerSet::~CRConsoleHandlerSet() = default;

bool CRConsoleHandlerSet::add(CRConsoleHandler* handler) {
    return m_handlers.insert(handler).second;
}

bool CRConsoleHandlerSet::remove(CRConsoleHandler* handler) {
    return m_handlers.erase(handler) != 0;
}

void CRConsoleHandlerSet::closeAll() {
    for (CRConsoleHandler* handler : m_handlers)
        handler->shutdownConnection();
    for (CRConsoleHandler* handler : m_handlers)
        destroy(handler);
    m_handlers.clear();
}

void CRConsoleHandlerSet::destroy(CRConsoleHandler* handler) {
    // stop returns once the handler's thread has ended, so nothing runs in the handler when it goes.
    handler->stop();
    delete handler;
}
