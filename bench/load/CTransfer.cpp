/*
 * Plays the client side of one TFTP transfer as a state machine that does not wait by itself.
 * After start, the owner calls onReadable for packets and onDeadline when the deadline passes,
 * until the outcome is no longer running. Packets go through _onPacket to the OACK, DATA or ACK
 * handler, which checks them against m_block, sends the next packet and arms the deadline again.
 * Every ending goes through _end, which closes the socket, so anything still to be sent must go
 * out before it.
 */
#include "CTransfer.h"

#include "common/tftp_wire.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/uio.h>

namespace bench {

CTransfer::CTransfer(const CLoadConfig& config, std::string_view content, uint64_t index)
    : m_config(config), m_content(content), m_index(index) {}

void CTransfer::start(instant_t now) {
    m_started = m_lastProgress = now;
    try {
        m_fd = openUdpSocket();
    } catch (const std::exception& e) {
        _fail(now, e.what(), false);
        return;
    }
    options_t options;
    if (m_config.blksize)
        options.emplace_back("blksize", std::to_string(*m_config.blksize));
    // An upload announces its own size; a download sends 0 to ask the server for the size.
    if (m_config.tsize)
        options.emplace_back("tsize", m_config.upload ? std::to_string(m_content.size()) : "0");
    if (m_config.timeoutOption)
        options.emplace_back("timeout", std::to_string(*m_config.timeoutOption));
    m_askedOptions = !options.empty();
    // The request stays in m_packet so that _resend can repeat it until an answer arrives.
    m_packet = makeRequest(m_config.upload ? opcode_t::wrq : opcode_t::rrq, m_config.nameOf(m_index), options);
    _send(m_packet, m_config.server);
    _arm(now);
}

void CTransfer::onReadable(instant_t now, uint8_t* buffer, size_t capacity) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(m_fd.get(), buffer, capacity, 0, reinterpret_cast<sockaddr*>(&from), &length);
    // A failed receive changes nothing, and the deadline already armed still stands.
    if (got < 0 || length != sizeof from || from.sin_family != AF_INET)
        return;
    _onPacket(now, from, buffer, static_cast<size_t>(got));
}

void CTransfer::onDeadline(instant_t now) {
    // With 3 retries, three deadlines each send again and the fourth fails the transfer. m_tries
    // starts over with each progress, while m_retransmits keeps the total for the report.
    if (m_tries >= m_config.retries) {
        _fail(now, "no answer after " + std::to_string(m_tries) + " retransmits", false);
        return;
    }
    ++m_tries;
    ++m_retransmits;
    _resend();
    _arm(now);
}

void CTransfer::_onPacket(instant_t now, const sockaddr_in& from, const uint8_t* data, size_t size) {
    if (size < 2)
        return;
    const auto opcode = static_cast<opcode_t>(readWord(data));
    // The server's transfer port is learnt from its first answer; anyone else is told off and ignored.
    const bool stranger = !sameHost(from, m_config.server) || (m_peerKnown && from.sin_port != m_peer.sin_port);
    if (stranger) {
        // An error is never answered with an error, which could set two peers replying to each
        // other without end.
        if (opcode != opcode_t::error)
            _send(makeError(error_t::unknownTid, "Unknown transfer ID"), from);
        return;
    }
    if (!m_peerKnown) {
        if (!_opensTheTransfer(opcode, data, size))
            return;
        m_peer = from;
        m_peerKnown = true;
    }
    if (opcode == opcode_t::error) {
        const CErrorPacket error = parseError(data, size);
        _fail(now, "server error " + std::to_string(error.code) + ": " + error.message, false);
        return;
    }
    // A download leaves on the first packet after the limit. With vanishAfter 3, block 3 is still
    // acknowledged and the next packet from the server goes unanswered. A file that ends with
    // block 3 has already finished as ok.
    if (!m_config.upload && _vanishes()) {
        _end(now, outcome_t::vanished);
        return;
    }
    if (opcode == opcode_t::oack)
        _onOack(now, data, size);
    else if (opcode == opcode_t::data && !m_config.upload && size >= 4)
        _onData(now, data, size);
    else if (opcode == opcode_t::ack && m_config.upload && size >= 4)
        _onAck(now, readWord(data + 2));
}

bool CTransfer::_opensTheTransfer(opcode_t opcode, const uint8_t* data, size_t size) const {
    // Anything else cannot be the server's first answer, and must not decide which port the transfer talks to.
    if (opcode == opcode_t::error || opcode == opcode_t::oack)
        return true;
    // Without an OACK, an upload is opened by ACK 0 and a download by DATA 1.
    const uint16_t first = m_config.upload ? 0 : 1;
    const opcode_t expected = m_config.upload ? opcode_t::ack : opcode_t::data;
    return opcode == expected && size >= 4 && readWord(data + 2) == first;
}

