#pragma once

#include "extended/CAppEvent.h"
#include "standard/CGeneralPtr.h"

class CState;

// Events are shared across threads; the last holder deletes the event.
using CAppEventPtr = hlx::CGeneralPtr<CAppEvent, hlx::CMTOwnerPolicy, hlx::CNoMethodLockPolicy>;

// A change of a transfer: a "modify" event of the class "transfer" whose instance is the transfer
// number, carrying its own copy of the transfer's record.
class CStateEvent : public CAppEvent {
public:
    // Takes over the record (may be null) and deletes it with the event.
    explicit CStateEvent(CState* state);
    CStateEvent(const CStateEvent&) = delete;
    CStateEvent& operator=(const CStateEvent&) = delete;
    ~CStateEvent() override;

    // The event's keys, then the record's.
    void toStringMap(hlx::CStringMap& map) const override;

    const CState* state() const { return m_state; }

    // The event as a transfer event, or null for any other kind; the pointer keeps the ownership.
    static CStateEvent* stateEvent(const CAppEventPtr& event);

private:
    CState* m_state;
};
