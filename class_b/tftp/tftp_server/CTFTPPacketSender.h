#pragma once

#include "tftp_server/CDatagramSendBatch.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <sys/socket.h>

namespace hlx {
class CEndpoint;
class CSockDgram;
} // namespace hlx

class CITFTPController;
class CLog;
class CSourceAddress;
class CTFTPPacket;
struct CTransfer;

// Builds the engine's packets and sends them: acknowledgements, data blocks and option
// acknowledgements of a transfer through the transfer socket, error packets through the socket a reply
// must leave from. Nothing here allocates on the data path.
//
// Between beginBatch() and endBatch() the transfer socket's packets are collected, each built straight
// into a buffer of its own, and go out together at flush(): one system call for many clients. A
// collected packet counts as sent; flush() reports the ones that did not go, for the engine to take the
// step back.
class CTFTPPacketSender {
public:
    enum result_t {
        sent,
        // The socket had no room for it now; nothing reached the client.
        transient,
        failed,
    };
    enum kind_t { ackPacket, dataPacket, oackPacket, errorPacket };

    // A collected packet that did not reach the system.
    struct CUnsent {
        CTransfer* transfer;
        // The transfer's send number of the packet (CTransfer::sends).
        uint32_t send;
        kind_t kind;
        result_t result;
        int error;
    };
    using unsent_handler_t = std::function<void(const CUnsent&)>;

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
    // Through the given socket from the given source, without waiting; the result is not reported.
    void sendError(const hlx::CSockDgram& socket, const hlx::CEndpoint& to, const CSourceAddress& from, uint32_t code,
                   std::string_view text);

    // Collects from now on. Without the memory for a batch the packets go out one by one as before.
    void beginBatch();
    // Sends what was collected; the handler hears of each packet that did not go out. Collecting goes on.
    void flush(const unsent_handler_t& unsent);
    // Flushes and sends at once from now on.
    void endBatch(const unsent_handler_t& unsent);
    bool batching() const { return m_batching; }
    // No room for another packet in the batch: the next one would go out on its own.
    bool batchFull() const { return m_batching && m_batch.full(); }

    // The errno value of the last failed send.
    int lastError() const { return m_lastError; }
    // Data packets handed to the system since the engine started.
    uint64_t dataPacketsSent() const { return m_dataPacketsSent; }

private:
    // The buffer the next transfer packet is built in: a batch buffer while collecting, else the
    // engine's packet buffer.
    char* _outgoing(uint32_t& size);
    result_t _send(CTransfer& transfer, const char* bytes, uint32_t length, kind_t kind);
    void _logPacket(const char* bytes, uint32_t length);

    struct CCollected {
        CTransfer* transfer;
        uint32_t send;
        kind_t kind;
    };

    CITFTPController* m_controller;
    CLog* m_log;
    CTFTPPacket* m_packet;
    int m_handle = -1;
    int m_lastError = 0;
    uint64_t m_dataPacketsSent = 0;
    bool m_batching = false;
    CDatagramSendBatch m_batch;
    CCollected m_collected[CDatagramSendBatch::kCapacity]{};
};
