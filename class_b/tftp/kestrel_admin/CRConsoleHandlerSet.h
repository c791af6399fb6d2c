#pragma once

#include <cstddef>
#include <set>

class CMasterController;
class CRConsoleHandler;

// The live handlers of one acceptor, which it owns. Used on the acceptor's thread only.
class CRConsoleHandlerSet {
public:
    explicit CRConsoleHandlerSet(CMasterController* controller) : m_controller(controller) {}
    // Frees the set only; closeAll ends the handlers.
    virtual ~CRConsoleHandlerSet();
    CRConsoleHandlerSet(const CRConsoleHandlerSet&) = delete;
    CRConsoleHandlerSet& operator=(const CRConsoleHandlerSet&) = delete;

    // False when the handler is already in.
    virtual bool add(CRConsoleHandler* handler);
    // False when it is not in.
    virtual bool remove(CRConsoleHandler* handler);
    // Shuts every connection down first, which wakes a handler blocked in a send or in its login, then
    // stops and destroys each handler and empties the set.
    void closeAll();
    size_t size() const { return m_handlers.size(); }

    // Stops the handler's task and destroys it.
    static void destroy(CRConsoleHandler* handler);

private:
    std::set<CRConsoleHandler*> m_handlers;
    CMasterController* m_controller;
};
