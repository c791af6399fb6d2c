/*
 * Fans an event out to the subscribers of other threads by queueing one command per subscriber, so
 * the handling is left to the subscriber's task and not done inside publish. The thread serial is
 * the key throughout: it limits a thread to one entry, lets deregistration work without an
 * argument and tells publish whom to skip. A subscriber must therefore deregister on the thread it
 * registered on, and must outlive its entry because only a raw pointer is kept.
 */
#include "tftp_interfaces/CTFTPEventPublisher.h"

#include "extended/CExQueueFull.h"
#include "extended/CICommandQueueTask.h"
#include "extended/CLog.h"
#include "platform/thread_id.h"
#include "standard/CException.h"
#include "tftp_interfaces/CCmdTFTPEvent.h"
#include "tftp_interfaces/CITFTPController.h"
#include "tftp_interfaces/CITFTPEventSubscriber.h"

#include <string>

namespace {

// Gives an empty name for a null subscriber or one without a task, so logging works for both.
std::string taskNameOf(CITFTPEventSubscriber* subscriber) {
    CICommandQueueTask* task = subscriber != nullptr ? subscriber->task() : nullptr;
    return task != nullptr ? task->taskName() : std::string();
}

} // namespace

CTFTPEventPublisher::CTFTPEventPublisher(CITFTPController* controller) : m_controller(controller) {}

CTFTPEventPublisher::~CTFTPEventPublisher() = default;

void CTFTPEventPublisher::registerSubscriber(CITFTPEventSubscriber* subscriber) {
    const uint64_t thread = hlx::platform::threadSerial();
    // Checked before the map is touched, so a refused call leaves the earlier entry as it was. A
    // null subscriber also occupies the thread's slot.
    if (m_subscribers.count(thread) != 0)
        HLX_THROW("CTFTPEventPublisher::registerSubscriber", HLX_MSG("Failed to register for application events."),
                  HLX_MSG("This thread is already registered."));
    m_subscribers[thread] = subscriber;
    m_controller->logger()->log(hlx::CException::debug,
                                HLX_MSG("Registered event subscriber '%1'.").push(taskNameOf(subscriber)), 0);
}

void CTFTPEventPublisher::deregisterSubscriber() {
    const auto found = m_subscribers.find(hlx::platform::threadSerial());
    if (found == m_subscribers.end())
        return;
    // Logged before the erase, which invalidates the iterator that the name is read through.
    m_controller->logger()->log(hlx::CException::debug,
                                HLX_MSG("De-registered event subscriber '%1'.").push(taskNameOf(found->second)), 0);
    m_subscribers.erase(found);
}

void CTFTPEventPublisher::publish(CAppEventPtr event) {
    const uint64_t self = hlx::platform::threadSerial();
    for (const auto& [thread, subscriber] : m_subscribers) {
        // With threads 3, 5 and 9 registered and 5 publishing, 3 and then 9 get the command.
        if (thread == self || subscriber == nullptr || subscriber->task() == nullptr)
            continue;
        CAsyncCommandPtr command(new CCmdTFTPEvent(event, subscriber));
        try {
            subscriber->task()->sendCommand(command);
        } catch (CExQueueFull& e) {
            // Handled inside the loop so that the remaining subscribers are still served; other
            // exception types end the loop and reach the caller.
            CExceptionFacade* facade = m_controller->exceptionFacade();
            e.addToStack(facade);
            facade->flush();
        }
    }
}
