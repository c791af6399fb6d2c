#pragma once

#include <ace/Manual_Event.h>

namespace hlx {

// A manual-reset event: created not signalled; signal() wakes every waiter and leaves it signalled
// until reset().
class CMREvent : public ACE_Manual_Event {
public:
    CMREvent() : ACE_Manual_Event(0, USYNC_THREAD) {}
};

} // namespace hlx
