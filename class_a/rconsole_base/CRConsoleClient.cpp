/*
 * Turns a server text into a logged-in console connection and runs requests over it. connect asks
 * the UDP query port for the TCP port and the cipher mode; directConnect then opens the stream,
 * answers the challenge and waits for the header, which alone shows that the login was accepted.
 * sendCommand writes a request and feeds what _receive returns to the reply parser until that is
 * done. These steps share m_encrypted: the port query sets it, _authenticate, _send and _receive
 * obey it, and an acknowledged disable_encryption clears it.
 */
#include "rconsole_base/CRConsoleClient.h"

#include "platform/poll_wait.h"
#include "rconsole_base/CExNoResponse.h"
#include "rconsole_base/session_key.h"
#include "security/id_value.h"
#include "standard/CSockDgram.h"
#include "standard/hlx_text.h"

#include <ace/SOCK_Connector.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <vector>

namespace {

// Blowfish works on blocks of 8 bytes, so every enciphered length is a multiple of this.
constexpr size_t kBlock = 8;
constexpr size_t kChallengeSize = 1024;
// The part of the challenge block that carries the user name and stays in clear.
constexpr size_t kUserBytes = 256;

// Null stands for no limit. Testing the seconds is enough, since the constructor builds both
// limits from whole seconds.
const ACE_Time_Value* limitOf(const ACE_Time_Value& limit) {
    return limit.sec() == 0 ? nullptr : &limit;
}

// Gives -1 for no limit; 5 seconds become 5000000.
int64_t microsecondsOf(const ACE_Time_Value& limit) {
    return limit.sec() == 0 ? -1 : static_cast<int64_t>(limit.sec()) * 1000000 + limit.usec();
}

// IPv4-mapped addresses count as the IPv4 address they carry.
bool sameAddress(const hlx::CEndpoint& a, const hlx::CEndpoint& b) {
    // Works on copies, so the endpoints keep their form. Only the addresses are compared, not the
    // ports.
    hlx::CIPAddress first = a.ip_address();
    hlx::CIPAddress second = b.ip_address();
    if (first.isV4Mapped())
        first.mapTo(hlx::CIPAddress::kIPv4);
    if (second.isV4Mapped())
        second.mapTo(hlx::CIPAddress::kIPv4);
    return first == second;
}

// The leading decimal number of the text, read as atoi reads it; 0 when it is no port.
uint16_t portOf(const std::string& text) {
    // 70000 and -1 both give 0, which connect turns into its invalid port error.
    const int32_t value = hlx::readLenientId(text);
    return value > 0 && value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

// The command name of a request: the key of its first line.
std::string requestCommand(const std::string& request) {
    // Without a line end or an equals sign, find gives npos and substr keeps the whole text. A
    // first line " info = 1" yields "info".
    std::string name = request.substr(0, request.find('\n'));
    name = name.substr(0, name.find('='));
    hlx::ltrimSet(name, " \t");
    hlx::rtrimSet(name, " \t");
    return name;
}

// Closes the query socket however _queryPort is left, also by an exception.
class CDatagramCloser {
public:
    explicit CDatagramCloser(hlx::CSockDgram& socket) : m_socket(socket) {}
    ~CDatagramCloser() { m_socket.close(); }
    CDatagramCloser(const CDatagramCloser&) = delete;
    CDatagramCloser& operator=(const CDatagramCloser&) = delete;

private:
    hlx::CSockDgram& m_socket;
};

} // namespace

CRConsoleClient::CRConsoleClient(const std::string& title, uint16_t ipv4QueryPort, uint16_t ipv6QueryPort,
                                 uint32_t queryTimeoutSeconds, uint32_t replyTimeoutSeconds)
    : m_title(title), m_queryTimeout(static_cast<time_t>(queryTimeoutSeconds)),
      m_replyTimeout(static_cast<time_t>(replyTimeoutSeconds)), m_ipv4QueryPort(ipv4QueryPort),
      m_ipv6QueryPort(ipv6QueryPort) {}

CRConsoleClient::~CRConsoleClient() {
    m_stream.close();
}

bool CRConsoleClient::connect(const std::string& server) {
    // Kept for sendCommand, which reconnects from the same text.
    m_serverText = server;
    hlx::CEndpoint endpoint(server);
    if (endpoint.port() == 0)
        endpoint.port(endpoint.protocol_family() == AF_INET6 ? m_ipv6QueryPort : m_ipv4QueryPort);
    // Takes the query port in and gives the console's TCP port back in the same endpoint; 0 means
    // that the answer held no usable port.
    _queryPort(endpoint);
    if (endpoint.port() == 0)
        HLX_THROW("CRConsoleClient::connect", HLX_MSG("Cannot connect to server '%1'.").push(server),
                  HLX_MSG("Invalid port."));
    return directConnect(endpoint);
}

void CRConsoleClient::close() {
    m_stream.close();
}

bool CRConsoleClient::directConnect(const hlx::CEndpoint& endpoint) {
    for (;;) {
        // Each round is a complete login on a new stream.
        _connectServer(endpoint);
        // _receivePlain takes would-block for a failure, so the stream has to block; the read
        // time-outs come from poll instead.
        if (m_stream.disable(ACE_NONBLOCK) != 0)
            HLX_THROW_SYS("CRConsoleClient::directConnect", HLX_MSG("Cannot set blocking mode on the socket."),
                          static_cast<uint32_t>(errno));
        if (!_authenticate())
            return false;
        std::string header;
        // A closed stream, a time-out and a read error all count as a login that was not accepted.
        if (_readHeader(header)) {
            showHeader(header);
            m_reconnectCount = 0;
            return true;
        }
        // A server that refuses the login closes the connection before its header.
        if (!m_reconnect)
            HLX_THROW("CRConsoleClient::connect", HLX_MSG("Failed to login to remote server."),
                      HLX_MSG("The password is incorrect."));
        // With setReconnect on, the loop has no limit of its own. An enciphered round asks
        // password() again, so a false from there ends it, as does a connect that throws. The
        // count covers the failed rounds since the last success.
        ++m_reconnectCount;
        close();
    }
}

int32_t CRConsoleClient::sendCommand(const std::string& command) {
    // The parser still holds the state of the previous reply.
    m_reply.reset();
    std::string request = command;
    hlx::rtrim(request, '\n');
    request += "\n\n";
    // A broken connection shows in the read that follows.
    _send(request);

    char buffer[kReceiveSize];
    while (!m_reply.done()) {
        const int64_t count = _receive(buffer, sizeof buffer, m_replyTimeout);
        if (count <= 0) {
            if (reconnectWanted()) {
                close();
                // Goes through the port query again, so m_encrypted is set anew and the request
                // below is sent in the mode of the new session.
                if (!connect(m_serverText))
                    HLX_THROW("CRConsoleClient::sendCommand", HLX_MSG("Failed to reconnect to remote server."),
                              HLX_MSG("Reconnect cancelled by user request."));
                // What the parser had of the broken reply is dropped and the request runs from its
                // start, so onRecord may see the same records a second time.
                m_reply.reset();
                _send(request);
                continue;
            }
            if (count == 0)
                return kClosed;
            HLX_THROW_SYS("CRConsoleClient::sendCommand", HLX_MSG("Failed to read from a socket."),
                          static_cast<uint32_t>(errno));
        }
        const size_t received = static_cast<size_t>(count);
        // Shown as received: in secure mode the zero padding of the reply's last block is among
        // the bytes.
        showData(buffer, received);
        m_reply.add(buffer, received, [this](const std::string& record) { onRecord(record); });
    }
    // The server answers its own ack still enciphered and reads and writes in clear from then on.
    if (m_encrypted && m_reply.lastCodeWasAck() && requestCommand(request) == "disable_encryption")
        m_encrypted = false;
    return m_reply.result();
}

void CRConsoleClient::showHeader(const std::string& header) {
    std::cout << header;
}

bool CRConsoleClient::password(std::string& password) {
    password.clear();
    return true;
}

bool CRConsoleClient::user(std::string& user) {
    user.clear();
    return true;
}

void CRConsoleClient::showData(const char* bytes, size_t count) {
    std::cout.write(bytes, static_cast<std::streamsize>(count));
}

void CRConsoleClient::onRecord(const std::string& record) {}

bool CRConsoleClient::reconnectWanted() {
    return false;
}

void CRConsoleClient::_queryPort(hlx::CEndpoint& endpoint) {
    // Stored before anything can fail, so queriedEndpoint also tells the address after a throw.
    m_queried = endpoint;
    // Copying the endpoint gives the local socket the same address family; port 0 lets the system
    // choose a free port.
    hlx::CEndpoint local(endpoint);
    local.set_inaddr_any();
    local.port(0);
    hlx::CSockDgram socket;
    if (socket._open(local, IPPROTO_UDP, false) != 0)
        HLX_THROW_SYS("CRConsoleClient::_queryPort", HLX_MSG("Cannot create a datagram socket."),
                      static_cast<uint32_t>(errno));
    const CDatagramCloser closer(socket);
    // A failed send and a failed or timed-out receive end in this same exception.
    const auto noResponse = [this]() {
        hlx::raise<CExNoResponse>(HLX_SITE("CRConsoleClient::_queryPort"), HLX_MSG("Cannot connect."),
                                  HLX_MSG("The %1 service is not running on the remote server.").push(m_title));
    };
    static const char kQuery[] = "config_port";
    // Sends the 11 characters without the closing NUL.
    if (socket.send(kQuery, sizeof kQuery - 1, endpoint) < 0) {
        socket.close();
        noResponse();
    }

    // Only the address asked may answer: anyone else could send the login elsewhere, or into clear text.
    const int64_t limit = microsecondsOf(m_queryTimeout);
    // One deadline covers all datagrams, so a stray one does not restart the wait. Without a limit
    // the value goes unused.
    const int64_t deadline = hlx::platform::monotonicMicroseconds() + limit;
    char answer[200];
    for (;;) {
        ACE_Time_Value left;
        if (limit >= 0) {
            // A deadline already past gives a wait of 0, not a negative one.
            const int64_t remaining = std::max<int64_t>(deadline - hlx::platform::monotonicMicroseconds(), 0);
            // 2500000 microseconds left become 2 seconds and 500000 microseconds.
            left.set(static_cast<time_t>(remaining / 1000000), static_cast<suseconds_t>(remaining % 1000000));
        }
        // Clearing the buffer and receiving one byte less than it holds keep the answer
        // NUL-terminated, with nothing left of a dropped datagram.
        std::memset(answer, 0, sizeof answer);
        hlx::CEndpoint sender;
        if (socket.recv(answer, sizeof answer - 1, sender, 0, limit >= 0 ? &left : nullptr) < 0) {
            if (errno == EINTR)
                continue;
            socket.close();
            noResponse();
        }
        if (sameAddress(sender, endpoint))
            break;
    }
    socket.close();

    std::string rest(answer);
    std::string field;
    // The answer is the port, optionally followed by a comma and a mode: "9000,clear" means port
    // 9000 without cipher.
    hlx::next_token(rest, ',', field);
    endpoint.port(portOf(field));
    // Set anew for each query, as an earlier session may have cleared it. Only the exact word
    // "clear" turns the cipher off; a missing or different second field leaves it on.
    m_encrypted = true;
    if (hlx::next_token(rest, ',', field) && field == "clear")
        m_encrypted = false;
}

void CRConsoleClient::_connectServer(const hlx::CEndpoint& endpoint) {
    // A stream left from an earlier session is given up before its object is used again.
    m_stream.close();
    ACE_SOCK_Connector connector;
    if (connector.connect(m_stream, endpoint, limitOf(m_replyTimeout), ACE_Addr::sap_any, 0, 0) != 0)
        HLX_THROW_SYS("CRConsoleClient::_connectServer", HLX_MSG("Cannot connect to server %1.").push(endpoint),
                      static_cast<uint32_t>(errno));
    // A request must not wait for the server's delayed acknowledgement of the one before.
    int one = 1;
    m_stream.set_option(ACE_IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool CRConsoleClient::_authenticate() {
    // In clear mode the server sends no challenge, so the header is the next thing to read.
    if (!m_encrypted)
        return true;
    std::string key;
    if (!password(key))
        return false;
    hlx::keySessionCipher(m_cipher, key);
    std::string name;
    if (!user(name))
        return false;

    unsigned char block[kChallengeSize];
    for (size_t got = 0; got < kChallengeSize;) {
        // Read without deciphering, since the challenge itself comes in clear. It may arrive in
        // pieces, and the time-out starts again for each.
        const int64_t count = _receivePlain(block + got, kChallengeSize - got, m_queryTimeout);
        // At a count of 0 the peer has closed and errno says nothing about it, so 0 is reported.
        if (count <= 0)
            HLX_THROW_SYS("CRConsoleClient::_authenticate", HLX_MSG("Can't communicate with the server."),
                          count == 0 ? 0u : static_cast<uint32_t>(errno));
        got += static_cast<size_t>(count);
    }
    // The name takes the place of the zero bytes; the rest of the challenge comes back under our key.
    std::memcpy(block, name.data(), std::min(name.size(), kUserBytes));
    // The 768 bytes after the name are enciphered as one CBC chain, unlike _send, which starts
    // afresh at each block. The server deciphers the response in the same way.
    m_cipher.encrypt(block + kUserBytes, kChallengeSize - kUserBytes, hlx::CBlowfish::CBC);
    if (_sendAll(block, kChallengeSize) < 0)
        HLX_THROW_SYS("CRConsoleClient::_authenticate", HLX_MSG("Can't communicate with the server."),
                      static_cast<uint32_t>(errno));
    return true;
}

bool CRConsoleClient::_readHeader(std::string& header) {
    char buffer[kReceiveSize];
    for (;;) {
        const int64_t count = _receive(buffer, sizeof buffer, m_queryTimeout);
        if (count <= 0)
            return false;
        // In secure mode the header's last block may end in zeros. strnlen drops them, or the test
        // for the closing empty line would fail.
        header.append(buffer, ::strnlen(buffer, static_cast<size_t>(count)));
        if (header.size() >= 2 && header.compare(header.size() - 2, 2, "\n\n") == 0)
            return true;
    }
}

int64_t CRConsoleClient::_receivePlain(void* buffer, size_t size, const ACE_Time_Value& limit) {
    // poll ignores a negative descriptor and would wait out the whole limit on a closed stream.
    if (m_stream.get_handle() == ACE_INVALID_HANDLE) {
        errno = EBADF;
        return -1;
    }
    pollfd readable{m_stream.get_handle(), POLLIN, 0};
    const int ready = hlx::platform::pollFor(&readable, 1, microsecondsOf(limit));
    // Gives a time-out an errno of its own, which callers report along with the -1.
    if (ready == 0)
        errno = ETIME;
    if (ready <= 0)
        return -1;
    for (;;) {
        const ssize_t count = m_stream.recv(buffer, size);
        if (count >= 0)
            return count;
        // A reset is the server closing the connection, whatever it left unread.
        if (errno == ECONNRESET)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

int64_t CRConsoleClient::_receive(char* buffer, size_t size, const ACE_Time_Value& limit) {
    std::memset(buffer, 0, size);
    if (!m_encrypted)
        return _receivePlain(buffer, size, limit);
    size_t total = 0;
    // Reads on until whole blocks are there: after 13 bytes it waits for 3 more. The size must be
    // a multiple of kBlock, as kReceiveSize is; otherwise the buffer could fill inside a block,
    // and the next read of 0 bytes would look like a closed connection.
    do {
        const int64_t count = _receivePlain(buffer + total, size - total, limit);
        if (count < 0)
            return -1;
        // Part of a block cannot be deciphered: the server has gone in the middle of it.
        if (count == 0)
            return 0;
        total += static_cast<size_t>(count);
    } while (total % kBlock != 0);
    // Deciphers each block by itself, as the server enciphers its replies.
    for (size_t at = 0; at < total; at += kBlock)
        m_cipher.decrypt(reinterpret_cast<unsigned char*>(buffer) + at, kBlock, hlx::CBlowfish::CBC);
    return static_cast<int64_t>(total);
}

// In secure mode 6 bytes go out as 8, 9 bytes as 16, and an empty text still as one block.
int64_t CRConsoleClient::_send(const std::string& text) {
    if (!m_encrypted)
        return _sendAll(text.data(), text.size());
    // Every block on its own, zero-padded: the server deciphers block by block.
    const size_t length = std::max(kBlock, (text.size() + kBlock - 1) / kBlock * kBlock);
    // The cipher works in place, so it gets a copy.
    std::vector<unsigned char> copy;
    try {
        copy.assign(length, 0);
    } catch (const std::bad_alloc&) {
        // Too little memory counts as a failed send.
        return -1;
    }
    std::memcpy(copy.data(), text.data(), text.size());
    for (size_t at = 0; at < length; at += kBlock)
        m_cipher.encrypt(copy.data() + at, kBlock, hlx::CBlowfish::CBC);
    return _sendAll(copy.data(), length);
}

int64_t CRConsoleClient::_sendAll(const void* bytes, size_t length) {
    const char* next = static_cast<const char*>(bytes);
    size_t left = length;
    while (left > 0) {
        // One call may take only part of the bytes, so the loop goes on from where it stopped.
        const int64_t sent = m_stream.send_blocked(next, left, 0);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return -1;
        next += sent;
        left -= static_cast<size_t>(sent);
    }
    return static_cast<int64_t>(length);
}
