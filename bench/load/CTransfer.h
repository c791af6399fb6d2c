#pragma once

#include "CLoadConfig.h"
#include "common/net.h"
#include "common/tftp_wire.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// One download or upload over a socket of its own, driven by its packets and its deadline. Every DATA of a
// download is compared with the expected bytes as it arrives.
class CTransfer {
public:
    enum class outcome_t { running, ok, failed, vanished };

    CTransfer(const CLoadConfig& config, std::string_view content, uint64_t index);

    // Opens the socket and sends the request; without a socket the transfer fails at once.
    void start(instant_t now);
    // Reads one datagram from the socket into the buffer (at least maxDatagram + 1 bytes) and answers it.
    void onReadable(instant_t now, uint8_t* buffer, size_t capacity);
    void onDeadline(instant_t now);

    int fd() const { return m_fd.get(); }
    uint64_t index() const { return m_index; }
    instant_t deadline() const { return m_deadline; }
    outcome_t outcome() const { return m_outcome; }
    const std::string& reason() const { return m_reason; }
    monotonic_clock::duration elapsed() const { return m_finished - m_started; }
    monotonic_clock::duration maxStall() const { return m_maxStall; }
    uint32_t retransmits() const { return m_retransmits; }
    uint64_t bytes() const { return m_bytes; }

private:
    void _onPacket(instant_t now, const sockaddr_in& from, const uint8_t* data, size_t size);
    bool _opensTheTransfer(opcode_t opcode, const uint8_t* data, size_t size) const;
    void _onOack(instant_t now, const uint8_t* data, size_t size);
    void _onData(instant_t now, const uint8_t* data, size_t size);
    void _onAck(instant_t now, uint16_t block);
    bool _acceptOack(const uint8_t* data, size_t size, std::string& problem);
    void _sendNextData(instant_t now);

    void _send(const std::vector<uint8_t>& packet, const sockaddr_in& to);
    void _sendData();
    void _setAck(uint16_t block);
    void _resend();
    void _progress(instant_t now);
    void _arm(instant_t now) { m_deadline = now + m_config.retry; }
    void _fail(instant_t now, const std::string& reason, bool tellServer);
    void _end(instant_t now, outcome_t outcome);
    bool _vanishes() const { return m_config.vanishAfter && m_block >= *m_config.vanishAfter; }

    const CLoadConfig& m_config;
    const std::string_view m_content;
    const uint64_t m_index;
    CFd m_fd;
    sockaddr_in m_peer{};
    bool m_peerKnown = false;
    bool m_askedOptions = false;
    // The request is out and no answer has settled the options yet.
    bool m_negotiating = true;
    uint32_t m_blksize = 512;
    // A download's last block received, an upload's last block sent; counted past the 16-bit wire number.
    uint64_t m_block = 0;
    bool m_lastBlockSent = false;
    // The request or the last ACK, sent again when the deadline passes.
    std::vector<uint8_t> m_packet;

    outcome_t m_outcome = outcome_t::running;
    std::string m_reason;
    instant_t m_started{};
    instant_t m_finished{};
    instant_t m_lastProgress{};
    instant_t m_deadline{};
    monotonic_clock::duration m_maxStall{};
    uint32_t m_tries = 0;
    uint32_t m_retransmits = 0;
    uint64_t m_bytes = 0;
};

} // namespace bench
