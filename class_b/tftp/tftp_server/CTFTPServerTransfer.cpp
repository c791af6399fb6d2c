#include "extended/CLog.h"
#include "standard/CHexStore.h"
#include "standard/CSockDgram.h"
#include "standard/hlx_text.h"
#include "tftp_interfaces/CIDescriptor.h"
#include "tftp_interfaces/CITFTPFDManager.h"
#include "tftp_server/CDatagramBatch.h"
#include "tftp_server/CDatagramIO.h"
#include "tftp_server/CRequestProcessor.h"
#include "tftp_server/CTFTPPacket.h"
#include "tftp_server/CTFTPPacketSender.h"
#include "tftp_server/CTFTPPath.h"
#include "tftp_server/CTFTPServer.h"
#include "tftp_server/CTransferHandler.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {
// A send that found no room in the socket is tried again this soon.
constexpr int64_t kTransientRetry = 10000;
// Datagrams taken from a readable socket before the loop looks at its deadlines and new requests again:
// longer bursts are no faster, and a thousand transfers at once keep the last requests waiting longer.
constexpr int kBurst = 64;
// A repeat that arrives within this share of the time-out after the answer it asks for again crossed that
// answer on the way, or was doubled by the network: the client cannot have waited for the answer yet.
constexpr int64_t kCrossingShare = 4;

bool anyOption(const CState& state) {
    return state.blksizeAccepted() || state.timeoutAccepted() || state.tsizeAccepted();
}

// A transfer without an answer sends its last packet again at the 1st, 2nd, 4th ... time-out, so the
// silence between the copies doubles; the last copy is left out where the silence after it, up to the
// give-up, would be shorter than the one before it. A client that answers our copies (curl re-sends its
// block on a repeated acknowledgement) gets several; one that waits for its own timer, which every
// datagram it receives starts anew (tftp-hpa re-sends a block, atftp acknowledges one repeated block
// only and then waits), gets ever longer quiet stretches in which it fires. A copy at every time-out
// would keep such a client waiting until the daemon gives up.
bool resends(uint32_t timeouts, uint32_t patience) {
    const bool powerOfTwo = timeouts != 0 && (timeouts & (timeouts - 1)) == 0;
    return powerOfTwo && 3 * static_cast<uint64_t>(timeouts) <= 2 * (static_cast<uint64_t>(patience) + 1);
}

// The duration text of the logs, for any length of transfer.
std::string elapsed(CState::time_point since) {
    const int64_t total = CEngineClock::now() - CEngineClock::micros(since);
    const int64_t us = total < 0 ? 0 : total;
    char text[96];
    std::snprintf(text, sizeof text, "%" PRId64 " minutes, %" PRId64 " seconds, %" PRId64 " ms, %" PRId64 " us",
                  us / 60000000, us % 60000000 / 1000000, us % 1000000 / 1000, us % 1000);
    return text;
}
} // namespace

void CTFTPServer::_serviceTransfer(CTransfer& transfer) {
    const int64_t now = CEngineClock::now();
    _serviceStep(transfer, now);
    _publishState(transfer.state);
    _reschedule(transfer, now);
}

void CTFTPServer::_reschedule(CTransfer& transfer, int64_t now) {
    const CState& state = *transfer.state.get();
    if (state.state() == CState::complete) {
        m_deadlineQueue.reschedule(transfer, INT64_MIN);
        return;
    }
    int64_t due = transfer.retryAt != 0 ? transfer.retryAt : transfer.deadline();
    if (due <= now)
        due = now + std::max<int64_t>(state.timeout(), 1000);
    m_deadlineQueue.postpone(transfer, due);
}

void CTFTPServer::_timedOut(CState& state, const char* status) {
    state.setState(CState::complete);
    state.setStatus(status);
    _log(hlx::CException::debug,
         HLX_MSG("Client on %1 timed out, re-transmitted %2 times.").push(state.peer()).push(m_maxRetransmits));
}

