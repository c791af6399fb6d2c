#pragma once

#include "rconsole_base/CRConsoleReplyParser.h"
#include "security/CBlowfish.h"
#include "standard/CEndpoint.h"
#include "standard/CSockStream.h"

#include <ace/Time_Value.h>
#include <cstddef>
#include <cstdint>
#include <string>

// The client side of the remote console. It asks the server's UDP query port for the console's TCP
// port (and whether the console runs in clear), connects, logs in with the challenge block, reads the
// login header, and then sends requests and reads their replies record by record. A derived class
// supplies the user and the password of the login and shows what the server sends. Everything runs
// on the caller's thread and blocks it.
class CRConsoleClient {
public:
    // sendCommand results besides those of CRConsoleReplyParser: the server closed the connection
    // before the reply was complete.
    static constexpr int32_t kClosed = 3;
    static constexpr size_t kReceiveSize = 16384;

    // A time-out of 0 seconds waits without limit. The query time-out bounds the port answer and each
    // read of the login; the reply time-out the TCP connect and each read of a reply.
    CRConsoleClient(const std::string& title, uint16_t ipv4QueryPort, uint16_t ipv6QueryPort,
                    uint32_t queryTimeoutSeconds, uint32_t replyTimeoutSeconds);
    virtual ~CRConsoleClient();
    CRConsoleClient(const CRConsoleClient&) = delete;
    CRConsoleClient& operator=(const CRConsoleClient&) = delete;

    // The server is an endpoint text; without a port the query port of its family is asked. Returns
    // what directConnect returns; failures throw (CExNoResponse when the query gets no answer).
    virtual bool connect(const std::string& server);
    virtual void close();
    // Connects to the console's TCP listener itself and logs in. False when password() or user()
    // declined; failures throw.
    virtual bool directConnect(const hlx::CEndpoint& endpoint);
    // Sends one request (its lines; trailing line ends are replaced by the one empty line that ends
    // every request) and reads its whole reply: CRConsoleReplyParser's result, or kClosed.
    virtual int32_t sendCommand(const std::string& command);

    void setReconnect(bool reconnect) { m_reconnect = reconnect; }
    int32_t reconnectCount() const { return m_reconnectCount; }
    const std::string& serverText() const { return m_serverText; }
    // The address and UDP port that the last port query asked, for telling where nothing answered.
    const hlx::CEndpoint& queriedEndpoint() const { return m_queried; }
    const std::string& lastMessage() const { return m_reply.lastMessage(); }
    bool isEncrypted() const { return m_encrypted; }

protected:
    // The login header; the base writes it to standard output.
    virtual void showHeader(const std::string& header);
    // Asked once per enciphered login; false cancels it. The base gives an empty password.
    virtual bool password(std::string& password);
    // The base gives an empty user name: the administrator's login.
    virtual bool user(std::string& user);
    // Each piece of a reply as it arrives; the base writes it to standard output.
    virtual void showData(const char* bytes, size_t count);
    // Each complete record of a reply.
    virtual void onRecord(const std::string& record);
    // Asked when a reply cannot be read; true closes, connects again and sends the request once more.
    virtual bool reconnectWanted();

private:
    void _queryPort(hlx::CEndpoint& endpoint);
    void _connectServer(const hlx::CEndpoint& endpoint);
    bool _authenticate();
    bool _readHeader(std::string& header);
    // One read of the socket as it is: the count, 0 when the server closed, -1 with errno.
    int64_t _receivePlain(void* buffer, size_t size, const ACE_Time_Value& limit);
    // The stream's receive, deciphering whole blocks in secure mode.
    int64_t _receive(char* buffer, size_t size, const ACE_Time_Value& limit);
    // The stream's send, enciphered and padded to whole blocks in secure mode.
    int64_t _send(const std::string& text);
    int64_t _sendAll(const void* bytes, size_t length);

    hlx::CBlowfish m_cipher;
    std::string m_title;
    ACE_Time_Value m_queryTimeout;
    ACE_Time_Value m_replyTimeout;
    hlx::CSockStream m_stream;
    uint16_t m_ipv4QueryPort;
    uint16_t m_ipv6QueryPort;
    bool m_encrypted = true;
    CRConsoleReplyParser m_reply;
    std::string m_serverText;
    hlx::CEndpoint m_queried;
    bool m_reconnect = false;
    int32_t m_reconnectCount = 0;
};
