#include "oodb/CDBAccessorTimeOutHndl.h"

#include "oodb/CDBAccessorTimeOutACT.h"
#include "oodb/CDBController.h"

CDBAccessorTimeOutHndl::~CDBAccessorTimeOutHndl() = default;

int CDBAccessorTimeOutHndl::handle_timeout(const ACE_Time_Value& now, const void* token) {
    const auto* act = static_cast<const CDBAccessorTimeOutACT*>(token);
    CDBController* controller = act != nullptr ? act->controller() : nullptr;
    if (controller == nullptr)
        return 0;
    // Read before the break: once the lock is free, the next holder's arming rewrites the token.
    const uint64_t thread = act->threadId();
    const uint64_t hold = act->hold();
    // A hold that ended as the timer fired is not the named one any more: the next holder keeps it,
    // and no thread is marked.
    controller->databaseLock().breakHold(thread, hold);
    return 0;
}
