#pragma once

#include "tftp_interfaces/CState.h"
#include "tftp_server/CPeerAddress.h"
#include "tftp_server/CSourceAddress.h"
#include "tftp_server/CTFTPRequest.h"

#include <chrono>
#include <cstdint>
#include <sys/socket.h>

// The engine's clock: monotonic microseconds, 64 bits wide.
class CEngineClock {
public:
    static int64_t now() { return micros(std::chrono::steady_clock::now()); }
    static int64_t micros(CState::time_point at) {
        return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
    }
    static CState::time_point at(int64_t micros) {
        return CState::time_point(
            std::chrono::duration_cast<CState::time_point::duration>(std::chrono::microseconds(micros)));
    }
};

// The engine's own record of one admitted transfer around its shared state: where its packets go,
// what the client asked for, and where it stands in the deadline queue.
struct CTransfer {
    CStatePtr state;
    CPeerAddress peer;
    // The peer in the transfer socket's family, ready for every send.
    sockaddr_storage to{};
    socklen_t toLength = 0;
    // The address the request was sent to: every packet of the transfer leaves from it, and a datagram of
    // the client sent to another address of ours is none of the transfer's.
    CSourceAddress source;
    // The request that started the transfer, to tell a repeated request from a new one.
    CTFTPRequest request;
    // When the engine must look at the transfer next, in monotonic microseconds.
    int64_t due = 0;
    // The time the deadline queue files the transfer under: due, or earlier for a transfer whose due time
    // was put off while it waited (the queue moves it once it comes first).
    int64_t queuedAt = 0;
    // Counts the packets handed to the sender for this transfer, so that the outcome of a send that went
    // out in a batch is only applied while no later packet has replaced it.
    uint32_t sends = 0;
    // A send that failed for want of buffer space is tried again at this time (0: none).
    int64_t retryAt = 0;
    // When the last packet went out to the client; unlike the state's lastSent, a passed deadline that sent
    // nothing leaves it.
    int64_t sentAt = 0;
    // The text of the error packet where it differs from the state's status: a file error that the log
    // shows with the server's paths.
    std::string errorForClient;
    // The client has answered with its first acknowledgement or data block.
    bool answered = false;
    // Entered in the transfer table (running); false once it completed or was replaced.
    bool running = false;

    // When the unanswered packet's time-out passes.
    int64_t deadline() const { return CEngineClock::micros(state->lastSent()) + state->timeout(); }
};
