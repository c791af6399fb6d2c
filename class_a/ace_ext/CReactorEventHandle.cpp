/*
 * Translates between reactor masks and network events around one wait. Before it, interest()
 * widens what the handle set holds for the key, and toNetworkEvents() can express such a mask as
 * events to poll. After it, resetAndGetActivatedMask() turns the report back into a mask, using
 * the same table through toReactorMask(). EXCEPT has no table row, so it arises only from a
 * reported error.
 */
#include "ace_ext/CReactorEventHandle.h"

#include "ace_ext/CReactorHandleSet.h"
#include "platform/event.h"
#include "standard/CException.h"

#include <cerrno>

namespace hlx {

using namespace hlx::platform;

namespace {
struct CMaskToEvents {
    uint32_t mask;
    uint32_t events;
};

// Read, out-of-band data and the peer's close all reach the handler as input.
constexpr CMaskToEvents kMaskEvents[] = {
    {ACE_Event_Handler::READ_MASK, kFdRead | kFdOob | kFdClose},
    {ACE_Event_Handler::WRITE_MASK, kFdWrite},
    {ACE_Event_Handler::ACCEPT_MASK, kFdAccept},
    {ACE_Event_Handler::CONNECT_MASK, kFdConnect},
    {ACE_Event_Handler::QOS_MASK, kFdQos},
    {ACE_Event_Handler::GROUP_QOS_MASK, kFdGroupQos},
    {CReactorEventHandle::kAddressListChangeMask, kFdAddressListChange},
    {CReactorEventHandle::kRoutingInterfaceChangeMask, kFdRoutingInterfaceChange},
};

} // namespace

uint32_t CReactorEventHandle::interest(const CReactorHandleSet& set) const {
    uint32_t held = set.getMask(m_key);
    uint32_t mask = 0;
    // The set's read group also stands for accepts, so a held READ yields READ | ACCEPT.
    if ((held & ACE_Event_Handler::READ_MASK) != 0)
        mask |= ACE_Event_Handler::READ_MASK | ACE_Event_Handler::ACCEPT_MASK;
    if ((held & ACE_Event_Handler::WRITE_MASK) != 0)
        mask |= ACE_Event_Handler::WRITE_MASK | ACE_Event_Handler::CONNECT_MASK;
    if ((held & ACE_Event_Handler::EXCEPT_MASK) != 0)
        mask |= ACE_Event_Handler::EXCEPT_MASK;
    return mask;
}

// The invalid check comes first, so a closed descriptor throws before any attempt to consume it.
// For an auto-reset event the call has a side effect: repeating it for one report can return 0.
uint32_t CReactorEventHandle::resetAndGetActivatedMask(uint32_t interest, const CNetworkEvents& reported) {
    if (reported.invalid)
        HLX_THROW_SYS("CReactorEventHandle::resetAndGetActivatedMask", HLX_MSG("Failed to enumerate network events."),
                      EBADF);
    if (m_kind == kEvent) {
        if (m_autoReset && !CEvent::consume(m_key))
            return 0;
        return ACE_Event_Handler::READ_MASK;
    }
    // Table results are not limited to the interest; only the error and hang-up additions below
    // test it.
    uint32_t activated = toReactorMask(reported.events);
    if (reported.error) {
        if ((interest & ACE_Event_Handler::EXCEPT_MASK) != 0)
            activated |= ACE_Event_Handler::EXCEPT_MASK;
        if ((interest & ACE_Event_Handler::READ_MASK) != 0)
            activated |= ACE_Event_Handler::READ_MASK;
    }
    // With interest WRITE | CONNECT and only a hang-up reported, activated is still 0 here and
    // becomes WRITE.
    if (activated == 0 && (reported.error || reported.hangup) && (interest & ACE_Event_Handler::WRITE_MASK) != 0)
        activated = ACE_Event_Handler::WRITE_MASK;
    return activated;
}

// Bits without a row add nothing: READ | EXCEPT gives the same events as READ alone.
uint32_t CReactorEventHandle::toNetworkEvents(uint32_t mask) {
    uint32_t events = 0;
    for (const auto& entry : kMaskEvents)
        if ((mask & entry.mask) != 0)
            events |= entry.events;
    return events;
}

// One matching event is enough for a row, so kFdClose alone gives READ_MASK.
uint32_t CReactorEventHandle::toReactorMask(uint32_t networkEvents) {
    uint32_t mask = 0;
    for (const auto& entry : kMaskEvents)
        if ((networkEvents & entry.events) != 0)
            mask |= entry.mask;
    return mask;
}

} // namespace hlx