void CTFTPServer::_sendFailed(CTransfer& transfer, int result, int error, int64_t now) {
    if (result == CTFTPPacketSender::transient) {
        transfer.retryAt = now + kTransientRetry;
        return;
    }
    CState& state = *transfer.state.get();
    _log(hlx::CException::error, HLX_MSG("Failed to send to client on %1.").push(state.peer()),
         static_cast<uint32_t>(error));
}

void CTFTPServer::_unsent(const CTFTPPacketSender::CUnsent& unsent, int64_t now) {
    CTransfer& transfer = *unsent.transfer;
    CState& state = *transfer.state.get();
    const bool current = transfer.sends == unsent.send && state.state() != CState::complete &&
                         state.state() != CState::failed;
    if (unsent.kind == CTFTPPacketSender::errorPacket || !current) {
        // Nothing waits on an error packet, and a later packet of the transfer has taken this one's place.
        if (unsent.result == CTFTPPacketSender::failed)
            _sendFailed(transfer, unsent.result, unsent.error, now);
        return;
    }
    // The step that sent it counted it as sent: back to where the immediate send would have left it.
    switch (unsent.kind) {
    case CTFTPPacketSender::ackPacket:
    case CTFTPPacketSender::oackPacket:
        if (unsent.result == CTFTPPacketSender::transient)
            state.setState(unsent.kind == CTFTPPacketSender::ackPacket ? CState::send_ack : CState::send_oack);
        break;
    case CTFTPPacketSender::dataPacket:
        state.setState(CState::send_data);
        if (unsent.result == CTFTPPacketSender::failed) {
            // A block that can never be sent must not be tried for ever.
            state.setRetransmits(state.retransmits() + 1);
            state.setLastSent(CEngineClock::at(now));
            transfer.retryAt = 0;
        }
        break;
    case CTFTPPacketSender::errorPacket:
        break;
    }
    _sendFailed(transfer, unsent.result, unsent.error, now);
    if (transfer.retryAt != 0)
        m_deadlineQueue.postpone(transfer, transfer.retryAt);
    else
        _reschedule(transfer, now);
}

void CTFTPServer::_flushSends() {
    if (!m_sender->batching())
        return;
    const int64_t now = CEngineClock::now();
    m_sender->flush([this, now](const CTFTPPacketSender::CUnsent& unsent) { _unsent(unsent, now); });
}

void CTFTPServer::_endBatch() {
    if (!m_sender->batching())
        return;
    const int64_t now = CEngineClock::now();
    m_sender->endBatch([this, now](const CTFTPPacketSender::CUnsent& unsent) { _unsent(unsent, now); });
}

bool CTFTPServer::_resendsAfterTimeout(CState& state, int64_t now) {
    state.setStatus("timeout");
    state.setRetransmits(state.retransmits() + 1);
    const bool download = state.transmit();
    if (!_mayResend(state))
        return true;
    if (resends(state.retransmits(), m_maxRetransmits)) {
        if (_debug())
            _log(hlx::CException::debug,
                 HLX_MSG(download ? "Timeout waiting for ack from client on %1; re-transmitting."
                                  : "Timeout waiting for data from client on %1; re-transmitting.")
                     .push(state.peer()));
        return true;
    }
    if (_debug())
        _log(hlx::CException::debug,
             HLX_MSG(download ? "Timeout waiting for ack from client on %1; waiting for it to re-send."
                              : "Timeout waiting for data from client on %1; waiting for it to re-send.")
                 .push(state.peer()));
    state.setLastSent(CEngineClock::at(now));
    return false;
}

bool CTFTPServer::_givesUp(const CTransfer& transfer, int64_t now) const {
    const CState& state = *transfer.state.get();
    const bool outOfTime = now >= transfer.deadline() && state.retransmits() >= m_maxRetransmits;
    switch (state.state()) {
    case CState::need_ack:
        return outOfTime;
    case CState::need_data:
        return outOfTime && !state.eof();
    case CState::send_ack:
    case CState::send_oack:
    case CState::send_data:
        return !_mayResend(state);
    default:
        return false;
    }
}

bool CTFTPServer::_awaitsClientResend(const CState& state) const {
    return state.retransmits() > 0 && !resends(state.retransmits(), m_maxRetransmits);
}

