/*
 * Keeps a transfer's record and converts it to and from key=value text. The default and the
 * five-argument constructor start from reset, while copying and assignment share _copyFields,
 * which leaves out the descriptor and the manager. string() prints the map that toStringMap fills,
 * and fromString reads the same keys back except "fd". A new field therefore needs a line in reset
 * and in _copyFields, and one in both text directions if it is to show there.
 */
#include "tftp_interfaces/CState.h"

#include "standard/CStringMap.h"

#include <cstdint>

namespace {
// Indexed by the TransferState value, so the order must follow the enum. Value 1 has no enumerator
// and 6 is `failed`; both places read "unknown", as does 8.
const std::string kNames[] = {"need_ack",  "unknown", "need_data", "send_ack", "send_oack",
                              "send_data", "unknown", "complete",  "unknown"};
constexpr uint32_t kMicroPerSecond = 1000000;
} // namespace

CState::CState() {
    reset();
}

CState::CState(uint32_t id, TransferState state, const hlx::CEndpoint& peer, uint32_t timeout, uint32_t blksize) {
    // Supplies everything the arguments do not cover, such as the start time and binary mode; the
    // assignments must come after it.
    reset();
    m_id = id;
    m_state = state;
    m_peer = peer;
    m_timeout = timeout;
    m_blksize = blksize;
}

CState::CState(const CState& other) : hlx::CObject(other) {
    // The descriptor and manager keep their null member defaults here.
    _copyFields(other);
}

CState& CState::operator=(const CState& other) {
    _copyFields(other);
    m_descriptor = nullptr;
    return *this;
}

CState::~CState() = default;

void CState::_copyFields(const CState& other) {
    m_state = other.m_state;
    m_id = other.m_id;
    m_retransmits = other.m_retransmits;
    m_block = other.m_block;
    m_offset = other.m_offset;
    m_blksize = other.m_blksize;
    m_tsize = other.m_tsize;
    m_timeout = other.m_timeout;
    m_lastSent = other.m_lastSent;
    m_startTime = other.m_startTime;
    m_created = other.m_created;
    m_eof = other.m_eof;
    m_binary = other.m_binary;
    m_transmit = other.m_transmit;
    m_blksizeAccepted = other.m_blksizeAccepted;
    m_timeoutAccepted = other.m_timeoutAccepted;
    m_tsizeAccepted = other.m_tsizeAccepted;
    m_error = other.m_error;
    m_status = other.m_status;
    m_peer = other.m_peer;
    m_local = other.m_local;
    m_overwrite = other.m_overwrite;
    m_file = other.m_file;
    m_root = other.m_root;
    m_reqFile = other.m_reqFile;
    m_protocol = other.m_protocol;
}

void CState::reset() {
    // Only forgotten, not closed: an open descriptor has to be closed through its manager before
    // the reset.
    m_descriptor = nullptr;
    m_error = CTFTPError::noError;
    m_peer.clear();
    m_local.clear();
    m_state = complete;
    m_block = 0;
    m_eof = false;
    m_binary = true;
    m_transmit = true;
    m_overwrite = false;
    m_blksize = 0;
    m_tsize = 0;
    m_timeout = 0;
    m_retransmits = 0;
    m_offset = 0;
    m_id = 0;
    m_file.clear();
    m_root.clear();
    m_reqFile.clear();
    m_protocol.clear();
    m_status.clear();
    m_lastSent = time_point{};
    m_startTime.setNow();
    m_created = std::chrono::steady_clock::now();
    m_blksizeAccepted = false;
    m_timeoutAccepted = false;
    m_tsizeAccepted = false;
}

void CState::setTimeoutSeconds(uint32_t seconds) {
    // 4294967295 / 1000000 gives 4294, so 5000 seconds are stored as 4294000000 microseconds
    // instead of wrapping around.
    const uint32_t most = UINT32_MAX / kMicroPerSecond;
    m_timeout = (seconds < most ? seconds : most) * kMicroPerSecond;
}

