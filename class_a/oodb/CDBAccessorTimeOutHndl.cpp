#include "oodb/CDBAccessorTimeOutHndl.h"

#include "oodb/CDBAccessorI.h"
#include "oodb/CDBAccessorTimeOutACT.h"
#include "oodb/CDBController.h"

CDBAccessorTimeOutHndl::~CDBAccessorTimeOutHndl() = default;

int CDBAccessorTimeOutHndl::handle_timeout(const ACE_Time_Value& now, const void* token) {
    const auto* act = static_cast<const CDBAccessorTimeOutACT*>(token);
    CDBAccessorI* accessor = act != nullptr ? act->accessor() : nullptr;
    if (accessor == nullptr)
        return 0;
    const uint64_t thread = act->threadId();
    try {
        accessor->markTimedOut(thread);
        // Only the named thread's hold: if it freed the lock as the timer fired, the next holder
        // keeps it.
        if (CDBController* controller = accessor->controller())
            controller->databaseLock().breakHold(thread);
    } catch (...) {
        // Nothing may leave the reactor's dispatch; the mark is all that could have failed.
    }
    return 0;
}
