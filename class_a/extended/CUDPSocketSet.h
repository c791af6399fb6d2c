#pragma once

#include "standard/CException.h"
#include "standard/CMessage.h"
#include "standard/CSockDgram.h"

#include <cstdint>
#include <string>
#include <vector>

class CMasterController;

// The open daemon sockets of one front end: one per endpoint of a listen list, or one on the
// any-address. Failures are logged through the controller's logger under the front end's name.
class CUDPSocketSet {
public:
    // Ports below this one need privileges to bind.
    static constexpr uint16_t kFirstUnprivilegedPort = 1024;

    // One entry of a listen list as the sockets are bound for it.
    struct CListenEntry {
        // The entry without the blanks around it.
        std::string text;
        // The entry's endpoint, whose missing port is the default port; for an empty list the
        // any-address and the default port.
        hlx::CEndpoint endpoint;
        // False when the text is no endpoint (host names are looked up).
        bool valid = false;
        // The one entry of an empty list: a socket on the any-address of either family.
        bool any = false;
    };
    // What a listen list and a default port bind: an entry for each comma-separated piece, or the
    // any-address entry when the list holds only blanks. The front end, the reader of its listen key
    // and the check of the transfer port all take a list this way.
    static std::vector<CListenEntry> listenEntries(const std::string& listen, uint16_t defaultPort);

    CUDPSocketSet(CMasterController* controller, const std::string& name);
    CUDPSocketSet(const CUDPSocketSet&) = delete;
    CUDPSocketSet& operator=(const CUDPSocketSet&) = delete;
    // Closes every socket.
    ~CUDPSocketSet();

    // Opens a socket for each comma-separated endpoint of the list (a missing port is the default port),
    // or one on the any-address and the default port when the list is empty. True when one opened.
    // Once the process has given up its privileges, a socket on a privileged port that is still wanted
    // is kept rather than bound again, and a new one on such a port is skipped, each with a warning.
    bool open(const std::string& listen, uint16_t defaultPort);
    void closeAll();

    const std::vector<hlx::CSockDgram>& sockets() const { return m_sockets; }

private:
    struct COpenSocket {
        hlx::CSockDgram socket;
        // What it was opened for: the listed endpoint, or the any-address and port.
        hlx::CEndpoint endpoint;
    };

    void _openListed(const CListenEntry& entry, std::vector<COpenSocket>& previous);
    bool _openAny(uint16_t port, std::vector<COpenSocket>& previous);
    // Keeps the previous socket opened for the endpoint when privileges were dropped and the port needs
    // them; true when the endpoint is dealt with that way (kept or skipped).
    bool _keepPrivileged(const hlx::CEndpoint& endpoint, std::vector<COpenSocket>& previous);
    static bool _privileged(uint16_t port);
    void _log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t errorCode = 0);

    std::vector<hlx::CSockDgram> m_sockets;
    std::vector<hlx::CEndpoint> m_endpoints;
    CMasterController* m_controller;
    std::string m_name;
};
