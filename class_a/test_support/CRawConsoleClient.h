#pragma once

// A console client for tests that speaks the remote console protocol byte by byte, so that tests can
// also send what a real client never would: a mangled, short or trickled login response, requests
// cut anywhere, a peer that stops reading or resets the connection.

#include "rconsole_base/blank_password.h"
#include "security/CBlowfish.h"
#include "test_support/slowdown.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace hlx::test {

class CRawConsoleClient {
public:
    // How long a read waits by default: a daemon's first database request, under the sanitizers on a
    // loaded machine, takes longer than 5 s.
    static constexpr int kWaitMs = 10000 * kSlowdown;
    static constexpr size_t kChallengeSize = 1024;
    static constexpr size_t kNameSize = 256;
    static constexpr size_t kBlockSize = 8;

    CRawConsoleClient() = default;
    ~CRawConsoleClient() { close(); }
    CRawConsoleClient(const CRawConsoleClient&) = delete;
    CRawConsoleClient& operator=(const CRawConsoleClient&) = delete;

    // A TCP connection to 127.0.0.1:port; false when it failed.
    bool connect(uint16_t port) {
        close();
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close();
            return false;
        }
        return true;
    }

    int fd() const { return m_fd; }
    uint16_t localPort() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 0;
        return ntohs(address.sin_port);
    }
    // The client as the server's log lines name it.
    std::string peerText() const { return "127.0.0.1:" + std::to_string(localPort()); }

    // The stream from here on is enciphered under the password's key (its first 7 bytes, the blank
    // password for an empty one), or clear.
    void useKey(const std::string& password) {
        keyCipher(m_cipher, password, m_keyLength);
        m_secure = true;
    }
    // How many password bytes make the key of this client's login and stream: 7 as every console
    // client has it; more to show that the server takes no more.
    void setKeyLength(size_t length) { m_keyLength = length; }
    void useClear() { m_secure = false; }
    bool secure() const { return m_secure; }

    // Keys a cipher the way a console client does.
    static void keyCipher(hlx::CBlowfish& cipher, const std::string& password, size_t keyLength = 7) {
        const std::string& key = password.empty() ? hlx::blankPassword() : password;
        cipher.init(reinterpret_cast<const unsigned char*>(key.data()), std::min(key.size(), keyLength));
    }

    // The answer to a challenge: the user's name over bytes 0 to 255 (an administrator leaves them
    // zero), bytes 256 to 1023 enciphered as one chain under the password's key.
    static std::string response(const std::string& challenge, const std::string& password,
                                const std::string& user = std::string(), size_t keyLength = 7) {
        std::string answer = challenge;
        answer.resize(kChallengeSize, '\0');
        std::memcpy(&answer[0], user.data(), std::min(user.size(), kNameSize));
        hlx::CBlowfish cipher;
        keyCipher(cipher, password, keyLength);
        cipher.encrypt(reinterpret_cast<unsigned char*>(&answer[kNameSize]), kChallengeSize - kNameSize,
                       hlx::CBlowfish::CBC);
        return answer;
    }

    // Reads the challenge; empty when it did not arrive whole in time.
    std::string readChallenge(int timeoutMs = kWaitMs) {
        std::string challenge = readRaw(kChallengeSize, timeoutMs);
        return challenge.size() == kChallengeSize ? challenge : std::string();
    }

    // Reads the challenge, answers it for the password (and user) and keys the stream with the
    // password. False when no challenge came or the answer could not be sent.
    bool login(const std::string& password, const std::string& user = std::string(), int timeoutMs = kWaitMs) {
        const std::string challenge = readChallenge(timeoutMs);
        if (challenge.empty() || !sendRaw(response(challenge, password, user, m_keyLength)))
            return false;
        useKey(password);
        return true;
    }

    bool sendRaw(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Up to count bytes: fewer when the time ran out or the peer closed.
    std::string readRaw(size_t count, int timeoutMs = kWaitMs) {
        std::string bytes;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (bytes.size() < count) {
            const std::string piece = _receive(count - bytes.size(), _left(until));
            if (piece.empty())
                break;
            bytes += piece;
        }
        return bytes;
    }

    // What one receive brings within the time; empty when nothing came or the peer closed.
    std::string readSome(int timeoutMs, size_t most = 65536) {
        return _receive(most, timeoutMs);
    }

    // Whether the peer closes within the time without sending anything (more).
    bool closedWithoutData(int timeoutMs = kWaitMs) {
        pollfd readable{m_fd, POLLIN, 0};
        if (::poll(&readable, 1, timeoutMs) != 1)
            return false;
        char byte;
        const ssize_t n = ::recv(m_fd, &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

    // One transmission as a console client sends it: in secure mode zero-padded to whole blocks (at
    // least one), each block enciphered on its own.
    std::string encipher(const std::string& text) const {
        if (!m_secure)
            return text;
        std::string blocks = text;
        blocks.resize(std::max<size_t>(kBlockSize, (text.size() + kBlockSize - 1) / kBlockSize * kBlockSize), '\0');
        for (size_t at = 0; at < blocks.size(); at += kBlockSize)
            m_cipher.encrypt(reinterpret_cast<unsigned char*>(&blocks[at]), kBlockSize, hlx::CBlowfish::CBC);
        return blocks;
    }
    // Whole blocks deciphered one by one; zero bytes are kept.
    std::string decipher(const std::string& blocks) const {
        std::string text = blocks;
        for (size_t at = 0; at + kBlockSize <= text.size(); at += kBlockSize)
            m_cipher.decrypt(reinterpret_cast<unsigned char*>(&text[at]), kBlockSize, hlx::CBlowfish::CBC);
        return text;
    }

    bool send(const std::string& text) { return sendRaw(encipher(text)); }

    // One reply, up to and including its final empty line, with the padding of its last block
    // dropped; empty when it did not come in time.
    std::string readReply(int timeoutMs = kWaitMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t end = m_text.find("\n\n");
            if (end != std::string::npos) {
                std::string reply = m_text.substr(0, end + 2);
                m_text.erase(0, end + 2);
                return reply;
            }
            const std::string piece = _receive(65536, _left(until));
            if (piece.empty())
                return std::string();
            _takeStream(piece);
        }
    }

    std::string request(const std::string& text, int timeoutMs = kWaitMs) {
        return send(text) ? readReply(timeoutMs) : std::string();
    }

    void shutdownWrite() { ::shutdown(m_fd, SHUT_WR); }
    // A reset instead of an orderly close: the server's next send fails.
    void abort() {
        if (m_fd < 0)
            return;
        linger option{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
        close();
    }
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_raw.clear();
        m_text.clear();
    }

private:
    static int _left(std::chrono::steady_clock::time_point until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<int64_t>(left.count(), 0));
    }

    std::string _receive(size_t most, int timeoutMs) {
        pollfd readable{m_fd, POLLIN, 0};
        if (m_fd < 0 || ::poll(&readable, 1, timeoutMs) != 1)
            return std::string();
        std::string buffer(most, '\0');
        const ssize_t n = ::recv(m_fd, &buffer[0], most, MSG_DONTWAIT);
        if (n <= 0)
            return std::string();
        buffer.resize(static_cast<size_t>(n));
        return buffer;
    }

    // Received stream bytes become text: in secure mode whole blocks, each up to its first zero byte.
    void _takeStream(const std::string& bytes) {
        if (!m_secure) {
            m_text += bytes;
            return;
        }
        m_raw += bytes;
        const size_t whole = m_raw.size() / kBlockSize * kBlockSize;
        const std::string text = decipher(m_raw.substr(0, whole));
        m_raw.erase(0, whole);
        for (size_t at = 0; at < text.size(); at += kBlockSize) {
            const std::string block = text.substr(at, kBlockSize);
            m_text += block.substr(0, block.find('\0'));
        }
    }

    int m_fd = -1;
    bool m_secure = false;
    size_t m_keyLength = 7;
    hlx::CBlowfish m_cipher;
    std::string m_raw;
    std::string m_text;
};

} // namespace hlx::test
