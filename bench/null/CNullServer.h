#pragma once

#include "common/net.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace bench {

// The floor of a download: answers every read request, whatever its name, with one file held in memory, each
// ACK at once with the next DATA, from a socket per transfer. No logging, no file access, one thread.
class CNullServer {
public:
    CNullServer(const sockaddr_in& listen, std::string content);

    // Serves until SIGTERM or SIGINT arrives.
    void run();

private:
    struct CSession {
        CFd fd;
        uint32_t blksize = 512;
        // The last block sent, counted past the 16-bit wire number; 0 while an OACK waits for ACK 0.
        uint64_t block = 0;
        bool oack = false;
        std::vector<uint8_t> oackPacket;
        instant_t deadline{};
        uint32_t tries = 0;
        std::list<CSession>::iterator self;
    };
    using sessions_t = std::list<CSession>;

    // Whether a datagram was taken from the request socket.
    bool _onRequest(instant_t now);
    void _onAck(CSession& session, instant_t now);
    void _sendData(CSession& session);
    void _arm(CSession& session, instant_t now);
    void _close(CSession& session);
    void _expire(instant_t now);
    int _waitMilliseconds(instant_t now) const;

    std::string m_content;
    CFd m_listen;
    CFd m_epoll;
    CFd m_signals;
    // In the order of their deadlines: a re-armed session moves to the back.
    sessions_t m_sessions;
    std::vector<uint8_t> m_buffer;
};

} // namespace bench
