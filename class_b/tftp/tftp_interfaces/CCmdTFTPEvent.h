#pragma once

#include "extended/CAsyncCommand.h"
#include "tftp_interfaces/CStateEvent.h"

#include <cstdint>

class CITFTPEventSubscriber;

// Carries one event to one subscriber on the subscriber's task thread. The command shares the event, so
// the event lives until the last subscriber's command is gone.
class CCmdTFTPEvent : public CAsyncCommand {
public:
    // The subscriber is not owned and must outlive the command.
    CCmdTFTPEvent(CAppEventPtr event, CITFTPEventSubscriber* subscriber);
    ~CCmdTFTPEvent() override;

    // A failure of the subscriber (hlx::CException) ends with the command and does not reach the task.
    void execute(uint32_t threadIndex) override;
    // Nobody waits for an event.
    void complete() override;

    const CAppEventPtr& event() const { return m_event; }
    CITFTPEventSubscriber* subscriber() const { return m_subscriber; }

private:
    CAppEventPtr m_event;
    CITFTPEventSubscriber* m_subscriber;
};
