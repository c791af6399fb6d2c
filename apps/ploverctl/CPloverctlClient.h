#pragma once

#include "rconsole_base/CRConsoleClient.h"

#include <cstdint>
#include <string>

// The console client of ploverctl: the server's header and replies go to standard output, and the
// password is asked at the terminal unless the command line gave one.
class CPloverctlClient : public CRConsoleClient {
public:
    // Waits without limit for the TCP connect and for replies.
    CPloverctlClient(const std::string& title, uint16_t ipv4QueryPort, uint16_t ipv6QueryPort, uint32_t timeoutSeconds);

    int32_t sendCommand(const std::string& command) override;

    void setNoHeader(bool noHeader) { m_noHeader = noHeader; }
    // An empty password is the blank one, used without asking; the blank password itself means: ask.
    void setPassword(const std::string& password) { m_password = password; }
    void setUser(const std::string& user) { m_user = user; }

    // Sends the request and takes note of a refusal. False when the connection has gone, after saying so
    // unless the request ended the session, and for a request holding a NUL byte, which is not sent.
    bool submit(const std::string& request);
    // Whether a request was refused or the server went away unasked.
    bool failed() const { return m_failed; }

protected:
    void showHeader(const std::string& header) override;
    bool password(std::string& password) override;
    bool user(std::string& user) override;
    void showData(const char* bytes, size_t count) override;

private:
    bool m_noHeader = false;
    std::string m_password;
    std::string m_user;
    bool m_failed = false;
};
