#pragma once

#include <cstdint>

namespace hlx::platform {

// A waitable event on an eventfd, in place of the Win32 event object, so that one poll() can wait on
// it together with sockets. A manual-reset event stays signalled until reset(); an auto-reset event
// is taken by the one wait that reports it (the reactor takes it with consume()).
class CEvent {
public:
    explicit CEvent(bool manualReset, bool signalled = false);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // The descriptor to wait on for input; -1 when the event could not be created (see error()).
    int handle() const { return m_fd; }
    bool manualReset() const { return m_manualReset; }
    // The error of the creation, 0 when it worked.
    int error() const { return m_error; }

    // 0, or the error code.
    int signal();
    int reset();

    // True once the event is signalled, false when timeoutMicroseconds ran out first (a negative time
    // waits without limit). Taking the signal of an auto-reset event is part of a true result.
    bool wait(int64_t timeoutMicroseconds = -1);

    // Takes the signal of the event behind fd: true when it was signalled.
    static bool consume(int fd);

private:
    int m_fd = -1;
    bool m_manualReset;
    int m_error = 0;
};

} // namespace hlx::platform
