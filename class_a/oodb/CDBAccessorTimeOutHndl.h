#pragma once

#include <ace/Event_Handler.h>

// The handler of a controller's lock timer: when the timer fires, on the manager's thread, it breaks
// the hold that the token names, if that hold still lasts, and so marks its thread as timed out.
class CDBAccessorTimeOutHndl : public ACE_Event_Handler {
public:
    CDBAccessorTimeOutHndl() : ACE_Event_Handler(nullptr, 0) {}
    ~CDBAccessorTimeOutHndl() override;

    // Always 0, so the reactor keeps the handler.
    int handle_timeout(const ACE_Time_Value& now, const void* token) override;
};