void CTFTPServer::_sent(CTransfer& transfer, CState::TransferState next, int64_t now) {
    transfer.retryAt = 0;
    transfer.sentAt = now;
    transfer.state->setState(next);
    transfer.state->setLastSent(CEngineClock::at(now));
}

void CTFTPServer::_serviceStep(CTransfer& transfer, int64_t now) {
    CState& state = *transfer.state.get();
    const bool passed = now >= transfer.deadline();
    // The unanswered packet is the option acknowledgement until the first block is under way.
    const bool oackPending = state.block() == 0 && state.offset() == 0 && anyOption(state);

    if (state.state() == CState::need_ack && passed && _resendsAfterTimeout(state, now))
        state.setState(oackPending ? CState::send_oack : CState::send_data);
    if (state.state() == CState::need_data && passed) {
        if (state.eof()) {
            state.setState(CState::complete);
            state.setStatus("success");
        } else if (_resendsAfterTimeout(state, now)) {
            state.setState(oackPending ? CState::send_oack : CState::send_ack);
        }
    }
    if (state.state() == CState::send_ack) {
        if (_mayResend(state)) {
            const auto result = m_sender->sendAck(transfer);
            if (result != CTFTPPacketSender::transient)
                _sent(transfer, CState::need_data, now);
            if (result != CTFTPPacketSender::sent)
                _sendFailed(transfer, result, m_sender->lastError(), now);
        } else {
            _timedOut(state, "max_rx");
        }
    }
    if (state.state() == CState::send_oack) {
        if (_mayResend(state)) {
            const auto result = m_sender->sendOAck(transfer);
            if (result != CTFTPPacketSender::transient)
                _sent(transfer, state.transmit() ? CState::need_ack : CState::need_data, now);
            if (result != CTFTPPacketSender::sent)
                _sendFailed(transfer, result, m_sender->lastError(), now);
        } else {
            _timedOut(state, "max_rx");
        }
    }
    if (state.state() == CState::send_data) {
        if (_mayResend(state)) {
            try {
                const auto result = m_sender->sendData(transfer);
                if (result == CTFTPPacketSender::sent) {
                    _sent(transfer, CState::need_ack, now);
                } else {
                    if (result == CTFTPPacketSender::failed) {
                        // A block that can never be sent must not be tried for ever.
                        state.setRetransmits(state.retransmits() + 1);
                        state.setLastSent(CEngineClock::at(now));
                        transfer.retryAt = 0;
                    }
                    _sendFailed(transfer, result, m_sender->lastError(), now);
                }
            } catch (hlx::CException& e) {
                _failOnFileError(transfer, e);
                _report(e);
            }
        } else {
            _timedOut(state, "timeout");
        }
    }
    if (state.state() == CState::failed) {
        m_sender->sendError(transfer, state.error().code(),
                            transfer.errorForClient.empty() ? state.status() : transfer.errorForClient);
        _log(hlx::CException::debug, HLX_MSG("Client on %1 is being aborted with error '%2'.")
                                         .push(state.peer())
                                         .push(hlx::escape_control_chars(state.status())));
        state.setState(CState::complete);
    }
    if (state.state() == CState::complete)
        _complete(transfer);
}

void CTFTPServer::_complete(CTransfer& transfer) {
    if (transfer.running) {
        auto entry = m_transfers.find(transfer.peer);
        if (entry != m_transfers.end() && entry->second == &transfer)
            m_transfers.erase(entry);
        transfer.running = false;
    }
    _closeDescriptor(*transfer.state.get());
}

void CTFTPServer::_closeDescriptor(CState& state) {
    CIDescriptor* descriptor = state.descriptor();
    if (descriptor == nullptr)
        return;
    state.setDescriptor(nullptr);
    state.manager()->close(descriptor);
}

void CTFTPServer::_fail(CState& state, uint32_t code, const std::string& status) {
    state.setState(CState::failed);
    state.setError(code);
    state.setStatus(status);
}

