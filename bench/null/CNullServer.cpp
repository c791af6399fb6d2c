/*
 * Serves one in-memory file over TFTP from a single epoll loop. A request on the listening socket
 * makes a session with its own connected socket; each matching ACK then moves that session one
 * block on, and _expire repeats or drops those that stay silent. Each epoll key is the address of
 * a member or a session, which is how run tells events apart. Sessions live in a list because its
 * nodes keep their addresses when others are added, moved or erased.
 */
#include "CNullServer.h"

#include "common/tftp_wire.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace bench {
namespace {

constexpr auto retransmitAfter = std::chrono::seconds(1);
// Counts resends in a row: the fifth is still sent, and the sixth missed deadline closes the
// session.
constexpr uint32_t maxTries = 5;

[[noreturn]] void failed(const char* what) {
    throw std::runtime_error(std::string(what) + " failed: " + std::strerror(errno));
}

void watch(int epoll, int fd, void* key) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = key;
    if (::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) != 0)
        failed("epoll_ctl");
}

} // namespace

CNullServer::CNullServer(const sockaddr_in& listen, std::string content)
    : m_content(std::move(content)), m_listen(openUdpSocket(&listen)), m_epoll(::epoll_create1(EPOLL_CLOEXEC)),
      m_buffer(maxDatagram + 1) {
    if (!m_epoll.valid())
        failed("epoll_create1");
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Blocked signals stay pending and are read through the signalfd. Unblocked, they would end
    // the process by their default action before the loop saw them.
    if (::sigprocmask(SIG_BLOCK, &stop, nullptr) != 0)
        failed("sigprocmask");
    m_signals = CFd(::signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!m_signals.valid())
        failed("signalfd");
    // A burst of a thousand requests must not overflow the request socket.
    const int bytes = 8 << 20;
    // The forced form may go past the system's limit but needs privilege. The plain form is the
    // fallback, and the kernel caps its size.
    if (::setsockopt(m_listen.get(), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(m_listen.get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    watch(m_epoll.get(), m_listen.get(), &m_listen);
    watch(m_epoll.get(), m_signals.get(), &m_signals);
}

void CNullServer::run() {
    epoll_event events[256];
    for (;;) {
        const int ready = ::epoll_wait(m_epoll.get(), events, 256, _waitMilliseconds(monotonic_clock::now()));
        if (ready < 0 && errno != EINTR)
            failed("epoll_wait");
        const instant_t now = monotonic_clock::now();
        for (int i = 0; i < ready; ++i) {
            void* key = events[i].data.ptr;
            if (key == &m_signals)
                return;
            if (key == &m_listen) {
                // A burst of requests is taken at once, so that none waits for the client's retransmit.
                for (int taken = 0; taken < 1024 && _onRequest(now); ++taken) {
                }
            } else
                _onAck(*static_cast<CSession*>(key), now);
        }
        // Expiry waits until the batch is done, since closing a session earlier could leave a
        // later event pointing to a destroyed one.
        _expire(now);
    }
}

bool CNullServer::_onRequest(instant_t now) {
    sockaddr_in client{};
    socklen_t length = sizeof client;
    const ssize_t got =
        ::recvfrom(m_listen.get(), m_buffer.data(), m_buffer.size(), 0, reinterpret_cast<sockaddr*>(&client), &length);
    if (got < 0)
        return false;
    const auto request = parseRequest(m_buffer.data(), static_cast<size_t>(got));
    // A malformed request still counts as taken, so the caller goes on to the datagrams behind it.
    if (!request || length != sizeof client)
        return true;

    // Out of descriptors the request is dropped: the client asks again.
    CFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // The new socket gets a port of its own, which becomes the server's transfer port. Connecting
    // it makes the kernel pass on only this client's datagrams and lets later sends omit the
    // address.
    if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&client), sizeof client) != 0)
        return true;
    if (request->opcode != opcode_t::rrq) {
        const auto refusal = makeError(error_t::undefined, "tftp-null serves downloads only");
        ::send(fd.get(), refusal.data(), refusal.size(), 0);
        return true;
    }

    CSession& session = m_sessions.emplace_back();
    session.self = std::prev(m_sessions.end());
    session.fd = std::move(fd);
    options_t accepted;
    for (const auto& [key, value] : request->options) {
        if (sameOption(key, "blksize")) {
            // A size that is no number or is below 8 is left out of the OACK, so the session stays
            // at 512. A larger one is cut to maxBlksize, and the OACK states the size really used.
            if (const auto size = parseNumber(value, UINT32_MAX); size && *size >= 8) {
                session.blksize = static_cast<uint32_t>(std::min<uint64_t>(*size, maxBlksize));
                accepted.emplace_back("blksize", std::to_string(session.blksize));
            }
        } else if (sameOption(key, "tsize")) {
            accepted.emplace_back("tsize", std::to_string(m_content.size()));
        }
    }
    watch(m_epoll.get(), session.fd.get(), &session);
    // With no option accepted there is nothing to confirm, so DATA 1 answers the request directly.
    // Otherwise block stays 0 until the client sends ACK 0.
    if (accepted.empty()) {
        session.block = 1;
        _sendData(session);
    } else {
        session.oack = true;
        session.oackPacket = makeOack(accepted);
        ::send(session.fd.get(), session.oackPacket.data(), session.oackPacket.size(), 0);
    }
    _arm(session, now);
    return true;
}

