#pragma once

#include "platform/event.h"

#include <ace/Reactor_Impl.h>

namespace hlx {

// The non-template type of every reactor of the framework, so that code holding an ACE_Reactor
// can reach what ACE's interface lacks on Linux: the registration of waitable events.
class CGeneralReactorBase : public ACE_Reactor_Impl {
public:
    ~CGeneralReactorBase() override;

    // Registers a handler whose handle_signal (0, info, null) runs on the reactor's thread when the
    // event is signalled; info->si_fd is the event's handle. An event handle of -1 stands for the
    // handler's own handle. An auto-reset event is taken when the wait reports it; a manual-reset
    // one stays signalled until its handler resets it. Returns the registration's slot index (0 or
    // more), or -1. Removal is remove_handler with the event handle; any mask ends it.
    virtual int registerEventHandler(ACE_Event_Handler* handler, ACE_HANDLE eventHandle, bool autoReset) = 0;

    int registerEventHandler(ACE_Event_Handler* handler, const platform::CEvent& event) {
        return registerEventHandler(handler, event.handle(), !event.manualReset());
    }
};

} // namespace hlx