void CTFTPServer::_failOnFileError(CTransfer& transfer, const hlx::CException& error) {
    CState& state = *transfer.state.get();
    const std::string text = error.text();
    _fail(state, CTFTPError::fromSystemError(error.errorCode()).code(), text);
    transfer.errorForClient =
        CTFTPPath::withRequestedName(text, state.file(), hlx::escape_control_chars(transfer.request.fileName()));
}

void CTFTPServer::_onTransferPacket(const hlx::CSockDgram& socket) {
    hlx::CGuard<hlx::CNRMutex> guard(m_transferLock);
    _readTransferSocket(socket, kBurst);
}

void CTFTPServer::_readTransferSocket(const hlx::CSockDgram& socket, int limit, int64_t arrivedBy) {
    // The answers to one batch of datagrams go out together, in as few system calls as the batch took.
    m_sender->beginBatch();
    for (int taken = 0; taken < limit;) {
        const int count = m_batch->receive(socket.get_handle(), m_packet->buffer(), m_packet->size());
        if (count <= 0)
            break;
        // A datagram whose time the socket did not report counts as arrived in time.
        bool later = false;
        for (int i = 0; i < count; ++i) {
            const CDatagramInfo& info = m_batch->info(i);
            later = later || (arrivedBy != 0 && info.arrival > arrivedBy);
            if (info.length == 0)
                continue;
            // The first datagram is in the packet buffer already; handling it may have overwritten the
            // buffer, so the others are copied in one at a time.
            if (i > 0)
                std::memcpy(m_packet->buffer(), m_batch->data(i), static_cast<size_t>(info.length));
            m_packet->setReceived(static_cast<uint32_t>(info.length));
            try {
                _onTransferDatagram(socket, info);
                if (m_sender->batchFull())
                    _flushSends();
            } catch (hlx::CException& e) {
                _report(e);
            } catch (std::exception& e) {
                _reportUnknown(e.what());
            }
        }
        try {
            _flushSends();
        } catch (hlx::CException& e) {
            _report(e);
        } catch (std::exception& e) {
            _reportUnknown(e.what());
        }
        // A short batch emptied the socket: the reactor's next wait tells when more arrive.
        if (count < m_batch->capacity() || later)
            break;
        taken += count;
    }
    try {
        _endBatch();
    } catch (hlx::CException& e) {
        _report(e);
    } catch (std::exception& e) {
        _reportUnknown(e.what());
    }
}

void CTFTPServer::_onTransferDatagram(const hlx::CSockDgram& socket, const CDatagramInfo& info) {
    const uint32_t length = static_cast<uint32_t>(info.length);
    if (m_logger->verboseEnabled()) {
        hlx::CHexStore hex(reinterpret_cast<const unsigned char*>(m_packet->buffer()), length, "-");
        _log(hlx::CException::verbose, HLX_MSG("Transfer handler received packet: %1.").push(hex));
    }
    const uint32_t opcode = m_packet->opcode().code();
    if (m_transferHandler->takesRequests()) {
        if (opcode == CTFTPOpcode::rrq || opcode == CTFTPOpcode::wrq) {
            // Admission sends its packets at once, as on the request port.
            _endBatch();
            m_requestProcessor->_onDatagram(socket, info);
            m_sender->beginBatch();
            return;
        }
        if (m_requestProcessor->_answerQuery(socket, info, m_packet->buffer(), length))
            return;
    }
    const CPeerAddress sender(reinterpret_cast<const sockaddr*>(&info.from), info.fromLength);
    auto found = m_transfers.find(sender);
    // A datagram of the client to another of our addresses is none of its transfer's, which answers and
    // listens on the address it was asked on only.
    if (found == m_transfers.end() || !found->second->source.receivedBy(info)) {
        if (_debug())
            _log(hlx::CException::debug,
                 (opcode == CTFTPOpcode::ack ? HLX_MSG("Discarding ack from client on %1.")
                                             : HLX_MSG("Client on %1 is talking to me, but I have no record of "
                                                       "the transfer."))
                     .push(sender.endpoint()));
        return;
    }
    CTransfer& transfer = *found->second;
    if (transfer.state.get()->state() == CState::failed)
        return;
    switch (opcode) {
    case CTFTPOpcode::data:
        if (length >= CTFTPPacket::headerSize())
            _onData(transfer, length, info.truncated);
        break;
    case CTFTPOpcode::ack:
        if (length >= CTFTPPacket::headerSize())
            _onAck(transfer);
        break;
    case CTFTPOpcode::error:
        _onError(transfer);
        break;
    default:
        break;
    }
}

