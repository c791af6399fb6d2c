#pragma once

#include <ace/Event_Handler.h>

// The handler of the accessors' lock timers: when a timer fires, on the manager's thread, it marks
// the token's thread as timed out in the token's accessor and breaks that thread's hold of the
// database lock.
class CDBAccessorTimeOutHndl : public ACE_Event_Handler {
public:
    CDBAccessorTimeOutHndl() : ACE_Event_Handler(nullptr, 0) {}
    ~CDBAccessorTimeOutHndl() override;

    // Always 0, so the reactor keeps the handler.
    int handle_timeout(const ACE_Time_Value& now, const void* token) override;
};
