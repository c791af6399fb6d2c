#pragma once

#include "extended/CLogTarget.h"
#include "standard/CEndpoint.h"
#include "standard/CSockDgram.h"

#include <cstddef>
#include <sys/types.h>

namespace hlx {

// Sends each message as one UDP datagram "<PRI> date host [app] text" to a remote syslog server.
class CRemoteSyslogTarget : public CLogTarget {
public:
    static constexpr uint16_t kDefaultPort = 514;

    // Opens the socket; failure throws.
    CRemoteSyslogTarget();
    ~CRemoteSyslogTarget() override;

    // A host name, an address, or an address with a port; port 0 or none is 514. Failure throws.
    void reconfigure(std::string setting) override;
    // A datagram that the system refuses to send throws, so that the failure is reported.
    void output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName, std::string module,
                uint32_t facility, uint32_t severity, int32_t number, int32_t reasonNumber, std::string text) override;

    // The syslog severity of a logger severity.
    static int32_t level(uint32_t severity);
    const CEndpoint& endpoint() const { return m_endpoint; }

protected:
    // Bytes sent or -1 with errno set; tests replace it.
    virtual ssize_t _send(const std::string& datagram);

private:
    CSockDgram m_socket;
    CEndpoint m_endpoint;
    bool m_configured = false;
};

} // namespace hlx