bool CTFTPServer::_crossedAnswer(const CTransfer& transfer, int64_t now) {
    return now - transfer.sentAt < static_cast<int64_t>(transfer.state->timeout()) / kCrossingShare;
}

void CTFTPServer::_unexpected(CTransfer& transfer) {
    CState& state = *transfer.state.get();
    if (_debug())
        _log(hlx::CException::debug, HLX_MSG("Client on %1 sent '%2', but I was expecting '%3'.")
                                         .push(state.peer())
                                         .push(m_packet->opcode().text())
                                         .push(state.stateName()));
    _fail(state, CTFTPError::illegalOpcode, "invalid opcode");
    _serviceTransfer(transfer);
}

bool CTFTPServer::_onAck(CTransfer& transfer) {
    CState& state = *transfer.state.get();
    const CState::TransferState now = state.state();
    if (!state.transmit() || (now != CState::need_ack && now != CState::send_data && now != CState::send_oack)) {
        _unexpected(transfer);
        return true;
    }
    const uint16_t block = m_packet->block();
    const bool oackPending = state.block() == 0 && state.offset() == 0;
    if (block != state.block() && now == CState::need_ack && !oackPending &&
        block == static_cast<uint16_t>(state.block() - 1) && _awaitsClientResend(state) &&
        state.retransmits() < m_maxRetransmits && !_crossedAnswer(transfer, CEngineClock::now())) {
        // Our copies of the block went unanswered and we have stopped sending them for now: the client that
        // repeats its acknowledgement of the block before has not got it, and its repeat is the re-send we
        // wait for. It counts as a re-transmission, so that repeats cannot keep the transfer alive.
        if (_debug())
            _log(hlx::CException::debug,
                 HLX_MSG("Client on %1 acked block %2 again while I was waiting for it to re-send; re-sending block "
                         "%3.")
                     .push(state.peer())
                     .push(block)
                     .push(state.block()));
        state.setRetransmits(state.retransmits() + 1);
        state.setState(CState::send_data);
        _serviceTransfer(transfer);
        return true;
    }
    if (block != state.block()) {
        // A late or repeated acknowledgement: answering it while our own copies still go out would double
        // every later block.
        if (_debug())
            _log(hlx::CException::debug,
                 HLX_MSG("Client on %1 acked for block %2, but I was expecting block %3. This datagram is being "
                         "discarded.")
                     .push(state.peer())
                     .push(block)
                     .push(state.block()));
        return false;
    }
    transfer.answered = true;
    transfer.retryAt = 0;
    state.setRetransmits(0);
    if (state.eof()) {
        _log(hlx::CException::audit, HLX_MSG("Client on %1 successfully %2 file '%3' in %4.")
                                         .push(state.peer())
                                         .push("downloaded")
                                         .push(hlx::escape_control_chars(state.file()))
                                         .push(elapsed(state.created())));
        state.setState(CState::complete);
        state.setStatus("success");
        _serviceTransfer(transfer);
        return true;
    }
    const uint16_t next = state.nextBlock();
    // The acknowledgement of an option acknowledgement starts block 1 at offset 0.
    if (!(state.offset() == 0 && next == 1))
        state.setOffset(state.offset() + static_cast<int64_t>(state.blksize()));
    state.setBlock(next);
    state.setState(CState::send_data);
    _serviceTransfer(transfer);
    return true;
}

