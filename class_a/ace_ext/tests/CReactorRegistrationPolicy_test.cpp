/*
 * Tests the table that ties descriptors to handlers, and the sets that go with it. Registering
 * takes a slot and puts the interest into the wait set, or into the suspend set while the handle
 * is suspended; removal clears interest and frees the slot when none is left. Ordinary refusals
 * return -1 or a null pointer and set errno, while an unknown set type throws. One test follows
 * the path of a wait: copy the wait set, build poll entries from the slots, poll, and write the
 * results back by position.
 */
#include "ace_ext/CGeneralReactor.h"
#include "platform/event.h"
#include "reactor_test_support.h"
#include "test_support/hlx_test.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>

using namespace hlx;
using namespace hlx::test::masks;
using hlx::test::CCall;
using hlx::test::CRecordingHandler;
using hlx::test::CSocketPair;

namespace {
constexpr uint32_t ALL = ACE_Event_Handler::ALL_EVENTS_MASK;

using Registry = CDefaultReactorRegistration;
using Ptr = Registry::handler_ptr_t;

class ReactorRegistration : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(registry.open(1024, nullptr, nullptr), 0); }

    // Set type 0 holds the interest being waited on and type 1 the interest of suspended handles.
    CReactorHandleSet& waitSet() { return **registry.createHandleSetPtr(0); }
    CReactorHandleSet& suspendSet() { return **registry.createHandleSetPtr(1); }
    int add(CSocketPair& pair, CRecordingHandler& handler, uint32_t mask) {
        return registry.registerHandler(pair.reader(), Ptr(&handler), mask);
    }

    Registry registry;
    std::vector<CCall> log;
};
} // namespace

TEST_F(ReactorRegistration, SlotsAreReusedAndTheUsedCountFollowsTheLastOccupiedSlot) {
    // A freshly opened table already reports 1 with nothing registered, and the first registration
    // still gives 1. After the last removal it reports 0, so the count is an upper bound for slot
    // scans and not the number of handlers.
    EXPECT_EQ(registry.usedCount(), 1);
    EXPECT_EQ(registry.capacity(), 1024);
    CSocketPair a, b, c, d;
    CRecordingHandler ha, hb, hc, hd;
    ASSERT_EQ(add(a, ha, R), 0);
    EXPECT_EQ(registry.usedCount(), 1);
    ASSERT_EQ(add(b, hb, R), 0);
    ASSERT_EQ(add(c, hc, R), 0);
    EXPECT_EQ(registry.usedCount(), 3);
    int32_t slot = -1;
    EXPECT_EQ(registry.find(c.reader(), &slot).get(), &hc);
    EXPECT_EQ(slot, 2);

    EXPECT_EQ(registry.removeHandler(a.reader(), R), 0);
    EXPECT_EQ(registry.usedCount(), 3);
    // Freeing slot 0 leaves a hole, because slots 1 and 2 are still in use and must keep their
    // indices. The next registration fills the hole.
    EXPECT_EQ(registry.handleAt(0), ACE_INVALID_HANDLE);
    ASSERT_EQ(add(d, hd, R), 0);
    EXPECT_EQ(registry.handleAt(0), d.reader());

    // Removing the last slot lowers the count past every free slot before it.
    EXPECT_EQ(registry.removeHandler(b.reader(), R | DONT_CALL), 0);
    EXPECT_EQ(registry.removeHandler(c.reader(), R | DONT_CALL), 0);
    // Slot 1 was freed first and left the count at 3. Freeing slot 2 then drops it straight to 1,
    // as slot 0 is the last one occupied.
    EXPECT_EQ(registry.usedCount(), 1);
    EXPECT_EQ(registry.removeHandler(d.reader(), R | DONT_CALL), 0);
    EXPECT_EQ(registry.usedCount(), 0);
    ASSERT_EQ(add(b, hb, W), 0);
    EXPECT_EQ(registry.handleAt(0), b.reader());
    EXPECT_EQ(registry.usedCount(), 1);
}

