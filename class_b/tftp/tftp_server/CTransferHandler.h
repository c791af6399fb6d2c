#pragma once

#include "standard/CSockDgram.h"

#include <ace/Event_Handler.h>
#include <cstdint>

class ACE_Reactor;
class CITFTPController;
class CTFTPServer;

// Owns the engine's transfer socket: the one UDP socket from which every packet of every transfer is
// sent and on which every client reply arrives. Bound to tftp.transfer_port (0: a free port) on every
// address, kept non-blocking, registered on the engine's reactor; a readable socket goes to the engine.
// Each datagram reports the address it was sent to, so that a transfer answers and listens on the one
// address its request was sent to.
class CTransferHandler : public ACE_Event_Handler {
public:
    CTransferHandler(CTFTPServer* engine, CITFTPController* controller, ACE_Reactor* reactor);
    CTransferHandler(const CTransferHandler&) = delete;
    CTransferHandler& operator=(const CTransferHandler&) = delete;
    // Ends the registration and closes the socket.
    ~CTransferHandler() override;

    // Creates the socket and registers it; false, with the exception logged, when that failed.
    bool open();
    uint16_t port() const { return m_port; }
    const hlx::CSockDgram& socket() const { return m_socket; }
    CITFTPController* controller() const { return m_controller; }
    // The transfer port is the request port: requests and queries arrive on this socket too.
    bool takesRequests() const { return m_takesRequests; }
    // The most datagrams that the socket's receive buffer can hold.
    int datagramsHeld() const { return m_datagramsHeld; }

    int handle_input(ACE_HANDLE handle) override;
    int handle_exception(ACE_HANDLE handle) override;
    int handle_signal(int signal, siginfo_t* info, ucontext_t* context) override;

private:
    bool _createSocket();
    void _register();
    void _deregister();

    hlx::CSockDgram m_socket;
    ACE_Reactor* m_reactor;
    CITFTPController* m_controller;
    CTFTPServer* m_engine;
    uint16_t m_port = 0;
    bool m_registered = false;
    bool m_takesRequests = false;
    int m_datagramsHeld = 1;
};