bool CTFTPServer::_onData(CTransfer& transfer, uint32_t length, bool truncated) {
    CState& state = *transfer.state.get();
    const CState::TransferState now = state.state();
    if (state.transmit() || (now != CState::need_data && now != CState::send_ack && now != CState::send_oack)) {
        _unexpected(transfer);
        return true;
    }
    const uint32_t size = length - CTFTPPacket::headerSize();
    if (truncated || size > state.blksize()) {
        if (_debug())
            _log(hlx::CException::debug,
                 HLX_MSG("Client on %1 sent a data block of %2 bytes, larger than the block size of %3.")
                     .push(state.peer())
                     .push(truncated ? std::string("more than ") + std::to_string(size) : std::to_string(size))
                     .push(state.blksize()));
        _fail(state, CTFTPError::illegalOpcode, "Data block larger than the negotiated block size.");
        _serviceTransfer(transfer);
        return true;
    }
    const uint16_t block = m_packet->block();
    const uint16_t expected = state.nextBlock();
    if (block != expected && block == state.block() && _crossedAnswer(transfer, CEngineClock::now())) {
        // Answering it would be answered in turn by a client that re-sends on a repeated acknowledgement,
        // and the two would double every later block.
        if (_debug())
            _log(hlx::CException::debug,
                 HLX_MSG("Client on %1 sent block %2 again right after its ack. This datagram is being discarded.")
                     .push(state.peer())
                     .push(block));
        return false;
    }
    if (block != expected) {
        if (_debug())
            _log(hlx::CException::debug,
                 HLX_MSG("Client on %1 sent block %2, but I was expecting block %3. Re-sending ack for block %4.")
                     .push(state.peer())
                     .push(block)
                     .push(expected)
                     .push(state.block()));
        state.setRetransmits(state.retransmits() + 1);
        state.setState(CState::send_ack);
        _serviceTransfer(transfer);
        return true;
    }
    transfer.answered = true;
    try {
        if (state.block() == 0 && state.offset() == 0 && !state.eof() && state.descriptor() == nullptr)
            state.setDescriptor(state.manager()->open(transfer.state));
        if (state.eof()) {
            if (_debug())
                _log(hlx::CException::debug,
                     HLX_MSG("Client on %1 missed my final ack. Re-sending the final ack.").push(state.peer()));
            state.setState(CState::send_ack);
            _serviceTransfer(transfer);
            return true;
        }
        if (size > 0)
            state.manager()->write(m_packet->payload(), state.offset(), static_cast<int32_t>(size), state.descriptor());
    } catch (hlx::CException& e) {
        _failOnFileError(transfer, e);
        m_controller->exceptionFacade()->clear();
        _serviceTransfer(transfer);
        return true;
    }
    state.setBlock(expected);
    state.setRetransmits(0);
    state.setOffset(state.offset() + static_cast<int64_t>(size));
    transfer.retryAt = 0;
    if (size < state.blksize()) {
        // The last block: eof is set before the close, which tells the manager the upload is whole.
        state.setEof(true);
        try {
            _closeDescriptor(state);
        } catch (hlx::CException& e) {
            _failOnFileError(transfer, e);
            _report(e);
            _serviceTransfer(transfer);
            return true;
        }
        _log(hlx::CException::audit, HLX_MSG("Client on %1 successfully %2 file '%3' in %4.")
                                         .push(state.peer())
                                         .push("uploaded")
                                         .push(hlx::escape_control_chars(state.file()))
                                         .push(elapsed(state.created())));
    }
    state.setState(CState::send_ack);
    _serviceTransfer(transfer);
    return true;
}

bool CTFTPServer::_onError(CTransfer& transfer) {
    CState& state = *transfer.state.get();
    state.setState(CState::complete);
    const std::string text(m_packet->errorText());
    if (_debug())
        _log(hlx::CException::debug,
             HLX_MSG("Client on %1 has aborted %2 of file '%3' with error code %4, message '%5'.")
                 .push(state.peer())
                 .push(state.transmit() ? "download" : "upload")
                 .push(hlx::escape_control_chars(state.descriptor() != nullptr ? state.descriptor()->fileName()
                                                                               : state.file()))
                 .push(m_packet->errorCode().text())
                 .push(hlx::escape_control_chars(text)));
    state.setStatus(text);
    _serviceTransfer(transfer);
    return true;
}