void CTransfer::_onOack(instant_t now, const uint8_t* data, size_t size) {
    // Until DATA 1 arrives, a download's m_packet is still the ACK 0. An upload needs no answer
    // here, as its deadline repeats DATA 1.
    if (!m_negotiating) {
        // Our ACK 0 was lost: the server repeats its OACK.
        if (!m_config.upload && m_block == 0)
            _send(m_packet, m_peer);
        return;
    }
    std::string problem;
    if (!_acceptOack(data, size, problem)) {
        // The error has to be sent before _fail closes the socket, and _fail is told not to send a
        // second one.
        _send(makeError(error_t::badOption, problem), m_peer);
        _fail(now, problem, false);
        return;
    }
    m_negotiating = false;
    _progress(now);
    if (m_config.upload) {
        _sendNextData(now);
    } else {
        _setAck(0);
        _send(m_packet, m_peer);
        _arm(now);
    }
}

bool CTransfer::_acceptOack(const uint8_t* data, size_t size, std::string& problem) {
    const auto options = parseOack(data, size);
    if (!options) {
        problem = "malformed OACK";
        return false;
    }
    if (!m_askedOptions) {
        problem = "OACK to a request without options";
        return false;
    }
    // The server may leave an asked option out, and without blksize the size stays 512. It may
    // lower blksize but not raise it: if 1428 was asked, 1024 is accepted and 2048 is refused.
    for (const auto& [key, value] : *options) {
        const auto number = parseNumber(value, UINT32_MAX);
        if (sameOption(key, "blksize") && m_config.blksize) {
            if (!number || *number < 8 || *number > *m_config.blksize) {
                problem = "OACK blksize " + value + " is not from 8 to " + std::to_string(*m_config.blksize);
                return false;
            }
            m_blksize = static_cast<uint32_t>(*number);
        } else if (sameOption(key, "tsize") && m_config.tsize) {
            if (!number || *number != m_content.size()) {
                problem = "OACK tsize " + value + " differs from the expected " + std::to_string(m_content.size());
                return false;
            }
        } else if (sameOption(key, "timeout") && m_config.timeoutOption) {
            if (!number || *number != *m_config.timeoutOption) {
                problem =
                    "OACK timeout " + value + " differs from the " + std::to_string(*m_config.timeoutOption) + " asked";
                return false;
            }
        } else {
            problem = "OACK holds the option \"" + key + "\" that was not asked for";
            return false;
        }
    }
    return true;
}

void CTransfer::_onData(instant_t now, const uint8_t* data, size_t size) {
    const uint16_t block = readWord(data + 2);
    // The wire number wraps while m_block goes on counting. After block 65535 the expected wire
    // number is 0, and that block is counted as 65536.
    if (block != static_cast<uint16_t>(m_block + 1)) {
        // A repeated DATA means our ACK was lost: acknowledge it again.
        if (!m_negotiating && m_block > 0 && block == static_cast<uint16_t>(m_block))
            _send(m_packet, m_peer);
        return;
    }
    // A DATA 1 instead of an OACK: the server ignored the options, so the block size is 512.
    m_negotiating = false;
    const size_t length = size - 4;
    // m_block still counts the blocks before this one. With m_block 2 and a block size of 512,
    // block 3 starts at byte 1024.
    const uint64_t offset = m_block * m_blksize;
    const uint64_t number = m_block + 1;
    if (length > m_blksize) {
        _fail(now,
              "block " + std::to_string(number) + " holds " + std::to_string(length) +
                  " bytes, more than the block size " + std::to_string(m_blksize),
              true);
        return;
    }
    // This must come before the comparison, which would otherwise read past the end of the
    // content.
    if (offset + length > m_content.size()) {
        _fail(now,
              "block " + std::to_string(number) + " goes past the expected " + std::to_string(m_content.size()) +
                  " bytes",
              true);
        return;
    }
    const auto* expected = reinterpret_cast<const uint8_t*>(m_content.data()) + offset;
    if (std::memcmp(data + 4, expected, length) != 0) {
        // The bytes are known to differ, so mismatch stops inside the block and gives the position
        // of the first wrong byte.
        const size_t at = static_cast<size_t>(std::mismatch(data + 4, data + size, expected).first - (data + 4));
        _fail(now, "byte " + std::to_string(offset + at) + " differs from the expected file", true);
        return;
    }
    // Only a block shorter than the block size ends a file. A file of 1024 bytes in blocks of 512
    // therefore ends with an empty block 3.
    const bool last = length < m_blksize;
    if (last && offset + length != m_content.size()) {
        _fail(now,
              "ended after " + std::to_string(offset + length) + " bytes of the expected " +
                  std::to_string(m_content.size()),
              true);
        return;
    }
    // State moves only after every check has passed, so a failed block is neither counted nor
    // acknowledged.
    m_block = number;
    m_bytes += length;
    _progress(now);
    _setAck(block);
    _send(m_packet, m_peer);
    if (last)
        _end(now, outcome_t::ok);
    else
        _arm(now);
}

