#pragma once

// A remote console for the tests of its clients, on loopback: it answers the UDP port query and serves
// one TCP connection at a time with the real console's login challenge, stream cipher and request
// framing. What it replies is the test's choice; what the clients sent is kept for the test to read.

#include "security/CBlowfish.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hlx::test {

class CFakeConsoleServer {
public:
    struct CReply {
        // Sent as they are: enciphered block by block, and zero-padded to whole blocks, in secure mode.
        std::string bytes;
        // Sent in writes of this many bytes with a pause between them (0: one write).
        size_t piece = 0;
        // Closes the connection once the bytes are sent.
        bool close = false;
        // Reads and writes in clear from then on, as "disable_encryption" makes the console do.
        bool clearAfter = false;
    };
    // Gets the request's lines without the empty line that ended it.
    using replier_t = std::function<CReply(const std::string& request)>;
    using answer_t = std::function<std::string(uint16_t tcpPort)>;

    struct CSettings {
        std::string address = "127.0.0.1";
        bool secure = true;
        // Only its first 7 bytes key the cipher, as in the console.
        std::string password = " ";
        // The answer to "config_port"; by default the TCP port, with ",clear" when not secure.
        answer_t portAnswer;
        bool answerQuery = true;
        // Sent from 127.0.0.2 before the true answer (if any), when set.
        answer_t forgedAnswer;
        // Sent after the login, ended by an empty line.
        std::string banner = "Connected to the fake console.\nUse <exit> to disconnect.";
        // By default an ack with the first line as its message; "disable_encryption" also turns to clear.
        replier_t replier;
    };

    CFakeConsoleServer() : CFakeConsoleServer(CSettings()) {}
    explicit CFakeConsoleServer(CSettings settings) : m_settings(std::move(settings)) {
        m_udp = _bound(SOCK_DGRAM, m_settings.address, m_udpPort);
        m_listener = _bound(SOCK_STREAM, m_settings.address, m_tcpPort);
        if (::listen(m_listener, 8) != 0)
            throw std::runtime_error("listen failed");
        if (m_settings.forgedAnswer) {
            uint16_t ignored = 0;
            m_forger = _bound(SOCK_DGRAM, "127.0.0.2", ignored);
        }
        m_udpThread = std::thread([this] { _answerQueries(); });
        m_tcpThread = std::thread([this] { _serveConnections(); });
    }

    ~CFakeConsoleServer() {
        m_stop = true;
        m_udpThread.join();
        m_tcpThread.join();
        for (int fd : {m_udp, m_listener, m_forger})
            if (fd >= 0)
                ::close(fd);
    }

    CFakeConsoleServer(const CFakeConsoleServer&) = delete;
    CFakeConsoleServer& operator=(const CFakeConsoleServer&) = delete;

    uint16_t udpPort() const { return m_udpPort; }
    uint16_t tcpPort() const { return m_tcpPort; }
    // The server text of the query port: "127.0.0.1:PORT" or "[::1]:PORT".
    std::string queryText() const { return _text(m_udpPort); }
    // The console's own endpoint text, for a client that skips the query.
    std::string consoleText() const { return _text(m_tcpPort); }

    // Each request with the empty line that ended it ("\n" alone for an empty request), in order.
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // Every byte the clients sent after their logins, deciphered, zero padding included.
    std::string stream() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stream;
    }
    std::vector<std::string> challenges() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_challenges;
    }
    // The 1024-byte login blocks as the clients sent them.
    std::vector<std::string> responses() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_responses;
    }
    size_t queries() const { return m_queries; }
    size_t connections() const { return m_connections; }
    size_t refusedLogins() const { return m_refused; }

    // The key of a password as the console makes it.
    static CBlowfish cipherOf(const std::string& password) {
        CBlowfish cipher;
        const std::string key = password.substr(0, 7);
        cipher.init(reinterpret_cast<const unsigned char*>(key.data()), key.size());
        return cipher;
    }

