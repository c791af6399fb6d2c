#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kestreld::test {

// A UDP relay on 127.0.0.1 between one TFTP client and the daemon, on a thread of its own. The client sends its
// request to port(); the relay follows the daemon to its transfer port and shows the client a transfer port of
// its own. Each datagram passes, is dropped, or is held back until later datagrams in the same direction went
// ahead of it. What happens to a datagram depends only on the datagrams before it and the seed. The relay keeps
// to its two ends: the client is the sender of the first request, the daemon's transfer port the first
// port other than its request port to answer; datagrams from anywhere else (another program's, sent to a port
// that was its own a moment ago) are dropped, as a client drops them.
class CUdpRelay {
public:
    enum class direction_t { toServer, toClient };

    // Acts on one copy of a packet: opcode and block (the block only counts for DATA and ACK), and which
    // copy of that packet in that direction, the first being 1.
    struct CRule {
        direction_t direction;
        uint16_t opcode;
        uint16_t block = 0;
        int copy = 1;
        // 0 drops the datagram; n lets the next n datagrams in its direction go first.
        int hold = 0;
    };

    struct CCounts {
        // DATA datagrams the daemon sent.
        uint64_t serverData = 0;
        uint64_t dropped = 0;
        uint64_t held = 0;
        // Datagrams from neither end.
        uint64_t strays = 0;
    };

    // randomDropPercent drops that share of the datagrams that no rule acts on, in both directions.
    CUdpRelay(uint16_t serverPort, std::vector<CRule> rules, uint32_t seed = 1, int randomDropPercent = 0);
    ~CUdpRelay();
    CUdpRelay(const CUdpRelay&) = delete;
    CUdpRelay& operator=(const CUdpRelay&) = delete;

    uint16_t port() const { return m_requestPort; }
    CCounts counts() const;
    // The rules that found no datagram to act on, described.
    std::vector<std::string> unusedRules() const;

private:
    struct CHeld {
        direction_t direction;
        std::vector<uint8_t> bytes;
        int socket;
        uint16_t toPort;
        int remaining;
        std::chrono::steady_clock::time_point until;
    };

    void _run();
    void _onDatagram(int socket);
    void _deliver(direction_t direction, const uint8_t* bytes, size_t size, int socket, uint16_t toPort);
    void _send(const uint8_t* bytes, size_t size, int socket, uint16_t toPort);
    void _releaseExpired();
    bool _randomDrop();

    const uint16_t m_serverPort;
    std::vector<CRule> m_rules;
    std::vector<bool> m_used;
    uint32_t m_random;
    const int m_dropPercent;
    // Room for the largest datagram.
    std::vector<uint8_t> m_buffer;
    int m_request = -1;
    int m_transfer = -1;
    int m_upstream = -1;
    uint16_t m_requestPort = 0;
    // Where the client is, and the daemon's transfer port once it answered.
    uint16_t m_clientPort = 0;
    uint16_t m_serverTransferPort = 0;
    std::vector<CHeld> m_held;
    // Copies seen so far, by direction, opcode and block.
    std::unordered_map<uint32_t, int> m_copies;
    CCounts m_counts;
    mutable std::mutex m_lock;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace kestreld::test