void CTransfer::_onAck(instant_t now, uint16_t block) {
    // A repeated ACK is not answered: resending on it would double every DATA from then on.
    if (block != static_cast<uint16_t>(m_block))
        return;
    // ACK 0 instead of an OACK: the server ignored the options.
    m_negotiating = false;
    _progress(now);
    // This ACK is for the final block, so the whole content has arrived. Until then m_bytes of an
    // upload stays 0.
    if (m_lastBlockSent) {
        m_bytes = m_content.size();
        _end(now, outcome_t::ok);
        return;
    }
    _sendNextData(now);
}

void CTransfer::_sendNextData(instant_t now) {
    // An upload leaves before sending the block past the limit. With vanishAfter 3, blocks 1 to 3
    // are sent and acknowledged, and block 4 never goes out.
    if (_vanishes()) {
        _end(now, outcome_t::vanished);
        return;
    }
    ++m_block;
    // True when the block's end lies past the content, which makes it short or empty. For 1024
    // bytes in blocks of 512, block 2 ends exactly at 1024 and is not the last; block 3 is, with
    // no bytes.
    m_lastBlockSent = (m_block - 1) * m_blksize + m_blksize > m_content.size();
    _sendData();
    _arm(now);
}

void CTransfer::_send(const std::vector<uint8_t>& packet, const sockaddr_in& to) {
    // A lost send is a lost datagram: the deadline sends it again.
    ::sendto(m_fd.get(), packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void CTransfer::_sendData() {
    const uint64_t offset = (m_block - 1) * m_blksize;
    // The offset cannot exceed the content size, because no block follows the last one, so the
    // subtraction does not wrap.
    const size_t length = static_cast<size_t>(std::min<uint64_t>(m_blksize, m_content.size() - offset));
    uint8_t head[4];
    writeWord(head, static_cast<uint16_t>(opcode_t::data));
    writeWord(head + 2, static_cast<uint16_t>(m_block));
    // The header and the content go out as one datagram without copying the content. The cast is
    // needed because iovec has no const pointer, and sending only reads from it.
    iovec parts[2] = {{head, sizeof head}, {const_cast<char*>(m_content.data() + offset), length}};
    msghdr message{};
    message.msg_name = &m_peer;
    message.msg_namelen = sizeof m_peer;
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    ::sendmsg(m_fd.get(), &message, 0);
}

void CTransfer::_setAck(uint16_t block) {
    // In place: the request's room is kept, so a block costs no allocation.
    m_packet.resize(4);
    writeWord(m_packet.data(), static_cast<uint16_t>(opcode_t::ack));
    writeWord(m_packet.data() + 2, block);
}

void CTransfer::_resend() {
    // Upload DATA is rebuilt from m_block rather than kept. In the other cases m_packet holds what
    // to repeat, and it goes to the request port until the server's transfer port is known.
    if (m_config.upload && !m_negotiating)
        _sendData();
    else
        _send(m_packet, m_peerKnown ? m_peer : m_config.server);
}

void CTransfer::_progress(instant_t now) {
    // The longest gap between two steps forward; repeated packets and retransmits do not shorten
    // it.
    m_maxStall = std::max(m_maxStall, now - m_lastProgress);
    m_lastProgress = now;
    m_tries = 0;
}

void CTransfer::_fail(instant_t now, const std::string& reason, bool tellServer) {
    if (tellServer && m_peerKnown)
        _send(makeError(error_t::undefined, reason), m_peer);
    m_reason = reason;
    _end(now, outcome_t::failed);
}

void CTransfer::_end(instant_t now, outcome_t outcome) {
    // The wait before the end counts as a stall too, so a transfer that timed out shows its full
    // silence.
    m_maxStall = std::max(m_maxStall, now - m_lastProgress);
    m_finished = now;
    m_outcome = outcome;
    m_fd.reset();
}

} // namespace bench
