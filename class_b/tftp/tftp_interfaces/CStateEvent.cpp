/*
 * Builds, frees and prints the event that carries a transfer's record, and finds it again behind a
 * general event pointer.
 */
#include "tftp_interfaces/CStateEvent.h"

#include "tftp_interfaces/CState.h"

#include <string>

// Without a record the instance is "0".
CStateEvent::CStateEvent(CState* state)
    : CAppEvent(modifyName(), "transfer", std::to_string(state != nullptr ? state->id() : 0)), m_state(state) {}

CStateEvent::~CStateEvent() {
    delete m_state;
}

void CStateEvent::toStringMap(hlx::CStringMap& map) const {
    CAppEvent::toStringMap(map);
    if (m_state != nullptr)
        m_state->toStringMap(map);
}

CStateEvent* CStateEvent::stateEvent(const CAppEventPtr& event) {
    return dynamic_cast<CStateEvent*>(event.get());
}
