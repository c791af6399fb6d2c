#include "ace_ext/CGeneralReactor.h"
#include "reactor_test_support.h"

#include <ace/Token.h>
#include <gtest/gtest.h>
#include <thread>

using namespace hlx;

namespace {
// The composition of the console plug-in: a token guards the registry and every call through a
// pointer runs under that pointer's lock.
template <class T>
using CLockedPtr =
    CGeneralPtr<T, CMTNotOwnerPolicy, CMethodLockPolicy, CNoObjectLockPolicy, CConstructorDeepCopyPolicy, CLockProxy>;
template <class T>
using CCountedPtr =
    CGeneralPtr<T, CMTNotOwnerPolicy, CNoMethodLockPolicy, CNoObjectLockPolicy, CConstructorDeepCopyPolicy, CLockProxy>;
using CLockedRegistration =
    CReactorRegistrationPolicy<ACE_Token, CLockedPtr<ACE_Event_Handler>, CCountedPtr<CReactorHandleSet>,
                               CLockedPtr<ACE_Timer_Queue>, CLockedPtr<CReactorNotify>>;
using CLockedReactor =
    CGeneralReactor<CReactorImplPolicy<CReactorPollWaitPolicy<CLockedRegistration>, CLockedRegistration,
                                       CReactorDispatchPolicy<CLockedRegistration>>>;
} // namespace

TEST(LockingReactor, ServesSocketsTimersAndWakeUps) {
    std::vector<test::CCall> log;
    test::CRecordingHandler handler(&log);
    test::CSocketPair pair;
    {
        CLockedReactor reactor;
        ASSERT_EQ(reactor.register_handler(pair.reader(), &handler, ACE_Event_Handler::READ_MASK), 0);
        pair.send();
        ACE_Time_Value limit(1);
        EXPECT_EQ(reactor.handle_events(limit), 1);
        reactor.schedule_timer(&handler, nullptr, ACE_Time_Value::zero);
        EXPECT_EQ(reactor.handle_events(limit), 0);
        std::thread waker([&] { reactor.notify(); });
        EXPECT_EQ(reactor.handle_events(), 1);
        waker.join();
        reactor.renew();
    }
    EXPECT_EQ(log, (std::vector<test::CCall>{{"input", pair.reader(), 0},
                                             {"timeout", 0, 0},
                                             {"close", pair.reader(), ACE_Event_Handler::ALL_EVENTS_MASK}}));
}
