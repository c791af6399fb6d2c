/*
 * Hands the shared event to the subscriber's onEvent once per execute and does nothing for a null
 * subscriber; only hlx::CException is caught, so any other exception leaves execute.
 */
#include "tftp_interfaces/CCmdTFTPEvent.h"

#include "standard/CException.h"
#include "tftp_interfaces/CITFTPEventSubscriber.h"

CCmdTFTPEvent::CCmdTFTPEvent(CAppEventPtr event, CITFTPEventSubscriber* subscriber)
    : CAsyncCommand("tftp-event"), m_event(event), m_subscriber(subscriber) {}

CCmdTFTPEvent::~CCmdTFTPEvent() = default;

void CCmdTFTPEvent::execute(uint32_t) {
    if (m_subscriber == nullptr)
        return;
    try {
        m_subscriber->onEvent(m_event);
    } catch (hlx::CException&) {
        // One subscriber's failure must not end its task's loop.
    }
}

void CCmdTFTPEvent::complete() {}