const std::string& CState::stateName(TransferState state) {
    // A negative value turns into a large unsigned one, so the single comparison below covers both
    // ends of the table.
    const auto index = static_cast<uint32_t>(state);
    return index < std::size(kNames) ? kNames[index] : kNames[unknown];
}

CState::TransferState CState::stateFromName(const std::string& name) {
    // `failed` is not searched for, as its text is "unknown"; a failed record written out and read
    // back becomes `unknown`.
    for (TransferState state : {need_ack, need_data, send_ack, send_oack, send_data, complete}) {
        if (kNames[state] == name)
            return state;
    }
    return unknown;
}

void CState::toStringMap(hlx::CStringMap& map) const {
    // Only tells descriptors apart for people; it reaches nothing.
    const auto fd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_descriptor));
    map.set("id", m_id);
    map.set("fd", fd);
    map.set("block", m_block);
    map.set("tsize", m_tsize);
    map.set("offset", m_offset.string());
    map.set("blksize", m_blksize);
    // In microseconds, and fromString reads it as such: 5 seconds appear as 5000000.
    map.set("timeout", m_timeout);
    map.set("port", m_peer.port());
    map.set("eof", m_eof);
    map.set("overwrite", m_overwrite);
    // A time outside the valid range is written as empty text rather than converted to a date.
    map.set("start_time", m_startTime >= 0 && m_startTime <= hlx::CTimeT::kLastValid ? m_startTime.dateUTC() : "");
    map.set("ip", m_peer.ip_address().string());
    map.set("file", m_file);
    map.set("req_file", m_reqFile);
    map.set("protocol", m_protocol);
    map.set("state", stateName());
    map.set("operation", m_transmit ? "transmit" : "receive");
    map.set("mode", m_binary ? "binary" : "ascii");
    map.set("status", m_status);
}

std::string CState::string() const {
    hlx::CStringMap map;
    toStringMap(map);
    return map.string();
}

// Fields without a key, such as the descriptor, root, local endpoint, error and accepted flags,
// keep their former values.
bool CState::fromString(const std::string& text) {
    const hlx::CStringMap map(text, "\n");
    // The numbers first: one that does not convert throws before any field changed.
    const uint32_t id = map.getULong("id", 0);
    const uint64_t tsize = map.getUInt64("tsize", 0);
    const uint32_t blksize = map.getULong("blksize", 0);
    const uint32_t timeout = map.getULong("timeout", 0);
    const uint16_t block = map.getUShort("block", 0);
    const uint16_t port = map.getUShort("port", 0);

    m_id = id;
    m_tsize = tsize;
    m_blksize = blksize;
    m_timeout = timeout;
    m_block = block;
    m_offset.set(map.get("offset", "0").c_str());
    // A missing key means true here, whereas reset sets false.
    m_eof = map.getBool("eof", true);
    m_overwrite = map.getBool("overwrite", false);
    m_startTime = 0;
    m_startTime.set(map.get("start_time", ""));
    const std::string ip = map.get("ip", "");
    if (hlx::CIPAddress::isAddress(ip))
        m_peer.ip_address(hlx::CIPAddress(ip));
    else
        m_peer.clear();
    // Set after the address, since clearing the peer comes first; the port is thus kept even when
    // "ip" holds no address.
    m_peer.port(port);
    m_file = map.get("file", "");
    m_reqFile = map.get("req_file", "");
    m_protocol = map.get("protocol", "");
    m_status = map.get("status", "");
    m_state = stateFromName(map.get("state", "unknown"));
    // Any text other than "transmit" means receive, and below any mode other than "binary" means
    // ascii; only a missing key gives the default.
    m_transmit = map.get("operation", "transmit") == "transmit";
    m_binary = map.get("mode", "binary") == "binary";
    return true;
}
