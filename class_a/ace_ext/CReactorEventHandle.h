#pragma once

#include "platform/poll_wait.h"

#include <ace/Event_Handler.h>
#include <cstdint>
#include <vector>

namespace hlx {

class CReactorHandleSet;

// What the wait knows of one registration: the descriptor it polls and whether that is an I/O
// handle or an event, and the translations between reactor masks and the network events that the
// wait is expressed in.
class CReactorEventHandle {
public:
    enum kind_t : int32_t {
        kIO = 0,
        kEvent = 1,
    };

    // Mask bits that travel through the translations; nothing registers them.
    static constexpr uint32_t kAddressListChangeMask = 0x400;
    static constexpr uint32_t kRoutingInterfaceChangeMask = 0x800;

    CReactorEventHandle() = default;
    CReactorEventHandle(ACE_HANDLE key, kind_t kind, bool autoReset = false)
        : m_key(key), m_kind(kind), m_autoReset(autoReset) {}

    ACE_HANDLE keyHandle() const { return m_key; }
    kind_t kind() const { return m_kind; }
    bool autoReset() const { return m_autoReset; }
    bool isFree() const { return m_key == ACE_INVALID_HANDLE; }

    // The reactor mask that a wait asks for the handle held in a set: READ | ACCEPT for the read
    // group, WRITE | CONNECT for the write group, EXCEPT for the except group.
    uint32_t interest(const CReactorHandleSet& set) const;

    // The reactor mask of what the wait reported, for a registration that waited with the interest:
    // an error adds EXCEPT and READ where the interest has them; a hang-up or error that finds
    // neither is reported as WRITE when the interest has that, so that the handler meets it rather
    // than the wait spinning. An event reports READ, and an auto-reset event is taken here (nothing
    // when another waiter took it first). A descriptor that is not open throws.
    uint32_t resetAndGetActivatedMask(uint32_t interest, const platform::CNetworkEvents& reported);

    static uint32_t toNetworkEvents(uint32_t mask);
    static uint32_t toReactorMask(uint32_t networkEvents);

private:
    ACE_HANDLE m_key = ACE_INVALID_HANDLE;
    kind_t m_kind = kIO;
    bool m_autoReset = false;
};

// The wait objects of one pass: the descriptors to poll in slot order, and for each position the
// registration's slot and the interest it waits with.
struct CReactorWaitObjects {
    platform::CPollList poll;
    std::vector<int32_t> slots;
    std::vector<uint32_t> interests;

    void add(ACE_HANDLE handle, uint32_t networkEvents, int32_t slot, uint32_t interest) {
        poll.add(handle, networkEvents);
        slots.push_back(slot);
        interests.push_back(interest);
    }
    void clear() {
        poll.clear();
        slots.clear();
        interests.clear();
    }
    size_t size() const { return poll.size(); }
    bool empty() const { return poll.empty(); }
};

} // namespace hlx
