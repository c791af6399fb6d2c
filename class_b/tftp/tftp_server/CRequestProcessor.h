#pragma once

#include "extended/CUDPCallback.h"

#include <cstddef>
#include <cstdint>

namespace hlx {
class CEndpoint;
class CSockDgram;
} // namespace hlx

class CITFTPController;
class CTFTPPacket;
class CTFTPServer;
struct CDatagramInfo;

// Takes every datagram of the request port: answers registered UDP queries, refuses what is no read or
// write request, drops requests while the engine is paused or at its connection limit, parses the
// rest and hands them to the engine's admission. Runs on the engine thread, inside the reactor's wait.
class CRequestProcessor : public CUDPCallback {
public:
    CRequestProcessor(CTFTPServer* engine, CITFTPController* controller);
    CRequestProcessor(const CRequestProcessor&) = delete;
    CRequestProcessor& operator=(const CRequestProcessor&) = delete;
    ~CRequestProcessor() override;

    int onInput(hlx::CSockDgram& socket) override;
    int onException(hlx::CSockDgram& socket) override;
    int onSignal(int signal, siginfo_t* info, ucontext_t* context) override;

    CITFTPController* controller() const { return m_controller; }

    // True when the datagram in the packet buffer was a registered query and its answer was sent. The
    // answer leaves from the address the query was sent to, so that a client that takes answers only
    // from the address it asked also reaches a server through a secondary address.
    bool _answerQuery(const hlx::CSockDgram& socket, const CDatagramInfo& info, const char* data, size_t length);
    // A read or write request in the packet buffer, received on the socket with these facts.
    void _newRequest(const hlx::CSockDgram& socket, const hlx::CEndpoint& peer, const CDatagramInfo& info);
    // The whole handling of one received datagram, after the receive.
    void _onDatagram(const hlx::CSockDgram& socket, const CDatagramInfo& info);

private:
    CTFTPServer* m_engine;
    CITFTPController* m_controller;
};
