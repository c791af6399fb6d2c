/*
 * Checks the translation between reactor masks and network event bits in both directions, then the
 * step that turns a wait report into the mask to dispatch. For sockets that mask depends on the
 * interest and on the reported events, error and hangup; for events it depends on the report and,
 * with auto-reset, on whether the signal can still be taken. The interest itself is derived from
 * the groups a handle set holds.
 */
#include "ace_ext/CReactorEventHandle.h"
#include "ace_ext/CReactorHandleSet.h"
#include "platform/event.h"
#include "reactor_test_support.h"
#include "test_support/hlx_test.h"

#include <ace/Reactor.h>
#include <gtest/gtest.h>

using namespace hlx;
using namespace hlx::test::masks;
using namespace hlx::platform;

TEST(ReactorEventHandle, ReactorMaskToNetworkEvents) {
    // Combined masks are the union of the single rows: R gives 0x25 and A gives 0x08, so R | A
    // gives 0x2D. E has no network event of its own, and timer, signal and DONT_CALL bits add
    // nothing.
    struct {
        uint32_t mask;
        uint32_t events;
    } cases[] = {
        {R, 0x25},
        {W, 0x02},
        {E, 0},
        {A, 0x08},
        {C, 0x10},
        {R | A, 0x2D},
        {W | C, 0x12},
        {R | A | W | C | E, 0x3F},
        {ACE_Event_Handler::TIMER_MASK | ACE_Event_Handler::SIGNAL_MASK | ACE_Event_Handler::DONT_CALL, 0},
        {ACE_Event_Handler::QOS_MASK, 0x40},
        {ACE_Event_Handler::GROUP_QOS_MASK, 0x80},
        {CReactorEventHandle::kAddressListChangeMask, 0x200},
        {CReactorEventHandle::kRoutingInterfaceChangeMask, 0x100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CReactorEventHandle::toNetworkEvents(c.mask), c.events) << std::hex << c.mask;
}

TEST(ReactorEventHandle, NetworkEventsToReactorMask) {
    // The way back is not an exact inverse. Read, out-of-band and close all become R, so kFdRead
    // turned into a mask and back again would give 0x25, not the single bit it started from.
    struct {
        uint32_t events;
        uint32_t mask;
    } cases[] = {
        {kFdRead, R},
        {kFdOob, R},
        {kFdClose, R},
        {kFdWrite, W},
        {kFdAccept, A},
        {kFdConnect, C},
        {kFdQos, ACE_Event_Handler::QOS_MASK},
        {kFdGroupQos, ACE_Event_Handler::GROUP_QOS_MASK},
        {kFdRoutingInterfaceChange, CReactorEventHandle::kRoutingInterfaceChangeMask},
        {kFdAddressListChange, CReactorEventHandle::kAddressListChangeMask},
        {kFdRead | kFdWrite, R | W},
        {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CReactorEventHandle::toReactorMask(c.events), c.mask) << std::hex << c.events;
}

TEST(ReactorEventHandle, InterestFollowsTheGroupsOfTheSet) {
    CReactorHandleSet set;
    CReactorEventHandle handle(4, CReactorEventHandle::kIO);
    EXPECT_EQ(handle.interest(set), 0u);
    set.applyMask(ACE_Reactor::ADD_MASK, R | E, 4);
    // A set stores read, write and exception groups, so its read group has to stand for accept as
    // well. In the same way the write group brings in connect: with all three groups the events
    // are 0x25 | 0x08 | 0x02 | 0x10 = 0x3F.
    EXPECT_EQ(handle.interest(set), R | A | E);
    set.applyMask(ACE_Reactor::ADD_MASK, W, 4);
    EXPECT_EQ(CReactorEventHandle::toNetworkEvents(handle.interest(set)), 0x3Fu);
}

TEST(ReactorEventHandle, ActivatedMaskOfSocketReports) {
    auto report = [](uint32_t events, bool error = false, bool hangup = false) {
        CNetworkEvents r;
        r.events = events;
        r.error = error;
        r.hangup = hangup;
        return r;
    };
    // An error or hangup must always reach some callback the handler asked for. With R | A an
    // error alone becomes R, with E added it becomes R | E, and with W | C it becomes W. An empty
    // report activates nothing.
    struct {
        uint32_t interest;
        CNetworkEvents reported;
        uint32_t activated;
    } cases[] = {
        {R | A, report(kFdRead | kFdAccept), R | A},
        {R | A, report(kFdClose, false, true), R},
        {R | A | W | C, report(kFdWrite), W},
        // An error is an exception only for a registration that asked for exceptions.
        {R | A, report(0, true), R},
        {R | A | E, report(0, true), R | E},
        {E | W | C, report(kFdWrite, true), W | E},
        // Nothing asked for but output: the handler meets the error when it writes.
        {W | C, report(0, true, true), W},
        {W | C, report(0), 0},
    };
    for (const auto& c : cases) {
        CReactorEventHandle handle(4, CReactorEventHandle::kIO);
        EXPECT_EQ(handle.resetAndGetActivatedMask(c.interest, c.reported), c.activated) << c.interest;
    }
}

TEST(ReactorEventHandle, AClosedDescriptorFailsTheEnumeration) {
    CReactorEventHandle handle(4, CReactorEventHandle::kIO);
    CNetworkEvents reported;
    // A descriptor flagged invalid in the report raises an exception with EBADF instead of
    // returning an empty mask, which would look like a handle with nothing to do.
    reported.invalid = true;
    CException e = test::caught([&] { handle.resetAndGetActivatedMask(R, reported); });
    EXPECT_EQ(e.message().format(), "Failed to enumerate network events.");
    EXPECT_EQ(e.errorCode(), uint32_t{EBADF});
    EXPECT_EQ(e.where(), "CReactorEventHandle::resetAndGetActivatedMask");
}

TEST(ReactorEventHandle, EventsReportReadAndAutoResetOnesAreTaken) {
    CEvent manual(true, true);
    CEvent automatic(false, true);
    CNetworkEvents reported;
    reported.events = kFdRead;

    CReactorEventHandle manualHandle(manual.handle(), CReactorEventHandle::kEvent, false);
    EXPECT_EQ(manualHandle.resetAndGetActivatedMask(R, reported), R);
    // Reporting a manual-reset event leaves it signalled, so a zero wait still succeeds.
    EXPECT_TRUE(manual.wait(0));

    CReactorEventHandle autoHandle(automatic.handle(), CReactorEventHandle::kEvent, true);
    EXPECT_EQ(autoHandle.resetAndGetActivatedMask(R, reported), R);
    // With auto-reset the call above took the signal itself, so a zero wait finds nothing. The
    // next call gets the same kFdRead report and still returns 0, because the signal can no longer
    // be taken.
    EXPECT_FALSE(automatic.wait(0));
    // Taken by someone else between the wait and the report: nothing to dispatch.
    EXPECT_EQ(autoHandle.resetAndGetActivatedMask(R, reported), 0u);
}
