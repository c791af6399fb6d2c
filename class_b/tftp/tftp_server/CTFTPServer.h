#pragma once

#include "standard/CEndpoint.h"
#include "standard/CException.h"
#include "standard/CMessage.h"
#include "standard/CNRMutex.h"
#include "tftp_base/CTFTPExpression.h"
#include "tftp_interfaces/CITFTPController.h"
#include "tftp_interfaces/CIUDPPublisher.h"
#include "tftp_interfaces/CState.h"
#include "tftp_server/CPeerAddress.h"
#include "tftp_server/CTFTPNegotiation.h"
#include "tftp_server/CTFTPPacketSender.h"
#include "tftp_server/CTFTPServerBase.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class ACE_Reactor;
class CITFTPFDManager;
class CLog;
class CRequestProcessor;
class CShutdownNotifier;
class CSourceAddress;
class CTFTPPacket;
class CTFTPRequest;
class CTransferHandler;
class CUDPFrontend;
class CDatagramBatch;
struct CDatagramInfo;

namespace hlx {
class CSockDgram;
}

// The TFTP engine: the reactor on which every socket of the service is registered, the running
// transfers, the deadline queue that drives them on one thread, and the rules and settings of admission.
//
// A controller builds it, calls init() once after the descriptor managers are bound, then run() on the
// thread that is to carry all TFTP work; run() returns after requestShutdown(), having ended every
// transfer that was still running. pause(), resume(), requestShutdown() and abort() may come from any
// thread.
class CTFTPServer : public CTFTPServerBase {
public:
    explicit CTFTPServer(CITFTPController* controller);
    CTFTPServer(const CTFTPServer&) = delete;
    CTFTPServer& operator=(const CTFTPServer&) = delete;
    // Transfers still queued are released without closing their descriptors: run() has closed them.
    ~CTFTPServer();

    // Settings, the transfer socket and the request sockets; 0 on success, 100 when it failed (the
    // failure is logged).
    int32_t init();
    void run();
    void pause() { m_paused = true; }
    void resume() { m_paused = false; }
    bool isPaused() const { return m_paused; }
    void requestShutdown();
    // Marks the running transfer with that number for abortion at its next servicing; false when no
    // running transfer has the number.
    bool abort(uint32_t id) { return abortTransfer(id); }

    CShutdownNotifier* shutdownNotifier() const { return m_shutdownNotifier; }
    ACE_Reactor* reactor() const { return m_reactor; }
    CTFTPPacket* packetBuffer() const { return m_packet.get(); }
    CTFTPPacketSender* packetSender() const { return m_sender.get(); }
    // The transfer socket's port, once init() opened it.
    uint16_t transferPort() const;
    // Running transfers; transfers not yet dropped from the deadline queue (running or just finished).
    size_t transferCount();
    size_t queuedCount();
    // Data packets sent since the start.
    uint64_t dataPacketsSent();
    // Calls f with each running transfer's state, under the engine lock, in the order of the clients'
    // endpoints.
    void forEachTransfer(const std::function<void(const CState&)>& f);

private:
    friend class CRequestProcessor;
    friend class CTransferHandler;
    friend class CTFTPServerTest;

    // Settings.
    void _readConfig();
    // Admission.
    // The answers leave through the socket the request came in on, from the source given.
    void addNewClient(const hlx::CSockDgram& socket, const CTFTPRequest& request, const CSourceAddress& source);
    bool _isRepeatedRequest(CTransfer& running, const CTFTPRequest& request);
    // The client's options within the settings; logs a clamped time-out.
    CTFTPNegotiation::result_t _negotiate(const CTFTPRequest& request);
    void _replace(CTransfer& running);
    // Where a refusal of a request goes.
    struct CReplyRoute {
        const hlx::CSockDgram& socket;
        const hlx::CEndpoint& peer;
        const CSourceAddress& source;
    };
    void _refuse(const CReplyRoute& route, uint32_t code, const char* text);
    // Refuses with "access denied" when evaluating a rule key threw, and logs the key and what it threw.
    void _refuseOnRuleError(const CReplyRoute& route, const char* text, hlx::CMessage message, bool download,
                            const std::string& file, const std::string& key, const hlx::CException& error);

