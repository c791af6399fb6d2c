/*
 * Checks CSockStream::send_blocked on a connected local socket pair whose buffers are made small,
 * so that they fill quickly. One end is held by m_stream and the other is a bare descriptor that
 * plays the peer. The tests fill the sender's buffer and let a thread make room later, close the
 * peer before a send, and try an empty send and an unopened stream. Results are judged by the
 * returned count, errno and the time spent.
 */
#include "standard/CSockStream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using hlx::CSockStream;

namespace {
using clock_type = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot disturb the waits measured here.
int64_t millisecondsSince(clock_type::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count();
}

// A connected, non-blocking stream pair with small buffers: the sender's side in a CSockStream.
class CSockStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        const int small = 4096;
        ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        // From here the stream holds the first descriptor and TearDown closes it through the
        // stream; the second must be closed by hand.
        m_stream.set_handle(fds[0]);
        m_peer = fds[1];
    }
    void TearDown() override {
        m_stream.close();
        // A test that closes the peer itself sets m_peer to -1, which prevents a second close of a
        // number that may already be in use again.
        if (m_peer >= 0)
            ::close(m_peer);
    }

    // Sends until the socket would block; the bytes it took.
    size_t fill() {
        std::vector<char> chunk(1024, 'f');
        size_t total = 0;
        for (;;) {
            // MSG_DONTWAIT makes a full buffer return -1 at once, which ends the loop.
            const ssize_t n = ::send(m_stream.get_handle(), chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (n < 0)
                return total;
            total += static_cast<size_t>(n);
        }
    }

    // Reads until the count has arrived (no limit: everything) or nothing more comes for a while.
    size_t drain(size_t limit = SIZE_MAX) {
        char buffer[4096];
        size_t total = 0;
        auto lastData = clock_type::now();
        // Gives up after 500 ms without data, counted from the last byte received, so a slow but
        // steady sender is not cut off.
        while (total < limit && millisecondsSince(lastData) < 500) {
            // Never asks for more than is still wanted: with 100 bytes left to the limit it reads
            // at most 100, so later data stays queued.
            const ssize_t n = ::recv(m_peer, buffer, std::min(sizeof buffer, limit - total), 0);
            if (n > 0) {
                total += static_cast<size_t>(n);
                lastData = clock_type::now();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return total;
    }

    CSockStream m_stream;
    int m_peer = -1;
};
} // namespace

TEST_F(CSockStreamTest, FullBufferWaitsForThePeerAndReturnsTheSecondSendsCount) {
    const size_t filled = fill();
    ASSERT_GT(filled, 0u);

    // After a while the peer reads what fills the buffer, and no more: that makes room for part of
    // the payload only.
    std::atomic<size_t> firstRead{0};
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        firstRead = drain(filled);
    });
    // 256 KiB is far more than the shrunken buffers hold, so a single retry can take only part of
    // it.
    const std::vector<char> payload(256 * 1024, 'p');
    const auto start = clock_type::now();
    const int64_t sent = m_stream.send_blocked(payload.data(), payload.size(), 0);
    const int64_t waited = millisecondsSince(start);
    // Joined before the checks because the thread writes firstRead and reads the same peer socket
    // as the last drain.
    reader.join();

    // The reader sleeps 200 ms before making room; the lower bound of 150 leaves some slack for
    // timing.
    EXPECT_GE(waited, 150);
    ASSERT_EQ(firstRead.load(), filled);
    ASSERT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<int64_t>(payload.size())) << "one retry, no loop over partial sends";
    // What is still queued must be exactly the returned count, which shows that the bytes reported
    // are those of the retry.
    EXPECT_EQ(drain(), static_cast<size_t>(sent));
}

TEST_F(CSockStreamTest, GonePeerFailsAtOnceWithoutSigpipe) {
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    // Under the default action a raised SIGPIPE would end the process, so reaching the checks
    // below shows that none was delivered.
    ASSERT_EQ(current.sa_handler, SIG_DFL) << "the test needs SIGPIPE's default action to mean anything";

    ::close(m_peer);
    m_peer = -1;
    const char data[] = "reply";
    const auto start = clock_type::now();
    errno = 0;
    EXPECT_EQ(m_stream.send_blocked(data, sizeof data, 0), -1);
    EXPECT_EQ(errno, EPIPE);
    // A closed peer cannot make room, so the call must fail at once instead of waiting as it does
    // for a full buffer.
    EXPECT_LT(millisecondsSince(start), 1000);
}

TEST_F(CSockStreamTest, ZeroLengthAndNoSocket) {
    const char data[] = "x";
    EXPECT_EQ(m_stream.send_blocked(data, 0, 0), 0);
    EXPECT_EQ(m_stream.send_blocked(data, 1, 0), 1);

    CSockStream unopened;
    EXPECT_EQ(unopened.get_handle(), ACE_INVALID_HANDLE);
    errno = 0;
    // An unopened stream holds the invalid handle, and the send must report EBADF instead of
    // waiting.
    EXPECT_EQ(unopened.send_blocked(data, 1, 0), -1);
    EXPECT_EQ(errno, EBADF);
}
