#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace hlx::platform {

// A client of the local syslog socket, in place of the Win32 event log: one datagram per message in
// the traditional form "<PRI>Mmm dd hh:mm:ss ident[pid]: text". It connects on the first message and
// never fails its caller: a message that cannot be delivered is dropped, and the next one connects
// again. A full socket is waited out only briefly, and only once until a message gets through again,
// so a stalled syslog daemon cannot hold up the logger.
class CLocalSyslog {
public:
    static constexpr const char* kDefaultPath = "/dev/log";
    // How long a send waits for room in the socket before it drops the message.
    static constexpr int kSendWaitMilliseconds = 100;

    explicit CLocalSyslog(std::string path = kDefaultPath);
    ~CLocalSyslog();
    CLocalSyslog(const CLocalSyslog&) = delete;
    CLocalSyslog& operator=(const CLocalSyslog&) = delete;

    // True when the daemon's socket took the message.
    bool send(int32_t priority, const std::string& ident, const std::string& text);
    // Forgets the connection; the next send connects again.
    void close();

    const std::string& path() const { return m_path; }
    bool connected() const { return m_fd >= 0; }
    // Messages dropped since construction.
    uint64_t dropped() const { return m_dropped; }
    // Why the last message was dropped: the error of the connection or of the send.
    int lastError() const { return m_lastError; }

    // The datagram for a message; the time is shown in local time.
    static std::string format(int32_t priority, std::time_t when, const std::string& ident, int pid,
                              const std::string& text);

private:
    // 0, or the error of the connection.
    int _connect();
    // 0, or the error of the send.
    int _sendOnce(const std::string& datagram);

    std::string m_path;
    int m_fd = -1;
    uint64_t m_dropped = 0;
    int m_lastError = 0;
    // The socket stayed full for a whole wait, and no message has got through since.
    bool m_stalled = false;
};

} // namespace hlx::platform
