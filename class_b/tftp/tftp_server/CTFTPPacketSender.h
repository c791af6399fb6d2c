#pragma once

#include <cstdint>
#include <string_view>
#include <sys/socket.h>

namespace hlx {
class CEndpoint;
class CSockDgram;
} // namespace hlx

class CITFTPController;
class CLog;
class CTFTPPacket;
struct CTransfer;

// Builds the engine's packets in its one packet buffer and sends them: acknowledgements, data blocks
// and option acknowledgements of a transfer through the transfer socket, error packets through the
// socket a reply must leave from. Nothing here allocates on the data path.
class CTFTPPacketSender {
public:
    enum result_t {
        sent,
        // The socket had no room for it now; nothing reached the client.
        transient,
        failed,
    };

    CTFTPPacketSender(CITFTPController* controller, CTFTPPacket* packet);
    CTFTPPacketSender(const CTFTPPacketSender&) = delete;
    CTFTPPacketSender& operator=(const CTFTPPacketSender&) = delete;
    ~CTFTPPacketSender();

    // The transfer socket, once it is open.
    void setTransferSocket(int handle) { m_handle = handle; }

    result_t sendAck(CTransfer& transfer);
    // Reads the block through the transfer's manager (which may throw) and sends it; a short block sets
    // the state's eof.
    result_t sendData(CTransfer& transfer);
    result_t sendOAck(CTransfer& transfer);
    // Through the transfer socket to the transfer's client.
    result_t sendError(CTransfer& transfer, uint32_t code, std::string_view text);
    // Through the given socket, without waiting; the result is not reported.
    void sendError(const hlx::CSockDgram& socket, const hlx::CEndpoint& to, uint32_t code, std::string_view text);

    // The errno value of the last failed send.
    int lastError() const { return m_lastError; }
    // Data packets handed to the system since the engine started.
    uint64_t dataPacketsSent() const { return m_dataPacketsSent; }

private:
    result_t _send(const CTransfer& transfer, uint32_t length);
    void _logPacket(const char* bytes, uint32_t length);

    CITFTPController* m_controller;
    CLog* m_log;
    CTFTPPacket* m_packet;
    int m_handle = -1;
    int m_lastError = 0;
    uint64_t m_dataPacketsSent = 0;
};
