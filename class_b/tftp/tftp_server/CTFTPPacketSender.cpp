/*
 * Turns the state of a transfer into TFTP packets and hands them to the system, at once or through
 * a batch. Each send method for a transfer asks _outgoing() for a buffer, builds the packet there
 * and passes it to _send(), which tells from the buffer's address whether the packet joins the
 * batch or leaves directly. Between those two calls no other transfer packet may be built, since
 * it would get the same buffer. Results of batched packets are known only at flush(), which counts
 * the data packets that went out and reports the others.
 */
#include "tftp_server/CTFTPPacketSender.h"

#include "extended/CLog.h"
#include "standard/CException.h"
#include "standard/CHexStore.h"
#include "standard/CSockDgram.h"
#include "tftp_interfaces/CITFTPController.h"
#include "tftp_server/CDatagramIO.h"
#include "tftp_server/CPeerAddress.h"
#include "tftp_server/CSourceAddress.h"
#include "tftp_server/CTFTPNegotiation.h"
#include "tftp_server/CTFTPPacket.h"
#include "tftp_server/CTFTPRequest.h"
#include "tftp_server/CTransfer.h"

#include <cerrno>
#include <cstring>

static_assert(CSourceAddress::kControlBytes <= CDatagramSendBatch::kControlBytes,
              "every source fits the control room of a batch slot");

CTFTPPacketSender::CTFTPPacketSender(CITFTPController* controller, CTFTPPacket* packet)
    : m_controller(controller), m_log(controller->logger()), m_packet(packet) {}

CTFTPPacketSender::~CTFTPPacketSender() = default;

void CTFTPPacketSender::beginBatch() {
    // The packet buffer grows with the block sizes that are agreed; every batch buffer holds as much.
    m_batching = m_batch.prepare(m_packet->size());
}

void CTFTPPacketSender::flush(const unsent_handler_t& unsent) {
    const int count = m_batch.size();
    if (count == 0)
        return;
    m_batch.send(m_handle);
    // m_collected runs parallel to the batch: entry i describes the packet in slot i, so the error
    // of a slot leads back to its transfer.
    for (int i = 0; i < count; ++i) {
        const CCollected& packet = m_collected[i];
        const int error = m_batch.error(i);
        if (error == 0) {
            if (packet.kind == dataPacket)
                ++m_dataPacketsSent;
            continue;
        }
        m_lastError = error;
        // The send number tells the handler which send failed. If a packet was collected as send 7
        // and the transfer has reached 8 since, a newer packet has followed it.
        if (unsent)
            unsent({packet.transfer, packet.send, packet.kind, CDatagramIO::isTransient(error) ? transient : failed,
                    error});
    }
}

void CTFTPPacketSender::endBatch(const unsent_handler_t& unsent) {
    flush(unsent);
    m_batching = false;
}

// Asking for the slot does not claim it: next() gives the same slot until add() takes it. When the
// batch is full there is no slot, and the packet buffer serves instead, so that packet leaves at
// once, ahead of those still collected.
char* CTFTPPacketSender::_outgoing(uint32_t& size) {
    if (m_batching) {
        if (char* slot = m_batch.next()) {
            size = static_cast<uint32_t>(m_batch.slotSize());
            return slot;
        }
    }
    size = m_packet->size();
    return m_packet->buffer();
}

CTFTPPacketSender::result_t CTFTPPacketSender::_send(CTransfer& transfer, const char* bytes, uint32_t length,
                                                     kind_t kind) {
    // Counted before the outcome is known, so a failed attempt uses up a number too and no two
    // sends of a transfer share one.
    ++transfer.sends;
    const CSourceAddress& source = transfer.source;
    // The address decides, not m_batching alone: while collecting with a full batch, the bytes lie
    // in the engine's packet buffer and must take the direct path below.
    if (m_batching && bytes == m_batch.next()) {
        const int index = m_batch.add(length, reinterpret_cast<const sockaddr*>(&transfer.to), transfer.toLength,
                                      source.control(), source.controlLength());
        // Only a pointer to the transfer is kept, so the transfer must live until the flush.
        m_collected[index] = {&transfer, transfer.sends, kind};
        // The data packet is not counted here; flush() does that once the system has taken it, so
        // none is counted twice.
        return sent;
    }
    if (CDatagramIO::send(m_handle, bytes, length, reinterpret_cast<const sockaddr*>(&transfer.to), transfer.toLength,
                          source.control(), source.controlLength()) >= 0) {
        if (kind == dataPacket)
            ++m_dataPacketsSent;
        return sent;
    }
    // errno is saved before any other call can overwrite it.
    m_lastError = errno;
    return CDatagramIO::isTransient(m_lastError) ? transient : failed;
}

