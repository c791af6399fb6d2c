#pragma once

#include "standard/CEndpoint.h"
#include "standard/CFileOffset.h"
#include "standard/CGeneralPtr.h"
#include "standard/CObject.h"
#include "standard/CTimeT.h"
#include "tftp_interfaces/CTFTPError.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace hlx {
class CStringMap;
}

class CIDescriptor;
class CITFTPFDManager;

// The record of one TFTP transfer: client, file, direction and mode, negotiated options, progress,
// deadline data, the open descriptor with its manager, and the outcome. The engine keeps one per
// transfer; the rules, the descriptor manager and the event copies read it. It does not own its
// descriptor or its manager. Its text form is what event subscribers and the console see.
class CState : public hlx::CObject {
public:
    enum TransferState : int32_t {
        need_ack = 0,
        need_data = 2,
        send_ack = 3,
        send_oack = 4,
        send_data = 5,
        // An ended transfer that failed or was aborted; shows as "unknown".
        failed = 6,
        complete = 7,
        unknown = 8,
    };

    // Deadlines and durations run on the monotonic clock.
    using time_point = std::chrono::steady_clock::time_point;

    CState();
    CState(uint32_t id, TransferState state, const hlx::CEndpoint& peer, uint32_t timeout, uint32_t blksize);
    // Neither the descriptor nor the manager is copied: they stay with the original.
    CState(const CState& other);
    // Takes every field but the descriptor, which becomes null (not closed), and the manager, which stays.
    CState& operator=(const CState& other);
    ~CState() override;

    // Back to a fresh record with the current time; the manager stays.
    void reset();

    // Sets the fields named in the key=value lines; missing keys take their defaults, others are
    // ignored. A number key that is not a number throws and changes nothing.
    bool fromString(const std::string& text) override;
    std::string string() const override;
    // Writes the keys into the map, replacing their values there and keeping the map's other keys.
    void toStringMap(hlx::CStringMap& map) const;

    static const std::string& stateName(TransferState state);
    // Exact comparison; any other text gives unknown.
    static TransferState stateFromName(const std::string& name);
    const std::string& stateName() const { return stateName(m_state); }