TEST_F(ReactorRegistration, RefusalsSetErrnoAndRecordNothing) {
    CRecordingHandler handler;
    errno = 0;
    EXPECT_EQ(registry.registerHandler(ACE_INVALID_HANDLE, Ptr(&handler), R), -1);
    EXPECT_EQ(errno, EINVAL);
    CSocketPair pair;
    EXPECT_EQ(registry.registerHandler(pair.reader(), Ptr(), R), -1);
    EXPECT_EQ(errno, EINVAL);

    // Gives a descriptor number that was valid a moment ago but is closed now. Nothing may open a
    // descriptor before the registration below, or the number could be in use again.
    int closed = ::dup(pair.reader());
    ::close(closed);
    EXPECT_EQ(registry.registerHandler(closed, Ptr(&handler), R), -1);
    EXPECT_EQ(errno, EBADF);

    errno = 0;
    EXPECT_TRUE(registry.find(pair.reader()).isNull());
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // Free slots carry ACE_INVALID_HANDLE too, so a plain comparison would match an empty slot.
    // The lookup has to refuse this value.
    EXPECT_TRUE(registry.find(ACE_INVALID_HANDLE).isNull());
    EXPECT_EQ(errno, ENOENT);

    EXPECT_EQ(registry.removeHandler(pair.reader(), R), -1);
    EXPECT_TRUE(handler.calls().empty());
    EXPECT_EQ(registry.usedCount(), 1);
}

