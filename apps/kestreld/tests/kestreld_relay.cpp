#include "kestreld_relay.h"

#include "test_support/hlx_test.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kestreld::test {

namespace {

// A held datagram goes out after this at the latest, so that a sender that stopped cannot wedge it.
constexpr std::chrono::seconds kLongestHold(5);

constexpr uint16_t kRrq = 1;
constexpr uint16_t kWrq = 2;
constexpr uint16_t kData = 3;
constexpr uint16_t kAck = 4;

int boundSocket(uint16_t& port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = hlx::test::loopbackAddress(0);
    socklen_t length = sizeof address;
    const int size = 1 << 22;
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the relay cannot bind a UDP socket");
    port = ntohs(address.sin_port);
    return s;
}

uint16_t opcodeOf(const uint8_t* bytes, size_t size) {
    return size < 2 ? 0 : static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

uint16_t blockOf(const uint8_t* bytes, size_t size) {
    const uint16_t opcode = opcodeOf(bytes, size);
    if ((opcode != kData && opcode != kAck) || size < 4)
        return 0;
    return static_cast<uint16_t>(bytes[2] << 8 | bytes[3]);
}

} // namespace

CUdpRelay::CUdpRelay(uint16_t serverPort, std::vector<CRule> rules, uint32_t seed, int randomDropPercent)
    : m_serverPort(serverPort), m_rules(std::move(rules)), m_used(m_rules.size(), false), m_random(seed),
      m_dropPercent(randomDropPercent), m_buffer(70000) {
    uint16_t unused = 0;
    m_request = boundSocket(m_requestPort);
    m_transfer = boundSocket(unused);
    m_upstream = boundSocket(unused);
    m_thread = std::thread([this] { _run(); });
}

CUdpRelay::~CUdpRelay() {
    m_stop = true;
    m_thread.join();
    ::close(m_request);
    ::close(m_transfer);
    ::close(m_upstream);
}

CUdpRelay::CCounts CUdpRelay::counts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_counts;
}

std::vector<std::string> CUdpRelay::unusedRules() const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> unused;
    for (size_t i = 0; i < m_rules.size(); ++i)
        if (!m_used[i]) {
            const CRule& rule = m_rules[i];
            unused.push_back(std::string(rule.direction == direction_t::toServer ? "to server" : "to client") +
                             " opcode " + std::to_string(rule.opcode) + " block " + std::to_string(rule.block) +
                             " copy " + std::to_string(rule.copy));
        }
    return unused;
}

void CUdpRelay::_run() {
    pollfd waits[3] = {{m_request, POLLIN, 0}, {m_transfer, POLLIN, 0}, {m_upstream, POLLIN, 0}};
    while (!m_stop) {
        if (::poll(waits, 3, 10) > 0)
            for (const pollfd& wait : waits)
                if ((wait.revents & POLLIN) != 0)
                    _onDatagram(wait.fd);
        _releaseExpired();
    }
}

void CUdpRelay::_onDatagram(int socket) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got =
        ::recvfrom(socket, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0)
        return;
    const uint8_t* bytes = m_buffer.data();
    const size_t size = static_cast<size_t>(got);
    const uint16_t fromPort = ntohs(from.sin_port);
    std::lock_guard<std::mutex> guard(m_lock);
    if (socket != m_upstream) {
        const uint16_t opcode = opcodeOf(bytes, size);
        if (m_clientPort == 0 && socket == m_request && (opcode == kRrq || opcode == kWrq))
            m_clientPort = fromPort;
        if (fromPort != m_clientPort) {
            ++m_counts.strays;
            return;
        }
        // Requests go to the request port; the rest of the transfer to the port the daemon answered from.
        if (socket == m_request)
            _deliver(direction_t::toServer, bytes, size, m_upstream, m_serverPort);
        else if (m_serverTransferPort != 0)
            _deliver(direction_t::toServer, bytes, size, m_upstream, m_serverTransferPort);
        return;
    }
    if (m_clientPort == 0) {
        ++m_counts.strays;
        return;
    }
    if (fromPort == m_serverPort) {
        // A refused request is answered from the request port.
        _send(bytes, size, m_request, m_clientPort);
        return;
    }
    if (m_serverTransferPort == 0)
        m_serverTransferPort = fromPort;
    if (fromPort != m_serverTransferPort) {
        ++m_counts.strays;
        return;
    }
    if (opcodeOf(bytes, size) == kData)
        ++m_counts.serverData;
    _deliver(direction_t::toClient, bytes, size, m_transfer, m_clientPort);
}

bool CUdpRelay::_randomDrop() {
    if (m_dropPercent <= 0)
        return false;
    m_random = m_random * 1664525u + 1013904223u;
    return static_cast<int>((m_random >> 16) % 100) < m_dropPercent;
}

void CUdpRelay::_deliver(direction_t direction, const uint8_t* bytes, size_t size, int socket, uint16_t toPort) {
    const uint16_t opcode = opcodeOf(bytes, size);
    const uint16_t block = blockOf(bytes, size);
    const uint32_t key = (direction == direction_t::toServer ? 1u << 31 : 0u) | uint32_t(opcode) << 16 | block;
    const int copy = ++m_copies[key];
    for (size_t i = 0; i < m_rules.size(); ++i) {
        const CRule& rule = m_rules[i];
        if (m_used[i] || rule.direction != direction || rule.opcode != opcode || rule.block != block ||
            rule.copy != copy)
            continue;
        m_used[i] = true;
        if (rule.hold == 0) {
            ++m_counts.dropped;
        } else {
            ++m_counts.held;
            m_held.push_back({direction, std::vector<uint8_t>(bytes, bytes + size), socket, toPort, rule.hold,
                              std::chrono::steady_clock::now() + kLongestHold});
        }
        return;
    }
    if (_randomDrop()) {
        ++m_counts.dropped;
        return;
    }
    _send(bytes, size, socket, toPort);
    // The held datagrams of this direction fall one place further behind; those whose turn came follow it.
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (it->direction == direction && --it->remaining == 0) {
            _send(it->bytes.data(), it->bytes.size(), it->socket, it->toPort);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
}

void CUdpRelay::_send(const uint8_t* bytes, size_t size, int socket, uint16_t toPort) {
    const sockaddr_in to = hlx::test::loopbackAddress(toPort);
    ::sendto(socket, bytes, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void CUdpRelay::_releaseExpired() {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (now >= it->until) {
            _send(it->bytes.data(), it->bytes.size(), it->socket, it->toPort);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace kestreld::test
