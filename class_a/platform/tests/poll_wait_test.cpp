/*
 * Tests the translation between network event masks and poll bits, and the poll list built on it.
 * Events asked for become poll bits on the way in; the bits that poll returns become events again,
 * limited to those asked for. The list tests use local socket pairs, where writing to or closing
 * one end makes the other ready. Wait times are in microseconds, while poll itself counts
 * milliseconds.
 */
#include "platform/poll_wait.h"

#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace hlx::platform;

namespace {
struct CSocketPair {
    int fd[2] = {-1, -1};
    explicit CSocketPair(int type = SOCK_STREAM) { EXPECT_EQ(::socketpair(AF_UNIX, type, 0, fd), 0); }
    ~CSocketPair() {
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }
};
} // namespace

TEST(PollWait, NetworkEventsToPollBits) {
    // Several events share the same poll bits, so combining them adds nothing: read, out-of-band
    // and close together give the same mask as read alone. Events that poll can't report give 0.
    struct {
        uint32_t events;
        short poll;
    } cases[] = {
        {kFdRead, POLLIN | POLLPRI | POLLRDHUP},
        {kFdAccept, POLLIN | POLLPRI | POLLRDHUP},
        {kFdRead | kFdOob | kFdClose, POLLIN | POLLPRI | POLLRDHUP},
        {kFdWrite, POLLOUT},
        {kFdConnect, POLLOUT},
        {kFdRead | kFdWrite, POLLIN | POLLPRI | POLLRDHUP | POLLOUT},
        {kFdQos | kFdGroupQos | kFdRoutingInterfaceChange | kFdAddressListChange, 0},
        {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toPollEvents(c.events), c.poll) << std::hex << c.events;
}

TEST(PollWait, PollBitsToNetworkEventsKeepOnlyWhatWasAskedFor) {
    // The mask has the low ten bits set. One poll bit may stand for two events, as POLLIN does for
    // read and accept, but POLLOUT gives only write, even where connect was asked for.
    const uint32_t all = 0x3FF;
    EXPECT_EQ(fromPollEvents(POLLIN, all).events, uint32_t{kFdRead | kFdAccept});
    EXPECT_EQ(fromPollEvents(POLLPRI, all).events, uint32_t{kFdOob});
    EXPECT_EQ(fromPollEvents(POLLRDHUP, all).events, uint32_t{kFdClose});
    EXPECT_EQ(fromPollEvents(POLLHUP, all).events, uint32_t{kFdClose});
    EXPECT_EQ(fromPollEvents(POLLOUT, all).events, uint32_t{kFdWrite});
    // A hang-up on a descriptor that only waits for output is no close event.
    CNetworkEvents hangup = fromPollEvents(POLLHUP | POLLOUT, kFdWrite | kFdConnect);
    EXPECT_EQ(hangup.events, uint32_t{kFdWrite});
    EXPECT_TRUE(hangup.hangup);
    CNetworkEvents error = fromPollEvents(POLLERR, kFdRead);
    // An error or an invalid descriptor is no event; it's reported in a flag of its own, whatever
    // was asked for.
    EXPECT_EQ(error.events, 0u);
    EXPECT_TRUE(error.error);
    EXPECT_FALSE(error.invalid);
    EXPECT_TRUE(fromPollEvents(POLLNVAL, kFdRead).invalid);
}

// Rounding up keeps a short wait from turning into a zero one: 1 becomes 1 millisecond, and 1001
// becomes 2. A negative time stays -1, which poll takes as no limit, and a value too large for an
// int is capped.
TEST(PollWait, TimeoutRoundsUpToWholeMilliseconds) {
    EXPECT_EQ(toPollTimeout(-1), -1);
    EXPECT_EQ(toPollTimeout(0), 0);
    EXPECT_EQ(toPollTimeout(1), 1);
    EXPECT_EQ(toPollTimeout(999), 1);
    EXPECT_EQ(toPollTimeout(1000), 1);
    EXPECT_EQ(toPollTimeout(1001), 2);
    EXPECT_EQ(toPollTimeout(INT64_MAX), INT_MAX);
}

TEST(PollWait, ReportsReadyPositionsInOrder) {
    CSocketPair a, b, c;
    CPollList list;
    EXPECT_EQ(list.add(a.fd[0], kFdRead), 0u);
    EXPECT_EQ(list.add(b.fd[0], kFdRead), 1u);
    EXPECT_EQ(list.add(c.fd[0], kFdRead), 2u);
    ASSERT_EQ(::write(a.fd[1], "x", 1), 1);
    ASSERT_EQ(::write(c.fd[1], "x", 1), 1);
    // The result is the number of ready descriptors, not a position; positions are those that add
    // returned.
    EXPECT_EQ(list.wait(1000000), 2);
    EXPECT_TRUE(list.ready(0));
    EXPECT_FALSE(list.ready(1));
    EXPECT_TRUE(list.ready(2));
    EXPECT_EQ(list.events(2).events & kFdRead, uint32_t{kFdRead});
    EXPECT_EQ(list.fd(2), c.fd[0]);
}

TEST(PollWait, TimesOutAndSleepsWithoutDescriptors) {
    CSocketPair a;
    CPollList list;
    list.add(a.fd[0], kFdRead);
    EXPECT_EQ(list.wait(0), 0);

    CPollList none;
    int64_t start = monotonicMicroseconds();
    EXPECT_EQ(none.wait(30000), 0);
    EXPECT_GE(monotonicMicroseconds() - start, 29000);
}

TEST(PollWait, PeerCloseIsAnInputEvent) {
    CSocketPair a;
    CPollList list;
    list.add(a.fd[0], kFdRead | kFdOob | kFdClose);
    ::close(a.fd[1]);
    // Keeps the destructor from closing the same number twice, which could by then belong to
    // another descriptor.
    a.fd[1] = -1;
    EXPECT_EQ(list.wait(1000000), 1);
    EXPECT_NE(list.events(0).events & kFdClose, 0u);
}

TEST(PollWait, PrepareMakesSocketsNonBlockingOnly) {
    CSocketPair a;
    EXPECT_EQ(prepareForWait(a.fd[0]), 0);
    EXPECT_NE(::fcntl(a.fd[0], F_GETFL) & O_NONBLOCK, 0);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_EQ(prepareForWait(pipeFds[0]), 0);
    // A pipe is accepted but keeps its blocking mode; only sockets are changed.
    EXPECT_EQ(::fcntl(pipeFds[0], F_GETFL) & O_NONBLOCK, 0);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // The number is no longer open, so the call returns the error code itself.
    EXPECT_EQ(prepareForWait(pipeFds[0]), EBADF);
}