    // The run loop and the queue.
    void _serviceDue();
    // Whether servicing the transfer now would give it up: its client's time has run out.
    bool _givesUp(const CTransfer& transfer, int64_t now) const;
    void _waitForEvents(int64_t limit);
    // Ends a transfer whose handling threw: out of the table, descriptor closed, to be dropped.
    void _abandon(CTransfer& transfer);
    void _reschedule(CTransfer& transfer, int64_t now);
    void _endAll();

    // Servicing.
    void _serviceTransfer(CTransfer& transfer);
    void _serviceStep(CTransfer& transfer, int64_t now);
    // Counts a passed deadline; true when the unanswered packet goes out again now (or the transfer
    // gives up), false when this time-out stays quiet.
    bool _resendsAfterTimeout(CState& state, int64_t now);
    // Whether the last time-out stayed quiet, leaving the next copy to the client's own re-send.
    bool _awaitsClientResend(const CState& state) const;
    // The packet went out: the transfer waits for the answer from now on.
    void _sent(CTransfer& transfer, CState::TransferState next, int64_t now);
    void _complete(CTransfer& transfer);
    void _closeDescriptor(CState& state);
    void _timedOut(CState& state, const char* status);
    bool _mayResend(const CState& state) const { return state.retransmits() <= m_maxRetransmits; }
    // A failed send: a hard failure is logged with the error, a transient one is tried again soon.
    void _sendFailed(CTransfer& transfer, int result, int error, int64_t now);
    // A packet of a batch that did not go out: the transfer goes back to where an immediate send that
    // failed so would have left it.
    void _unsent(const CTFTPPacketSender::CUnsent& unsent, int64_t now);
    // Sends the packets collected so far; collecting goes on.
    void _flushSends();
    // The same, and the packets after it go out at once.
    void _endBatch();

    // Transfer packets.
    void _onTransferPacket(const hlx::CSockDgram& socket);
    // Handles what waits on the transfer socket, at most the number of datagrams given, and when arrivedBy
    // is given (in the clock of CDatagramIO::realTimeNow), none after the batch that holds the first datagram
    // to arrive later; the engine lock is held.
    void _readTransferSocket(const hlx::CSockDgram& socket, int limit, int64_t arrivedBy = 0);
    void _onTransferDatagram(const hlx::CSockDgram& socket, const CDatagramInfo& info);
    bool _onAck(CTransfer& transfer);
    bool _onData(CTransfer& transfer, uint32_t length, bool truncated);
    bool _onError(CTransfer& transfer);
    void _fail(CState& state, uint32_t code, const std::string& status);
    // Fails the transfer on an error of its file: the state keeps the manager's text, the client is told
    // the name it asked for instead of the server's paths.
    void _failOnFileError(CTransfer& transfer, const hlx::CException& error);
    void _unexpected(CTransfer& transfer);
    // Whether a repeat arriving now came too soon after the transfer's last packet to ask for it again.
    static bool _crossedAnswer(const CTransfer& transfer, int64_t now);

    // Logging and exceptions.
    void _log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t code = 0);
    // A plain virtual root that is missing, or no folder, is told at the start.
    void _warnOfMissingRoot(const std::string& root);
    bool _debug() const;
    void _reportUnknown(const char* what);

    ACE_Reactor* m_reactor = nullptr;
    CLog* m_logger;
    std::unique_ptr<CUDPFrontend> m_frontend;
    CShutdownNotifier* m_shutdownNotifier = nullptr;
    std::unique_ptr<CRequestProcessor> m_requestProcessor;
    std::unique_ptr<CTransferHandler> m_transferHandler;
    std::unique_ptr<CTFTPPacketSender> m_sender;
    std::unique_ptr<CTFTPPacket> m_packet;
    // The transfer socket's datagrams, taken several at a time.
    std::unique_ptr<CDatagramBatch> m_batch;
    CTFTPExpression m_virtualRoot;
    CTFTPExpression m_preprocessor;
    CTFTPExpression m_accessAllow;
    CTFTPExpression m_overwriteAllow;
    // Block size and time-out bounds and which options clients may ask for.
    CTFTPNegotiation::limits_t m_limits;
    uint32_t m_maxRetransmits = 5;
    std::atomic<bool> m_paused{false};
};