void CNullServer::_onAck(CSession& session, instant_t now) {
    const ssize_t got = ::recv(session.fd.get(), m_buffer.data(), m_buffer.size(), 0);
    if (got < 4)
        return;
    const auto opcode = static_cast<opcode_t>(readWord(m_buffer.data()));
    if (opcode == opcode_t::error) {
        _close(session);
        return;
    }
    // A repeated ACK for an earlier block is ignored, so it cannot cause a second copy of the
    // current DATA.
    if (opcode != opcode_t::ack || readWord(m_buffer.data() + 2) != static_cast<uint16_t>(session.block))
        return;
    if (session.oack) {
        session.oack = false;
    } else if (session.block * session.blksize > m_content.size()) {
        // The short block, or the empty one, has been acknowledged.
        _close(session);
        return;
    }
    ++session.block;
    session.tries = 0;
    _sendData(session);
    _arm(session, now);
}

void CNullServer::_sendData(CSession& session) {
    const uint64_t offset = (session.block - 1) * session.blksize;
    // Sessions close after their last block, so the offset stays within the content and the
    // subtraction cannot wrap.
    const size_t length = static_cast<size_t>(std::min<uint64_t>(session.blksize, m_content.size() - offset));
    uint8_t head[4];
    writeWord(head, static_cast<uint16_t>(opcode_t::data));
    writeWord(head + 2, static_cast<uint16_t>(session.block));
    iovec parts[2] = {{head, sizeof head}, {m_content.data() + offset, length}};
    ::writev(session.fd.get(), parts, 2);
}

void CNullServer::_arm(CSession& session, instant_t now) {
    session.deadline = now + retransmitAfter;
    // Every deadline uses the same interval, so moving to the back keeps the list sorted. The
    // splice leaves session.self and the epoll key valid.
    m_sessions.splice(m_sessions.end(), m_sessions, session.self);
}

void CNullServer::_close(CSession& session) {
    // This destroys the session, so a caller must not use its reference afterwards.
    m_sessions.erase(session.self);
}

void CNullServer::_expire(instant_t now) {
    // Each pass erases the front session or moves it behind the others with a later deadline, so
    // the loop ends.
    while (!m_sessions.empty() && m_sessions.front().deadline <= now) {
        CSession& session = m_sessions.front();
        if (++session.tries > maxTries) {
            _close(session);
            continue;
        }
        if (session.oack)
            ::send(session.fd.get(), session.oackPacket.data(), session.oackPacket.size(), 0);
        else
            _sendData(session);
        _arm(session, now);
    }
}

int CNullServer::_waitMilliseconds(instant_t now) const {
    // Without sessions no deadline exists, and the wait lasts until a request or a signal arrives.
    if (m_sessions.empty())
        return -1;
    const auto left = m_sessions.front().deadline - now;
    if (left <= monotonic_clock::duration::zero())
        return 0;
    // Rounded up, so 0.3 ms left waits 1 ms instead of spinning with a timeout of 0.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

} // namespace bench
