#pragma once

#include "extended/CUDPSocketSet.h"
#include "platform/address_watch.h"
#include "standard/CSockDgram.h"

#include <ace/Event_Handler.h>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CMasterController;
class CUDPCallback;

// The well-known UDP sockets of a daemon: one per endpoint of the listen key, or one on the any-address
// and the port key, registered on the engine's reactor (a CGeneralReactor). Each readable socket goes to
// the receiver. When the watch is on, a change of the host's interface addresses reopens the sockets on
// the endpoints that the open read: the keys apply from the next open. Everything runs on the reactor's
// thread.
class CUDPFrontend : public ACE_Event_Handler {
public:
    CUDPFrontend(CMasterController* controller, const std::string& name, CUDPCallback* receiver, ACE_Reactor* reactor);
    CUDPFrontend(const CUDPFrontend&) = delete;
    CUDPFrontend& operator=(const CUDPFrontend&) = delete;
    // Ends the registrations and closes the sockets.
    ~CUDPFrontend() override;

    // Reads the listen and port keys, opens and registers the sockets and, when they opened, arms the
    // address watch. True when at least one socket is open.
    bool open(uint16_t defaultPort, bool watch, const std::string& listenKey, const std::string& portKey);
    // Ends the registrations of the sockets and of the watch; the sockets stay open until the next open.
    void close();

    CMasterController* controller() const { return m_controller; }
    const CUDPSocketSet& sockets() const { return *m_sockets; }
    // Tests give a fake; the default watches the system's address changes.
    void setAddressWatch(std::unique_ptr<hlx::platform::CIAddressWatch> watch);

    int handle_input(ACE_HANDLE handle) override;
    int handle_exception(ACE_HANDLE handle) override;
    int handle_signal(int signal, siginfo_t* info, ucontext_t* context) override;

private:
    bool _openSockets();
    void _registerSockets();
    void _unregisterSockets();
    void _watchAddresses();
    void _unwatchAddresses();

    std::unique_ptr<hlx::platform::CIAddressWatch> m_watch;
    bool m_watchRegistered = false;
    std::unique_ptr<CUDPSocketSet> m_sockets;
    bool m_watching = false;
    // What the open read from the two keys.
    std::string m_listen;
    uint16_t m_defaultPort = 0;
    std::string m_listenKey;
    std::string m_portKey;
    CMasterController* m_controller;
    CUDPCallback* m_receiver;
    std::map<ACE_HANDLE, hlx::CSockDgram> m_handles;
};