private:
    static constexpr int kPollMs = 20;

    bool _isV6() const { return m_settings.address.find(':') != std::string::npos; }

    std::string _text(uint16_t port) const {
        return (_isV6() ? "[" + m_settings.address + "]" : m_settings.address) + ":" + std::to_string(port);
    }

    static sockaddr_storage _address(const std::string& text, uint16_t port, socklen_t& length) {
        sockaddr_storage address{};
        if (text.find(':') != std::string::npos) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(port);
            ::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr);
            length = sizeof(sockaddr_in6);
        } else {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_port = htons(port);
            ::inet_pton(AF_INET, text.c_str(), &v4->sin_addr);
            length = sizeof(sockaddr_in);
        }
        return address;
    }

    static int _bound(int type, const std::string& text, uint16_t& port) {
        socklen_t length = 0;
        sockaddr_storage address = _address(text, 0, length);
        const int fd = ::socket(address.ss_family, type | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot bind " + text);
        port = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                                   : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        return fd;
    }

    bool _readable(int fd) const {
        pollfd wait{fd, POLLIN, 0};
        return ::poll(&wait, 1, kPollMs) > 0;
    }

    void _answerQueries() {
        while (!m_stop) {
            if (!_readable(m_udp))
                continue;
            char data[512];
            sockaddr_storage from{};
            socklen_t length = sizeof from;
            const ssize_t got = ::recvfrom(m_udp, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (got < 0)
                continue;
            ++m_queries;
            const std::string query(data, static_cast<size_t>(got));
            if (query != "config_port" && query != "query_rconsole_port")
                continue;
            if (m_settings.forgedAnswer) {
                const std::string forged = m_settings.forgedAnswer(m_tcpPort);
                ::sendto(m_forger, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!m_settings.answerQuery)
                continue;
            const std::string answer = m_settings.portAnswer
                                           ? m_settings.portAnswer(m_tcpPort)
                                           : std::to_string(m_tcpPort) + (m_settings.secure ? "" : ",clear");
            ::sendto(m_udp, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    void _serveConnections() {
        while (!m_stop) {
            if (!_readable(m_listener))
                continue;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++m_connections;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            _serve(fd);
            ::close(fd);
        }
    }

    // Up to size bytes, waiting while the server runs; 0 when the client has gone.
    ssize_t _read(int fd, char* buffer, size_t size) const {
        while (!m_stop) {
            if (_readable(fd))
                return ::recv(fd, buffer, size, 0);
        }
        return 0;
    }

    static bool _writeAll(int fd, const std::string& bytes, size_t piece) {
        const size_t step = piece == 0 ? bytes.size() : piece;
        for (size_t at = 0; at < bytes.size(); at += step) {
            const size_t count = std::min(step, bytes.size() - at);
            if (::send(fd, bytes.data() + at, count, MSG_NOSIGNAL) != static_cast<ssize_t>(count))
                return false;
            if (piece != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    bool _sendText(int fd, std::string text, bool secure, const CBlowfish& cipher, size_t piece) const {
        if (text.empty())
            return true;
        if (secure) {
            text.resize(std::max<size_t>(8, (text.size() + 7) / 8 * 8), '\0');
            for (size_t at = 0; at < text.size(); at += 8)
                cipher.encrypt(reinterpret_cast<unsigned char*>(text.data()) + at, 8, CBlowfish::CBC);
        }
        return _writeAll(fd, text, piece);
    }

    bool _login(int fd, const CBlowfish& cipher) {
        std::string challenge(1024, '\0');
        for (size_t at = 256; at < challenge.size(); ++at)
            challenge[at] = static_cast<char>(m_random());
        std::string response;
        if (_writeAll(fd, challenge, 0)) {
            char buffer[1024];
            while (response.size() < 1024) {
                const ssize_t got = _read(fd, buffer, 1024 - response.size());
                if (got <= 0)
                    break;
                response.append(buffer, static_cast<size_t>(got));
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_challenges.push_back(challenge);
            m_responses.push_back(response);
        }
        if (response.size() < 1024)
            return false;
        // A user's name fills the first bytes; only the enciphered rest decides.
        std::string rest = response.substr(256);
        cipher.decrypt(reinterpret_cast<unsigned char*>(rest.data()), rest.size(), CBlowfish::CBC);
        if (rest != challenge.substr(256)) {
            ++m_refused;
            return false;
        }
        return true;
    }

    CReply _reply(const std::string& request) const {
        if (m_settings.replier)
            return m_settings.replier(request);
        const std::string first = request.substr(0, request.find('\n'));
        CReply reply{"code=ack\nmessage=" + first + "\n\n"};
        reply.clearAfter = first == "disable_encryption";
        return reply;
    }

    void _serve(int fd) {
        bool secure = m_settings.secure;
        const CBlowfish cipher = cipherOf(m_settings.password);
        if (secure && !_login(fd, cipher))
            return;
        if (!_sendText(fd, m_settings.banner + "\n\n", secure, cipher, 0))
            return;
        std::string whole;
        std::string pending;
        std::string last;
        char buffer[16384];
        for (;;) {
            const ssize_t got = _read(fd, buffer, sizeof buffer);
            if (got <= 0)
                return;
            whole.append(buffer, static_cast<size_t>(got));
            std::string plain;
            if (secure) {
                const size_t blocks = whole.size() / 8 * 8;
                plain = whole.substr(0, blocks);
                whole.erase(0, blocks);
                for (size_t at = 0; at < plain.size(); at += 8)
                    cipher.decrypt(reinterpret_cast<unsigned char*>(plain.data()) + at, 8, CBlowfish::CBC);
            } else {
                plain.swap(whole);
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_stream += plain;
            }
            // As the console does, a read ends at its first zero byte: the padding of a block.
            pending += plain.substr(0, plain.find('\0'));
            const size_t end = pending.rfind('\n', 0) == 0 ? 0 : pending.find("\n\n");
            if (end == std::string::npos)
                continue;
            const std::string request = pending.substr(0, end == 0 ? 1 : end + 2);
            // As in the console, what followed the empty line in the same read is dropped.
            pending.clear();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
            }
            const std::string lines = request == "\n" ? last : request.substr(0, request.size() - 2);
            if (lines.empty()) {
                if (!_sendText(fd, "code=nak\nmessage=No command specified.\n\n", secure, cipher, 0))
                    return;
                continue;
            }
            last = lines;
            const std::string first = lines.substr(0, lines.find('\n'));
            if (first == "exit" || first == "bye" || first == "quit")
                return;
            const CReply reply = _reply(lines);
            if (!_sendText(fd, reply.bytes, secure, cipher, reply.piece) || reply.close)
                return;
            if (reply.clearAfter)
                secure = false;
        }
    }

    const CSettings m_settings;
    int m_udp = -1;
    int m_listener = -1;
    int m_forger = -1;
    uint16_t m_udpPort = 0;
    uint16_t m_tcpPort = 0;
    std::mt19937 m_random{std::random_device{}()};
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_queries{0};
    std::atomic<size_t> m_connections{0};
    std::atomic<size_t> m_refused{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::string m_stream;
    std::vector<std::string> m_challenges;
    std::vector<std::string> m_responses;
    std::thread m_udpThread;
    std::thread m_tcpThread;
};

} // namespace hlx::test
