#pragma once

#include "standard/CGeneralPtr.h"
#include "tftp_interfaces/CStateEvent.h"

#include <cstdint>
#include <map>

class CITFTPController;
class CITFTPEventSubscriber;

// Keeps the subscribers of application events, at most one per thread, and delivers each published event
// to every one of them as a command queued to the subscriber's own task. Its members are not virtual: a
// plug-in that subscribes runs its own compiled copy of them on the host's object. Calls from several
// threads must come through the controller's method-locked pointer, which serialises them.
class CTFTPEventPublisher {
public:
    // The controller (not owned) gives the logger and the exception stacks.
    explicit CTFTPEventPublisher(CITFTPController* controller);
    CTFTPEventPublisher(const CTFTPEventPublisher&) = delete;
    CTFTPEventPublisher& operator=(const CTFTPEventPublisher&) = delete;
    // Subscribers still registered are not told.
    virtual ~CTFTPEventPublisher();

    // Registers the subscriber (not owned) for the calling thread; a thread that already has one throws
    // and keeps it.
    void registerSubscriber(CITFTPEventSubscriber* subscriber);
    // Removes the calling thread's subscriber, if it has one.
    void deregisterSubscriber();
    // Queues the event to every subscriber but the calling thread's own. A subscriber whose queue is full
    // misses the event; that is logged and the others still get it.
    void publish(CAppEventPtr event);

    size_t subscriberCount() const { return m_subscribers.size(); }

private:
    CITFTPController* m_controller;
    // Keyed by the thread's process-unique serial, in ascending order.
    std::map<uint64_t, CITFTPEventSubscriber*> m_subscribers;
};

// How the controller hands out the publisher: every call locks it, copies never delete it.
using CTFTPEventPublisherPtr = hlx::CGeneralPtr<CTFTPEventPublisher, hlx::CMTNotOwnerPolicy, hlx::CMethodLockPolicy>;
