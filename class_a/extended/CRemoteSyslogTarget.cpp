#include "extended/CRemoteSyslogTarget.h"

#include "platform/system_error.h"
#include "standard/CException.h"
#include "standard/CHostEntry.h"
#include "standard/CTimeT.h"

#include <cerrno>
#include <sys/socket.h>

namespace hlx {

namespace {

// The remote target's texts carry the foundation's module word, as they always have.
constexpr const char* kModule = "standard";

} // namespace

CRemoteSyslogTarget::CRemoteSyslogTarget() : CLogTarget("rsyslog") {
    m_socket.open(0);
}

CRemoteSyslogTarget::~CRemoteSyslogTarget() {
    m_socket.close();
}

void CRemoteSyslogTarget::reconfigure(std::string setting) {
    const CThrowSite site{__FILE__, __LINE__, kModule, typeNameOf(this), this, "CRemoteSyslogTarget::reconfigure"};
    if (setting.empty())
        raise(site, CMessage("Cannot configure remote syslog target.", kModule),
              CMessage("No remote target specified.", kModule));
    // An address needs no name service; a host name takes the resolver's first address of any family.
    CEndpoint endpoint;
    bool valid = endpoint.set(setting, false);
    if (!valid) {
        CHostEntry entry;
        entry.resolve(setting, AF_INET);
        if (!entry.addresses().empty()) {
            endpoint = CEndpoint(entry.addresses().front(), kDefaultPort);
            valid = true;
        } else {
            valid = endpoint.set(setting);
        }
    }
    if (!valid)
        raise(site, CMessage("Cannot configure remote syslog target.", kModule),
              CMessage("Remote syslog target does not evaluate to a valid IP address.", kModule));
    if (endpoint.port() == 0)
        endpoint.port(kDefaultPort);
    m_endpoint = endpoint;
    m_configured = true;
}

int32_t CRemoteSyslogTarget::level(uint32_t severity) {
    switch (severity) {
    case CException::info:
    case CException::audit:
        return 6;
    case CException::warning:
        return 4;
    case CException::error:
        return 3;
    default:
        // Debug, verbose and anything else: never the emergency level, which reaches every terminal.
        return 7;
    }
}

void CRemoteSyslogTarget::output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName,
                                 std::string module, uint32_t facility, uint32_t severity, int32_t number,
                                 int32_t reasonNumber, std::string text) {
    if (!m_configured)
        return;
    std::string stamp;
    try {
        stamp = CTimeT::now().dateLocal();
    } catch (const CException&) {
        // The message matters more than its date.
    }
    CMessage formatted("<%1> %2 %3 [%4] %5", kModule);
    formatted.push(static_cast<uint32_t>(facility * 8 + static_cast<uint32_t>(level(severity))))
        .push(stamp)
        .push(hostName)
        .push(appName)
        .push(text);
    const std::string datagram = formatted.formatted();
    if (_send(datagram) >= 0)
        return;
    const int32_t error = platform::lastError();
    raise(CThrowSite{__FILE__, __LINE__, kModule, typeNameOf(this), this, "CRemoteSyslogTarget::output"},
          CMessage("Cannot send to remote syslog target %1.", kModule).push(m_endpoint), CMessage(),
          static_cast<uint32_t>(error != 0 ? error : EIO));
}

ssize_t CRemoteSyslogTarget::_send(const std::string& datagram) {
    try {
        return m_socket.send(datagram.data(), datagram.size(), m_endpoint);
    } catch (const CException&) {
        // An IPv6 server cannot be reached from an IPv4-only host.
        platform::setLastError(EAFNOSUPPORT);
        return -1;
    }
}

} // namespace hlx
