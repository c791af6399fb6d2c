#pragma once

#include "tftp_interfaces/CStateEvent.h"

class CICommandQueueTask;

// A receiver of application events. It belongs to a command-queue task: it registers with the event
// publisher from that task's thread, and every event reaches it there as a "tftp-event" command.
class CITFTPEventSubscriber {
public:
    // The task is not owned.
    explicit CITFTPEventSubscriber(CICommandQueueTask* task) : m_task(task) {}
    CITFTPEventSubscriber(const CITFTPEventSubscriber&) = delete;
    CITFTPEventSubscriber& operator=(const CITFTPEventSubscriber&) = delete;
    virtual ~CITFTPEventSubscriber();

    // On the task's thread, in the order in which the events were published to it.
    virtual void onEvent(CAppEventPtr event) = 0;

    CICommandQueueTask* task() const { return m_task; }

private:
    CICommandQueueTask* m_task;
};