TEST_F(ReactorRegistration, AFullTableRefusesWithENOMEM) {
    Registry small;
    ASSERT_EQ(small.open(2, nullptr, nullptr), 0);
    CSocketPair a, b, c;
    CRecordingHandler handler;
    // One handler may serve several descriptors; each takes a slot of its own. With a capacity of
    // 2 the third is refused, and the count stays at 2.
    EXPECT_EQ(small.registerHandler(a.reader(), Ptr(&handler), R), 0);
    EXPECT_EQ(small.registerHandler(b.reader(), Ptr(&handler), R), 0);
    errno = 0;
    EXPECT_EQ(small.registerHandler(c.reader(), Ptr(&handler), R), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_TRUE(small.find(c.reader()).isNull());
    EXPECT_EQ(small.usedCount(), 2);

    Registry tooLarge;
    // 1024, the capacity the fixture uses, is accepted; one more is refused.
    EXPECT_EQ(tooLarge.open(1025, nullptr, nullptr), -1);
}

TEST_F(ReactorRegistration, TheSameHandlerSharesItsSlotAndAnotherIsRefused) {
    CSocketPair pair;
    CRecordingHandler first, second;
    ASSERT_EQ(add(pair, first, R), 0);
    // Registering the same handler again widens the interest from R to R | W within the same slot.
    // A different handler for that descriptor gets EEXIST, and its E must not leak into the wait
    // set.
    ASSERT_EQ(add(pair, first, W), 0);
    EXPECT_EQ(registry.usedCount(), 1);
    EXPECT_EQ(waitSet().getMask(pair.reader()), R | W);

    errno = 0;
    EXPECT_EQ(add(pair, second, E), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(registry.usedCount(), 1);
    EXPECT_EQ(registry.find(pair.reader()).get(), &first);
    EXPECT_EQ(waitSet().getMask(pair.reader()), R | W);
}

TEST_F(ReactorRegistration, RegisteringMakesASocketNonBlocking) {
    CSocketPair pair;
    CRecordingHandler handler;
    // The socket has to start out blocking, or the check after registration would prove nothing.
    ASSERT_EQ(::fcntl(pair.reader(), F_GETFL) & O_NONBLOCK, 0);
    ASSERT_EQ(add(pair, handler, R), 0);
    EXPECT_NE(::fcntl(pair.reader(), F_GETFL) & O_NONBLOCK, 0);
    registry.removeHandler(pair.reader(), ALL | DONT_CALL);
    // Removal does not restore the blocking mode, so the owner of the descriptor gets it back
    // non-blocking.
    EXPECT_NE(::fcntl(pair.reader(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(ReactorRegistration, RemovalCallsHandleCloseWithTheCallersMask) {
    CSocketPair a, b;
    CRecordingHandler ha(&log), hb(&log);
    ASSERT_EQ(add(a, ha, R), 0);
    ASSERT_EQ(add(b, hb, R | W), 0);

    // DONT_CALL suppresses handle_close, which is why the log below holds calls for the second
    // socket alone.
    EXPECT_EQ(registry.removeHandler(a.reader(), R | DONT_CALL), 0);
    EXPECT_TRUE(registry.find(a.reader()).isNull());

    // Cleared first, because the registrations above may have set it; the check after the removal
    // then shows what the removal did.
    registry.setStateChanged(false);
    EXPECT_EQ(registry.removeHandler(b.reader(), R), 0);
    EXPECT_TRUE(registry.isStateChanged());
    // R is gone and reported through handle_close, but W keeps the registration alive. Each
    // removal passes on the mask it was called with, so the handler may be closed twice, first
    // with R and then with W.
    EXPECT_EQ(registry.find(b.reader()).get(), &hb);
    EXPECT_EQ(waitSet().getMask(b.reader()), W);
    EXPECT_EQ(registry.removeHandler(b.reader(), W), 0);
    EXPECT_TRUE(registry.find(b.reader()).isNull());
    EXPECT_EQ(log, (std::vector<CCall>{{"close", b.reader(), R}, {"close", b.reader(), W}}));
}

TEST_F(ReactorRegistration, SuspendedRegistrationsCollectNewInterestUntilResumed) {
    CSocketPair pair;
    CRecordingHandler handler;
    ASSERT_EQ(add(pair, handler, R), 0);
    registry.setStateChanged(false);
    EXPECT_EQ(registry.suspendHandler(pair.reader()), 0);
    EXPECT_FALSE(registry.isStateChanged());
    // New interest for a suspended handle joins the R already in the suspend set. The wait set
    // stays empty for it and the changed flag stays false, until resuming moves R | W back
    // together.
    ASSERT_EQ(add(pair, handler, W), 0);
    EXPECT_FALSE(registry.isStateChanged());
    EXPECT_EQ(waitSet().getMask(pair.reader()), 0u);
    EXPECT_EQ(suspendSet().getMask(pair.reader()), R | W);
    EXPECT_EQ(registry.resumeHandler(pair.reader()), 0);
    EXPECT_EQ(waitSet().getMask(pair.reader()), R | W);
    EXPECT_EQ(suspendSet().getMask(pair.reader()), 0u);
}

TEST_F(ReactorRegistration, EventRegistrationsReturnTheirSlotAndEndWithAnyRemoval) {
    platform::CEvent event(false);
    CSocketPair pair;
    CRecordingHandler handler(&log);
    // bind returns the slot index, so 0 means the first slot here. Binding the same event again
    // returns that index and takes no new slot: the count of 2 below is the event and the socket.
    EXPECT_EQ(registry.bind(Ptr(&handler), event.handle(), true), 0);
    ASSERT_EQ(add(pair, handler, R), 0);
    EXPECT_EQ(registry.bind(Ptr(&handler), event.handle(), true), 0);
    EXPECT_EQ(registry.usedCount(), 2);
    EXPECT_EQ(registry.eventHandleAt(0).kind(), CReactorEventHandle::kEvent);
    EXPECT_TRUE(registry.eventHandleAt(0).autoReset());
    EXPECT_EQ(waitSet().getMask(event.handle()), R);
    // The same descriptor cannot be an I/O registration as well.
    EXPECT_EQ(registry.registerHandler(event.handle(), Ptr(&handler), R), -1);

    // An event has no separate masks to give up, so even mask 0 ends its registration.
    // handle_close then receives that 0.
    EXPECT_EQ(registry.removeHandler(event.handle(), 0), 0);
    EXPECT_TRUE(registry.find(event.handle()).isNull());
    EXPECT_EQ(waitSet().getMask(event.handle()), 0u);
    EXPECT_EQ(log, (std::vector<CCall>{{"close", event.handle(), 0}}));
}

TEST_F(ReactorRegistration, WaitPositionsFollowTheOccupiedUnsuspendedSlots) {
    CSocketPair pairs[4];
    CRecordingHandler handlers[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(add(pairs[i], handlers[i], R), 0);
    // Slot 1 suspended, slot 2 free, slot 3 only interested in exceptions (nothing to poll).
    registry.suspendHandler(pairs[1].reader());
    registry.removeHandler(pairs[2].reader(), R | DONT_CALL);
    CSocketPair extra;
    CRecordingHandler extraHandler;
    registry.removeHandler(pairs[3].reader(), R | DONT_CALL);
    // Exception interest translates to no network event, so this handle is registered and in the
    // wait set but gets no poll entry.
    ASSERT_EQ(add(pairs[3], handlers[3], E), 0);
    ASSERT_EQ(add(extra, extraHandler, W), 0);

    std::unique_ptr<CReactorHandleSet> dispatchSet(registry.createDispatchSet());
    // Copying the wait set leaves out the suspended handle, whose interest lies in the suspend
    // set.
    dispatchSet->copyFrom(waitSet());
    CReactorWaitObjects objects;
    registry.createWaitObjects(*dispatchSet, objects);
    // The slot of the extra socket is looked up because it depends on which slots the removals
    // above freed.
    int32_t extraSlot = -1;
    registry.find(extra.reader(), &extraSlot);
    ASSERT_EQ(objects.size(), 2u);
    // The slot list and the poll entries run in parallel: position 1 in either belongs to the
    // extra socket. This link lets a poll result find its way back to a slot.
    EXPECT_EQ(objects.slots, (std::vector<int32_t>{0, extraSlot}));
    EXPECT_EQ(objects.poll.fd(1), extra.reader());

    // A signal at position 1 lands on that slot's handle, with what it reported.
    pairs[0].send();
    // Two entries are ready: the first socket has data to read, and the extra one has room to
    // write.
    ASSERT_EQ(objects.poll.wait(1000000), 2);
    // Replaces interest by results. The set goes in with three handles and comes out with two,
    // since the exception-only handle reported nothing.
    registry.setSignalled(*dispatchSet, objects);
    EXPECT_EQ(dispatchSet->getMask(pairs[0].reader()), R);
    EXPECT_EQ(dispatchSet->getMask(extra.reader()), W);
    EXPECT_EQ(dispatchSet->count(), 2u);
}

TEST_F(ReactorRegistration, CloseEndsEveryRegistrationInSlotOrder) {
    CSocketPair a, b, c;
    CRecordingHandler ha(&log), hb(&log), hc(&log);
    ASSERT_EQ(add(a, ha, R), 0);
    ASSERT_EQ(add(b, hb, W), 0);
    ASSERT_EQ(add(c, hc, R | E), 0);
    registry.removeHandler(b.reader(), W | DONT_CALL);
    EXPECT_EQ(registry.close(), 0);
    // Each remaining handler is closed once with ALL, whatever mask it had registered. The second
    // socket is absent because it was removed earlier with DONT_CALL.
    EXPECT_EQ(log, (std::vector<CCall>{{"close", a.reader(), ALL}, {"close", c.reader(), ALL}}));
    EXPECT_EQ(registry.usedCount(), 0);
    EXPECT_EQ(waitSet().count(), 0u);
    // Closing twice is accepted, and the registry can be opened again with another capacity and
    // take the same handler once more.
    EXPECT_EQ(registry.close(), 0);
    EXPECT_EQ(registry.open(16, nullptr, nullptr), 0);
    EXPECT_EQ(add(a, ha, R), 0);
}

TEST_F(ReactorRegistration, UnknownHandleSetTypesAreRefused) {
    // Types 0, 1 and 2 exist, so 3 is the first value past the range. This refusal is an
    // exception, not a -1 with errno.
    CException e = test::caught([&] { registry.createHandleSetPtr(3); });
    EXPECT_EQ(e.message().format(), "Failed to create reactor handle set.");
    EXPECT_EQ(e.reason().format(), "Invalid descriptor set type.");
    EXPECT_EQ(e.where(), "CReactorRegistrationPolicy::createHandleSetPtr");
}