    TransferState state() const { return m_state; }
    void setState(TransferState state) { m_state = state; }
    uint32_t id() const { return m_id; }
    void setId(uint32_t id) { m_id = id; }
    uint32_t retransmits() const { return m_retransmits; }
    void setRetransmits(uint32_t retransmits) { m_retransmits = retransmits; }
    uint16_t block() const { return m_block; }
    void setBlock(uint16_t block) { m_block = block; }
    // The block after the current one; 65535 is followed by 0.
    uint16_t nextBlock() const { return static_cast<uint16_t>(m_block + 1); }
    const hlx::CFileOffset& offset() const { return m_offset; }
    void setOffset(const hlx::CFileOffset& offset) { m_offset = offset; }
    uint32_t blksize() const { return m_blksize; }
    void setBlksize(uint32_t blksize) { m_blksize = blksize; }
    uint64_t tsize() const { return m_tsize; }
    void setTsize(uint64_t tsize) { m_tsize = tsize; }
    // Microseconds.
    uint32_t timeout() const { return m_timeout; }
    void setTimeout(uint32_t timeout) { m_timeout = timeout; }
    uint32_t timeoutSeconds() const { return m_timeout / 1000000; }
    // Stops at the largest count of whole seconds that fits.
    void setTimeoutSeconds(uint32_t seconds);
    time_point lastSent() const { return m_lastSent; }
    void setLastSent(time_point lastSent) { m_lastSent = lastSent; }
    const hlx::CTimeT& startTime() const { return m_startTime; }
    void setStartTime(const hlx::CTimeT& startTime) { m_startTime = startTime; }
    time_point created() const { return m_created; }
    void setCreated(time_point created) { m_created = created; }
    bool eof() const { return m_eof; }
    void setEof(bool eof) { m_eof = eof; }
    bool binary() const { return m_binary; }
    void setBinary(bool binary) { m_binary = binary; }
    bool transmit() const { return m_transmit; }
    void setTransmit(bool transmit) { m_transmit = transmit; }
    bool receive() const { return !m_transmit; }
    void setReceive(bool receive) { m_transmit = !receive; }
    bool blksizeAccepted() const { return m_blksizeAccepted; }
    void setBlksizeAccepted(bool accepted) { m_blksizeAccepted = accepted; }
    bool timeoutAccepted() const { return m_timeoutAccepted; }
    void setTimeoutAccepted(bool accepted) { m_timeoutAccepted = accepted; }
    bool tsizeAccepted() const { return m_tsizeAccepted; }
    void setTsizeAccepted(bool accepted) { m_tsizeAccepted = accepted; }
    CTFTPError error() const { return m_error; }
    void setError(CTFTPError error) { m_error = error; }
    const std::string& status() const { return m_status; }
    void setStatus(const std::string& status) { m_status = status; }
    const hlx::CEndpoint& peer() const { return m_peer; }
    void setPeer(const hlx::CEndpoint& peer) { m_peer = peer; }
    const hlx::CEndpoint& local() const { return m_local; }
    void setLocal(const hlx::CEndpoint& local) { m_local = local; }
    bool overwrite() const { return m_overwrite; }
    void setOverwrite(bool overwrite) { m_overwrite = overwrite; }
    // The full path as the descriptor manager sees it.
    const std::string& file() const { return m_file; }
    void setFile(const std::string& file) { m_file = file; }
    // The virtual root of the transfer, with the separator that the engine put between it and the name:
    // `file` is this root followed by the requested name. The local manager opens nothing outside it.
    // Empty when the manager uses no virtual root. Not part of the text form.
    const std::string& root() const { return m_root; }
    void setRoot(const std::string& root) { m_root = root; }
    // The name as requested, after any rewriting by the rules.
    const std::string& reqFile() const { return m_reqFile; }
    void setReqFile(const std::string& reqFile) { m_reqFile = reqFile; }
    CIDescriptor* descriptor() const { return m_descriptor; }
    void setDescriptor(CIDescriptor* descriptor) { m_descriptor = descriptor; }
    CITFTPFDManager* manager() const { return m_manager; }
    void setManager(CITFTPFDManager* manager) { m_manager = manager; }
    // The scheme of the requested name that picked the manager; empty for plain names.
    const std::string& protocol() const { return m_protocol; }
    void setProtocol(const std::string& protocol) { m_protocol = protocol; }

private:
    void _copyFields(const CState& other);

    TransferState m_state = complete;
    uint32_t m_id = 0;
    uint32_t m_retransmits = 0;
    uint16_t m_block = 0;
    hlx::CFileOffset m_offset;
    uint32_t m_blksize = 0;
    uint64_t m_tsize = 0;
    uint32_t m_timeout = 0;
    time_point m_lastSent{};
    hlx::CTimeT m_startTime;
    time_point m_created{};
    bool m_eof = false;
    bool m_binary = true;
    bool m_transmit = true;
    bool m_blksizeAccepted = false;
    bool m_timeoutAccepted = false;
    bool m_tsizeAccepted = false;
    CTFTPError m_error;
    std::string m_status;
    hlx::CEndpoint m_peer;
    hlx::CEndpoint m_local;
    bool m_overwrite = false;
    std::string m_file;
    std::string m_root;
    std::string m_reqFile;
    CIDescriptor* m_descriptor = nullptr;
    CITFTPFDManager* m_manager = nullptr;
    std::string m_protocol;
};

// How the engine, the rules and the descriptor managers share a transfer's record, on the engine thread.
using CStatePtr = hlx::CGeneralPtr<CState, hlx::CSTOwnerPolicy, hlx::CNoMethodLockPolicy>;
