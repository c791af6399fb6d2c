/*
 * Turns a listen list into open UDP sockets and replaces them on each later open. The list is
 * parsed into entries, each entry is bound on its own, and a socket on a privileged port is
 * carried over once the process can no longer bind it. The vectors m_sockets and m_endpoints run
 * in parallel, so each change has to be made to both.
 */
#include "extended/CUDPSocketSet.h"

#include "extended/CLog.h"
#include "extended/CMasterController.h"
#include "standard/hlx_text.h"

#include <cerrno>
#include <netinet/in.h>

namespace {
std::string withoutBlanks(std::string text) {
    hlx::ltrimSet(text, " \t");
    hlx::rtrimSet(text, " \t");
    return text;
}
} // namespace

std::vector<CUDPSocketSet::CListenEntry> CUDPSocketSet::listenEntries(const std::string& listen,
                                                                      uint16_t defaultPort) {
    std::vector<CListenEntry> entries;
    std::string list = withoutBlanks(listen);
    // A list of blanks with the default port 69 gives one entry, the IPv6 any-address with port
    // 69.
    if (list.empty()) {
        CListenEntry any;
        any.endpoint.clear(hlx::CIPAddress::kIPv6);
        any.endpoint.port(defaultPort);
        any.valid = true;
        any.any = true;
        entries.push_back(any);
        return entries;
    }
    std::string piece;
    while (hlx::next_token(list, ',', piece)) {
        CListenEntry entry;
        // Blanks after a comma are no part of the endpoint.
        entry.text = withoutBlanks(piece);
        // A piece that is no endpoint stays in the result with valid false, so that open can log
        // its text and go on with the other entries.
        entry.valid = entry.endpoint.set(entry.text);
        if (entry.valid && entry.endpoint.port() == 0)
            entry.endpoint.port(defaultPort);
        entries.push_back(entry);
    }
    return entries;
}

CUDPSocketSet::CUDPSocketSet(CMasterController* controller, const std::string& name)
    : m_controller(controller), m_name(name) {}

CUDPSocketSet::~CUDPSocketSet() {
    closeAll();
}

void CUDPSocketSet::closeAll() {
    for (hlx::CSockDgram& socket : m_sockets)
        socket.close();
    m_sockets.clear();
    m_endpoints.clear();
}

bool CUDPSocketSet::open(const std::string& listen, uint16_t defaultPort) {
    // Sockets on ports that can no longer be bound are held back for reuse; the rest close now, so that
    // their ports can be bound again.
    std::vector<COpenSocket> previous;
    if (m_controller->privilegesDropped()) {
        for (size_t i = 0; i < m_sockets.size(); ++i) {
            if (_privileged(m_endpoints[i].port()))
                previous.push_back({m_sockets[i], m_endpoints[i]});
            else
                m_sockets[i].close();
        }
        // The copies in previous have to stay open when clear destroys the originals, since
        // _keepPrivileged may hand them back.
        m_sockets.clear();
        m_endpoints.clear();
    } else {
        closeAll();
    }

    // Only the any-address entry, which is the sole entry of its list, changes this flag; listed
    // endpoints count through m_sockets.
    bool opened = true;
    for (const CListenEntry& entry : listenEntries(listen, defaultPort)) {
        if (entry.any)
            opened = _openAny(entry.endpoint.port(), previous);
        else
            _openListed(entry, previous);
    }
    for (COpenSocket& unused : previous)
        unused.socket.close();
    // _openAny also returns true for a port that was skipped, so the second condition is what
    // makes open fail when no socket is there.
    return opened && !m_sockets.empty();
}

void CUDPSocketSet::_openListed(const CListenEntry& entry, std::vector<COpenSocket>& previous) {
    if (!entry.valid) {
        _log(hlx::CException::error,
             HLX_MSG("The %1 frontend failed to create a socket for %2.").push(m_name).push(entry.text), EINVAL);
        return;
    }
    const hlx::CEndpoint& endpoint = entry.endpoint;
    if (_keepPrivileged(endpoint, previous))
        return;
    hlx::CSockDgram socket;
    if (socket._open(endpoint, IPPROTO_UDP, false) != 0) {
        _log(hlx::CException::error,
             HLX_MSG("The %1 frontend failed to create a socket for %2.").push(m_name).push(endpoint.string()),
             static_cast<uint32_t>(errno));
        return;
    }
    m_sockets.push_back(socket);
    m_endpoints.push_back(endpoint);
    _log(hlx::CException::debug, HLX_MSG("The %1 frontend is listening on %2.").push(m_name).push(endpoint.string()));
}

bool CUDPSocketSet::_openAny(uint16_t port, std::vector<COpenSocket>& previous) {
    hlx::CEndpoint any;
    any.clear(hlx::CIPAddress::kIPv6);
    any.port(port);
    if (_keepPrivileged(any, previous))
        return true;
    hlx::CSockDgram socket;
    hlx::CEndpoint local;
    try {
        socket.open(port);
        if (socket.get_local_addr(local) != 0)
            local = any;
    } catch (hlx::CException& e) {
        _log(hlx::CException::error,
             HLX_MSG("The %1 frontend failed to create a socket on port %2.")
                 .push(m_name)
                 .push(static_cast<uint32_t>(port)),
             e.errorCode());
        return false;
    }
    m_sockets.push_back(socket);
    // Stored as it was asked for, not as the local address, so that a later open finds it again by
    // comparing endpoints.
    m_endpoints.push_back(any);
    _log(hlx::CException::debug, HLX_MSG("The %1 frontend is listening on %2.").push(m_name).push(local.string()));
    return true;
}

bool CUDPSocketSet::_privileged(uint16_t port) {
    // Port 0 lets the system choose a port, which needs no privileges; 1023 is privileged and 1024
    // is not.
    return port != 0 && port < kFirstUnprivilegedPort;
}

bool CUDPSocketSet::_keepPrivileged(const hlx::CEndpoint& endpoint, std::vector<COpenSocket>& previous) {
    if (!m_controller->privilegesDropped() || !_privileged(endpoint.port()))
        return false;
    for (auto it = previous.begin(); it != previous.end(); ++it) {
        if (it->endpoint != endpoint)
            continue;
        m_sockets.push_back(it->socket);
        m_endpoints.push_back(it->endpoint);
        // Taken out of previous, the socket escapes the closing at the end of open. A second entry
        // with the same endpoint finds nothing here and is skipped.
        previous.erase(it);
        _log(hlx::CException::warning,
             HLX_MSG("The %1 frontend keeps its socket on %2: the port needs the privileges that were given up.")
                 .push(m_name)
                 .push(endpoint.string()));
        return true;
    }
    _log(hlx::CException::warning,
         HLX_MSG("The %1 frontend skips %2: the port needs the privileges that were given up.")
             .push(m_name)
             .push(endpoint.string()));
    return true;
}

void CUDPSocketSet::_log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t errorCode) {
    m_controller->logger()->log(severity, message, errorCode);
}