CTFTPPacketSender::result_t CTFTPPacketSender::sendAck(CTransfer& transfer) {
    uint32_t size = 0;
    char* buffer = _outgoing(size);
    CTFTPPacket packet(buffer, size);
    return _send(transfer, packet.buffer(), packet.makeAck(transfer.state->block()), ackPacket);
}

// Reads the block for the state's current number and offset straight into the outgoing packet, so
// file data is not copied a second time here.
CTFTPPacketSender::result_t CTFTPPacketSender::sendData(CTransfer& transfer) {
    CState& state = *transfer.state.get();
    // The manager is about to write up to blksize bytes into the payload. With room for 512 and a
    // block size of 8192 it would write past the buffer, so the send ends here, before a buffer is
    // taken or the send number moves.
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
    uint32_t size = 0;
    char* buffer = _outgoing(size);
    CTFTPPacket packet(buffer, size);
    packet.setOpcode(CTFTPOpcode::data);
    packet.setBlock(state.block());
    const int32_t length = static_cast<int32_t>(state.blksize());
    const int32_t read = state.manager()->read(packet.payload(), state.offset(), length, state.descriptor());
    // A negative count is a read error, and one above the requested length cannot be a valid
    // block. Throwing here leaves the packet unsent and the send number unchanged.
    if (read < 0 || read > length)
        HLX_THROW("CTFTPPacketSender::sendData", HLX_MSG("Cannot read file '%1'.").push(state.file()),
                  HLX_MSG("The descriptor manager returned %1 bytes for a block of %2.").push(read).push(length));
    // A short block is the last one. With blocks of 512, a file of 1300 bytes ends on a read of
    // 276; one of 1024 bytes ends on a read of 0, which still goes out as a data packet with no
    // payload.
    if (read < length)
        state.setEof(true);
    return _send(transfer, packet.buffer(), CTFTPPacket::headerSize() + static_cast<uint32_t>(read), dataPacket);
}

CTFTPPacketSender::result_t CTFTPPacketSender::sendOAck(CTransfer& transfer) {
    uint32_t size = 0;
    char* buffer = _outgoing(size);
    CTFTPPacket packet(buffer, size);
    const uint32_t length = packet.buildOack(CTFTPNegotiation::acknowledgement(*transfer.state.get()));
    _logPacket(packet.buffer(), length);
    return _send(transfer, packet.buffer(), length, oackPacket);
}

CTFTPPacketSender::result_t CTFTPPacketSender::sendError(CTransfer& transfer, uint32_t code, std::string_view text) {
    uint32_t size = 0;
    char* buffer = _outgoing(size);
    CTFTPPacket packet(buffer, size);
    const uint32_t length = packet.buildError(code, text);
    _logPacket(packet.buffer(), length);
    return _send(transfer, packet.buffer(), length, errorPacket);
}

// Always sends directly and from the engine's packet buffer, because the batch belongs to the
// transfer socket. Collected packets lie in their own slots and are not disturbed. No transfer is
// involved, so no send number changes.
void CTFTPPacketSender::sendError(const hlx::CSockDgram& socket, const hlx::CEndpoint& to, const CSourceAddress& from,
                                  uint32_t code, std::string_view text) {
    const uint32_t length = m_packet->buildError(code, text);
    _logPacket(m_packet->buffer(), length);
    sockaddr_storage address;
    socklen_t addressLength = 0;
    if (!CPeerAddress(to).toSockaddr(socket.family(), address, addressLength)) {
        // The address cannot be reached from this socket's family; there is nobody to tell.
        m_lastError = EAFNOSUPPORT;
        return;
    }
    if (CDatagramIO::send(socket.get_handle(), m_packet->buffer(), length, reinterpret_cast<const sockaddr*>(&address),
                          addressLength, from.control(), from.controlLength()) < 0)
        m_lastError = errno;
}

void CTFTPPacketSender::_logPacket(const char* bytes, uint32_t length) {
    // Checked first, so that the hex text is built only when it will be logged.
    if (!m_log->verboseEnabled())
        return;
    hlx::CHexStore hex(reinterpret_cast<const unsigned char*>(bytes), length, "-");
    m_log->log(hlx::CException::verbose, HLX_MSG("Sending packet: %1.").push(hex), 0);
}
