#include "tftp_server/CTFTPPacketSender.h"

#include "extended/CLog.h"
#include "standard/CException.h"
#include "standard/CHexStore.h"
#include "standard/CSockDgram.h"
#include "tftp_interfaces/CITFTPController.h"
#include "tftp_server/CDatagramIO.h"
#include "tftp_server/CTFTPNegotiation.h"
#include "tftp_server/CTFTPPacket.h"
#include "tftp_server/CTFTPRequest.h"
#include "tftp_server/CTransfer.h"

#include <cerrno>

CTFTPPacketSender::CTFTPPacketSender(CITFTPController* controller, CTFTPPacket* packet)
    : m_controller(controller), m_log(controller->logger()), m_packet(packet) {}

CTFTPPacketSender::~CTFTPPacketSender() = default;

CTFTPPacketSender::result_t CTFTPPacketSender::_send(const CTransfer& transfer, uint32_t length) {
    if (CDatagramIO::send(m_handle, m_packet->buffer(), length, reinterpret_cast<const sockaddr*>(&transfer.to),
                          transfer.toLength) >= 0)
        return sent;
    m_lastError = errno;
    return CDatagramIO::isTransient(m_lastError) ? transient : failed;
}

CTFTPPacketSender::result_t CTFTPPacketSender::sendAck(CTransfer& transfer) {
    return _send(transfer, m_packet->makeAck(transfer.state->block()));
}

CTFTPPacketSender::result_t CTFTPPacketSender::sendData(CTransfer& transfer) {
    CState& state = *transfer.state.get();
    if (state.blksize() > m_packet->payloadSize()) {
        m_log->log(hlx::CException::error,
                   HLX_MSG("Internal inconsistency: blocksize buffer is %1, blocksize for client %2 is %3.")
                       .push(m_packet->payloadSize())
                       .push(state.peer())
                       .push(state.blksize()),
                   0);
        m_lastError = EMSGSIZE;
        return failed;
    }
    m_packet->setOpcode(CTFTPOpcode::data);
    m_packet->setBlock(state.block());
    const int32_t length = static_cast<int32_t>(state.blksize());
    const int32_t read = state.manager()->read(m_packet->payload(), state.offset(), length, state.descriptor());
    if (read < 0 || read > length)
        HLX_THROW("CTFTPPacketSender::sendData", HLX_MSG("Cannot read file '%1'.").push(state.file()),
                  HLX_MSG("The descriptor manager returned %1 bytes for a block of %2.").push(read).push(length));
    const result_t result = _send(transfer, CTFTPPacket::headerSize() + static_cast<uint32_t>(read));
    if (result == sent)
        ++m_dataPacketsSent;
    if (read < length)
        state.setEof(true);
    return result;
}

CTFTPPacketSender::result_t CTFTPPacketSender::sendOAck(CTransfer& transfer) {
    const uint32_t length = m_packet->buildOack(CTFTPNegotiation::acknowledgement(*transfer.state.get()));
    _logPacket(m_packet->buffer(), length);
    return _send(transfer, length);
}

CTFTPPacketSender::result_t CTFTPPacketSender::sendError(CTransfer& transfer, uint32_t code, std::string_view text) {
    const uint32_t length = m_packet->buildError(code, text);
    _logPacket(m_packet->buffer(), length);
    return _send(transfer, length);
}

void CTFTPPacketSender::sendError(const hlx::CSockDgram& socket, const hlx::CEndpoint& to, uint32_t code,
                                  std::string_view text) {
    const uint32_t length = m_packet->buildError(code, text);
    _logPacket(m_packet->buffer(), length);
    try {
        if (socket.trySend(m_packet->buffer(), length, to) < 0)
            m_lastError = errno;
    } catch (hlx::CException&) {
        // The address cannot be reached from this socket's family; there is nobody to tell.
        m_lastError = EAFNOSUPPORT;
    }
}

void CTFTPPacketSender::_logPacket(const char* bytes, uint32_t length) {
    if (!m_log->verboseEnabled())
        return;
    hlx::CHexStore hex(reinterpret_cast<const unsigned char*>(bytes), length, "-");
    m_log->log(hlx::CException::verbose, HLX_MSG("Sending packet: %1.").push(hex), 0);
}
