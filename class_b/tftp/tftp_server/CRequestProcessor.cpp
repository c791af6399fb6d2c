#include "tftp_server/CRequestProcessor.h"

#include "extended/CConfig.h"
#include "extended/CConfigReaders.h"
#include "extended/CLog.h"
#include "standard/CGuard.h"
#include "standard/CHexStore.h"
#include "standard/CSockDgram.h"
#include "tftp_interfaces/CITFTPController.h"
#include "tftp_server/CDatagramIO.h"
#include "tftp_server/CPeerAddress.h"
#include "tftp_server/CSourceAddress.h"
#include "tftp_server/CTFTPConfigNames.h"
#include "tftp_server/CTFTPPacket.h"
#include "tftp_server/CTFTPPacketSender.h"
#include "tftp_server/CTFTPRequest.h"
#include "tftp_server/CTFTPServer.h"

#include <exception>
#include <string>

namespace {
// Requests taken from a readable socket before the loop looks at its deadlines again.
constexpr int kRequestBurst = 16;
} // namespace

CRequestProcessor::CRequestProcessor(CTFTPServer* engine, CITFTPController* controller)
    : m_engine(engine), m_controller(controller) {}

CRequestProcessor::~CRequestProcessor() = default;

int CRequestProcessor::onInput(hlx::CSockDgram& socket) {
    hlx::CGuard<hlx::CNRMutex> guard(m_engine->m_transferLock);
    CTFTPPacket& packet = *m_engine->packetBuffer();
    for (int i = 0; i < kRequestBurst; ++i) {
        CDatagramInfo info;
        const ssize_t length = CDatagramIO::receive(socket.get_handle(), packet.buffer(), packet.size(), info);
        if (length < 0)
            break;
        // A socket that the front end opened anew does not report arrival addresses yet.
        if (!info.hasLocal)
            CDatagramIO::configure(socket.get_handle());
        if (length == 0)
            continue;
        packet.setReceived(static_cast<uint32_t>(length));
        try {
            _onDatagram(socket, info);
        } catch (hlx::CException& e) {
            m_engine->_report(e);
        } catch (std::exception& e) {
            m_engine->_reportUnknown(e.what());
        }
    }
    return 0;
}

int CRequestProcessor::onException(hlx::CSockDgram&) {
    return 0;
}

int CRequestProcessor::onSignal(int, siginfo_t*, ucontext_t*) {
    return 0;
}

void CRequestProcessor::_onDatagram(const hlx::CSockDgram& socket, const CDatagramInfo& info) {
    CTFTPPacket& packet = *m_engine->packetBuffer();
    const uint32_t length = static_cast<uint32_t>(info.length);
    const hlx::CEndpoint peer = CPeerAddress(reinterpret_cast<const sockaddr*>(&info.from), info.fromLength).endpoint();
    CLog* log = m_controller->logger();
    if (log->verboseEnabled()) {
        hlx::CHexStore hex(reinterpret_cast<const unsigned char*>(packet.buffer()), length, "-");
        log->log(hlx::CException::verbose, HLX_MSG("Frontend received packet: %1.").push(hex), 0);
    }
    if (_answerQuery(socket, info, packet.buffer(), length))
        return;
    const CTFTPOpcode opcode = packet.opcode();
    if (opcode != CTFTPOpcode::rrq && opcode != CTFTPOpcode::wrq) {
        // An error packet is never answered with another: two servers would echo each other for ever.
        if (opcode != CTFTPOpcode::error)
            m_engine->packetSender()->sendError(socket, peer, CSourceAddress::replyingTo(info),
                                                CTFTPError::illegalOpcode, "Invalid opcode.");
        log->log(hlx::CException::debug,
                 HLX_MSG("Refusing connection request from %1; opcode '%2' is invalid.").push(peer).push(opcode.text()),
                 0);
        return;
    }
    _newRequest(socket, peer, info);
}

bool CRequestProcessor::_answerQuery(const hlx::CSockDgram& socket, const CDatagramInfo& info, const char* data,
                                     size_t length) {
    if (!CMasterController::isQuery(data, length))
        return false;
    std::string answer;
    if (!m_controller->queryResponse(data, length, answer))
        return false;
    const CSourceAddress source = CSourceAddress::replyingTo(info);
    CDatagramIO::send(socket.get_handle(), answer.data(), answer.size(), reinterpret_cast<const sockaddr*>(&info.from),
                      info.fromLength, source.control(), source.controlLength());
    return true;
}

void CRequestProcessor::_newRequest(const hlx::CSockDgram& socket, const hlx::CEndpoint& peer,
                                    const CDatagramInfo& info) {
    CLog* log = m_controller->logger();
    if (m_engine->isPaused()) {
        log->log(hlx::CException::debug, HLX_MSG("Ignoring new transfer request while engine paused."), 0);
        return;
    }
    int32_t limit = 0;
    try {
        CMasterController::config_ptr_t config = m_controller->config();
        const std::string& key = CTFTPConfigNames::tftpMaxConnections();
        limit = static_cast<int32_t>(hlx::CConfigReaders::of(*m_controller).number(key, config->get(key), 0));
    } catch (hlx::CException& e) {
        m_engine->_report(e);
        log->log(hlx::CException::error,
                 HLX_MSG("The value of '%1' is not a number; no connection limit applies.")
                     .push(CTFTPConfigNames::tftpMaxConnections()),
                 0);
        limit = 0;
    }
    // A client that already has a transfer only replaces it, so it adds nothing to the count.
    if (limit != 0 && m_engine->m_transfers.size() >= static_cast<uint32_t>(limit) &&
        m_engine->m_transfers.count(CPeerAddress(peer)) == 0) {
        log->log(hlx::CException::warning,
                 HLX_MSG("The administrative limit of %1 connections has been reached. Refusing new connection from "
                         "%2.")
                     .push(limit)
                     .push(peer),
                 0);
        return;
    }
    const CSourceAddress source = CSourceAddress::replyingTo(info);
    CTFTPRequest request;
    CTFTPPacket& packet = *m_engine->packetBuffer();
    if (!packet.parseRequest(request)) {
        m_engine->packetSender()->sendError(socket, peer, source, CTFTPError::undefined, "Malformed packet.");
        log->log(hlx::CException::debug, HLX_MSG("Refusing connection from %1; the packet is malformed.").push(peer),
                 0);
        return;
    }
    request.setPeer(peer);
    hlx::CEndpoint local;
    if (socket.get_local_addr(local) == 0) {
        if (info.hasLocal)
            local = CDatagramIO::localEndpoint(info, local.port());
        else
            local = CPeerAddress(local).endpoint();
    }
    request.setLocal(local);
    m_engine->addNewClient(socket, request, source);
}
