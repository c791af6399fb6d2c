#pragma once

#include "ace_ext/CGeneralReactor.h"

#include <ace/Token.h>

namespace hlx {

// The multi-thread composition: a token guards the registry, every call through a handler, timer
// queue or notifier pointer runs under that pointer's lock, and a handle set stays locked while a
// pointer holds it. Other threads may schedule and cancel timers while the loop's thread waits;
// scheduling does not wake the loop, a notify does.
template <class T>
using CReactorMTLockedPtr =
    CGeneralPtr<T, CMTNotOwnerPolicy, CMethodLockPolicy, CNoObjectLockPolicy, CConstructorDeepCopyPolicy, CLockProxy>;
using CMTReactorHandleSetPtr = CGeneralPtr<CReactorHandleSet, CMTNotOwnerPolicy, CNoMethodLockPolicy,
                                           CObjectLockPolicy, CConstructorDeepCopyPolicy, CLockProxy>;
using CMTReactorRegistration =
    CReactorRegistrationPolicy<ACE_Token, CReactorMTLockedPtr<ACE_Event_Handler>, CMTReactorHandleSetPtr,
                               CReactorMTLockedPtr<ACE_Timer_Queue>, CReactorMTLockedPtr<CReactorNotify>>;
using CMTReactorImpl = CReactorImplPolicy<CReactorPollWaitPolicy<CMTReactorRegistration>, CMTReactorRegistration,
                                          CReactorDispatchPolicy<CMTReactorRegistration>>;
using CMTGeneralReactor = CGeneralReactor<CMTReactorImpl>;

} // namespace hlx
