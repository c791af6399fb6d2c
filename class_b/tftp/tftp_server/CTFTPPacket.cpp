/*
 * Builds and reads TFTP datagrams in place in one flat buffer. Writers are bounded by m_size, the
 * whole buffer, and text readers by m_extent, the part known to end in zeros. A received request
 * goes from setReceived through parseRequest to _readOptions, which finds each option with
 * findOption and turns its text into a number with optionValue. The builders append
 * zero-terminated texts with _put and return the length to send. Nothing is locked, so one packet
 * serves one user at a time, and views into it last only until the buffer is changed.
 */
#include "tftp_server/CTFTPPacket.h"

#include "standard/CFileOffset.h"
#include "tftp_server/CTFTPRequest.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

namespace {
// These names must stay lower-case: findOption compares bytes exactly, and parseRequest
// lower-cases the option area before searching it.
constexpr char kBlksize[] = "blksize";
constexpr char kTimeout[] = "timeout";
constexpr char kTsize[] = "tsize";
constexpr int kEmptyTextBudget = 5;

// Clamps instead of wrapping: -1 gives 0, and 4294967296 gives 4294967295 rather than 0.
uint32_t toU32(int64_t value) {
    return value < 0 ? 0 : value > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(value);
}

// The value text after the option's own zero, read as leading blanks, a sign and digits (0 without
// digits), stopping at the 64-bit limits. The area's last byte is a zero, so the reading stays inside.
int64_t optionValue(const char* option, const char* end) {
    // The step is the length of the text found, not of the name searched for, because findOption
    // matches a prefix. For blksize followed by 1428 the value starts 8 bytes on. If the name is
    // the last text of the area, value reaches end and the result is 0.
    const char* value = option + strnlen(option, static_cast<size_t>(end - option)) + 1;
    if (value >= end)
        return 0;
    hlx::CFileOffset number;
    number.set(value);
    return number.value();
}
} // namespace

// A refused capacity leaves the members at their defaults, so callers learn of it through valid().
CTFTPPacket::CTFTPPacket(uint32_t capacity) {
    allocate(capacity);
}

// A null buffer forces the size to 0 whatever was passed. A later allocate() or release() lets go
// of the outside buffer without freeing it.
CTFTPPacket::CTFTPPacket(char* buffer, uint32_t size)
    : m_data(buffer), m_size(buffer != nullptr ? size : 0), m_extent(m_size), m_owned(false) {}

CTFTPPacket::~CTFTPPacket() {
    _freeBuffer();
}

// Leaves the size and extent stale; both allocate() and release() set them right after the call.
void CTFTPPacket::_freeBuffer() {
    if (m_owned)
        delete[] m_data;
    m_data = nullptr;
}

bool CTFTPPacket::allocate(uint32_t capacity) {
    // The signed reading also refuses capacities above 2147483647, so adding the header below
    // cannot wrap around.
    if (static_cast<int32_t>(capacity) < kMinCapacity)
        return false;
    const uint32_t size = capacity + kHeaderSize;
    char* data = new (std::nothrow) char[size]();
    if (data == nullptr)
        return false;
    // The old buffer goes only after the new one exists, which is what keeps it on failure.
    // Pointers and views taken from it are invalid from here on.
    _freeBuffer();
    m_data = data;
    m_size = size;
    m_extent = size;
    m_owned = true;
    return true;
}

void CTFTPPacket::release() {
    _freeBuffer();
    m_size = 0;
    m_extent = 0;
    m_owned = true;
}

void CTFTPPacket::clear() {
    if (m_data == nullptr)
        return;
    std::memset(m_data, 0, m_size);
    m_extent = m_size;
}

void CTFTPPacket::setReceived(uint32_t length) {
    if (m_data != nullptr)
        _endAt(std::min(length, m_size));
}

// The length must not exceed m_size, or the subtraction wraps. With 516 bytes and a datagram of
// 20, bytes 20 to 35 are zeroed and reading stops at 36; with 510, only the last 6 are zeroed and
// reading stops at 516.
void CTFTPPacket::_endAt(uint32_t length) {
    const uint32_t end = m_size - length > kZeroAfter ? length + kZeroAfter : m_size;
    std::memset(m_data + length, 0, end - length);
    m_extent = end;
}

uint16_t CTFTPPacket::_get16(uint32_t at) const {
    // Read as unsigned, since a plain char of 0x80 or more may be negative and would spoil the
    // high bits. Bytes 1 and 2 give 258, high byte first as on the wire.
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_data + at);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

void CTFTPPacket::_set16(uint32_t at, uint16_t value) {
    m_data[at] = static_cast<char>(value >> 8);
    m_data[at + 1] = static_cast<char>(value & 0xff);
}

CTFTPOpcode CTFTPPacket::opcode() const {
    if (m_data == nullptr || m_size < 2)
        return 0;
    const uint16_t opcode = _get16(0);
    return opcode > CTFTPOpcode::oack ? 0 : opcode;
}

void CTFTPPacket::setOpcode(uint16_t opcode) {
    if (m_data != nullptr && m_size >= 2)
        _set16(0, opcode);
}

uint16_t CTFTPPacket::block() const {
    // The test is on the buffer, not on the datagram: after a datagram of 2 bytes the zeros from
    // setReceived are read and the block is 0.
    return m_data != nullptr && m_size >= kHeaderSize ? _get16(2) : 0;
}

void CTFTPPacket::setBlock(uint16_t block) {
    if (m_data != nullptr && m_size >= kHeaderSize)
        _set16(2, block);
}

CTFTPError CTFTPPacket::errorCode() const {
    return m_data != nullptr && m_size >= kHeaderSize ? _get16(2) : 0;
}

void CTFTPPacket::setErrorCode(uint16_t code) {
    // An error code lies in the same two bytes as a block number.
    setBlock(code);
}

std::string_view CTFTPPacket::_text(uint32_t at) const {
    if (m_data == nullptr || at >= m_extent)
        return {};
    return {m_data + at, strnlen(m_data + at, m_extent - at)};
}

void CTFTPPacket::_setText(uint32_t at, std::string_view text) {
    if (m_data == nullptr || at >= m_size)
        return;
    const size_t length = std::min<size_t>(text.size(), m_size - at - 1);
    std::memcpy(m_data + at, text.data(), length);
    m_data[at + length] = 0;
    // The extent may only grow here, so that a text written past it can be read back.
    m_extent = std::max(m_extent, static_cast<uint32_t>(at + length + 1));
}

bool CTFTPPacket::_put(uint32_t& at, std::string_view text) {
    // Testing the offset first keeps the subtraction from wrapping. With 10 bytes left, a text of
    // 9 fits with its zero and one of 10 does not; on failure neither buffer nor offset changes.
    if (at > m_size || text.size() + 1 > m_size - at)
        return false;
    std::memcpy(m_data + at, text.data(), text.size());
    m_data[at + text.size()] = 0;
    at += static_cast<uint32_t>(text.size() + 1);
    return true;
}

bool CTFTPPacket::_putNumber(uint32_t& at, uint64_t value) {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and its
    // error code needs no check.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    return _put(at, std::string_view(digits, static_cast<size_t>(written.ptr - digits)));
}

uint32_t CTFTPPacket::makeAck(uint16_t block) {
    if (m_data == nullptr || m_size < kHeaderSize)
        return 0;
    _set16(0, CTFTPOpcode::ack);
    _set16(2, block);
    return kHeaderSize;
}

uint32_t CTFTPPacket::buildError(uint32_t code, std::string_view message) {
    if (m_data == nullptr || m_size < kHeaderSize)
        return 0;
    // The zeros from this fill end the message copied below. The message must therefore not be a
    // view into this same buffer, such as errorText(), as it would be wiped first.
    clear();
    _set16(0, CTFTPOpcode::error);
    _set16(2, static_cast<uint16_t>(code));
    if (message.empty() || m_size <= kHeaderSize)
        return kHeaderSize;
    const size_t length = std::min<size_t>(message.size(), m_size - kHeaderSize - 1);
    std::memcpy(m_data + kHeaderSize, message.data(), length);
    return static_cast<uint32_t>(length) + kHeaderSize + 1;
}

uint32_t CTFTPPacket::buildOack(const CTFTPRequest& request) {
    if (m_data == nullptr || m_size < 2)
        return 0;
    clear();
    _set16(0, CTFTPOpcode::oack);
    uint32_t at = 2;
    // With only a block size of 1428 the offset goes from 2 to 10 after the name and to 15 after
    // the digits. An option that does not fit makes the whole result 0, though the buffer is
    // already partly written.
    if (request.hasBlksize() && !(_put(at, kBlksize) && _putNumber(at, request.blksize())))
        return 0;
    if (request.hasTsize() && !(_put(at, kTsize) && _putNumber(at, request.tsize())))
        return 0;
    if (request.hasTimeout() && !(_put(at, kTimeout) && _putNumber(at, request.timeoutSeconds())))
        return 0;
    return at;
}

uint32_t CTFTPPacket::buildRequest(const CTFTPRequest& request) {
    const uint32_t opcode = request.opcode().code();
    if (m_data == nullptr || m_size < 3 || (opcode != CTFTPOpcode::rrq && opcode != CTFTPOpcode::wrq))
        return 0;
    _set16(0, static_cast<uint16_t>(opcode));
    uint32_t at = 2;
    if (!_put(at, request.fileName()) || !_put(at, request.binary() ? "octet" : "netascii"))
        return 0;
    if (request.hasBlksize() && !(_put(at, kBlksize) && _putNumber(at, request.blksize())))
        return 0;
    if (request.hasTimeout() && !(_put(at, kTimeout) && _putNumber(at, request.timeoutSeconds())))
        return 0;
    if (request.hasTsize() && !(_put(at, kTsize) && _putNumber(at, request.tsize())))
        return 0;
    // This builder does not clear the buffer first, so old bytes after the request are zeroed here
    // and parseRequest can read it back.
    _endAt(at);
    return at;
}

bool CTFTPPacket::parseRequest(CTFTPRequest& request) {
    if (m_data == nullptr || m_size < 3)
        return false;
    const CTFTPOpcode kind = opcode();
    if (kind != CTFTPOpcode::rrq && kind != CTFTPOpcode::wrq)
        return false;
    char* const end = m_data + m_extent;
    // Guarantees that each text search below finds a zero inside the area. A datagram that fills
    // the whole buffer loses its last byte to this.
    end[-1] = 0;

    // A reused record would otherwise keep the options of an earlier request.
    request.setHasBlksize(false);
    request.setHasTimeout(false);
    request.setHasTsize(false);
    request.setOpcode(kind);
    const std::string_view name = fileName();
    request.setFileName(name);
    request.setBinary(true);

    // The last byte is a zero, so the mode starts at most at the end.
    char* const mode = m_data + 2 + name.size() + 1;
    // A request without a mode is still accepted, as binary and without options.
    if (mode >= end)
        return true;
    // Starts at the mode, so the file name keeps its case, and covers the options as well as the
    // mode.
    for (char* at = mode; at < end - 1; ++at) {
        if (*at >= 'A' && *at <= 'Z')
            *at = static_cast<char>(*at - 'A' + 'a');
    }
    // Only the first letter decides: any mode that does not begin with n is taken as binary.
    if (*mode == 'n')
        request.setBinary(false);
    const char* options = mode + strnlen(mode, static_cast<size_t>(end - mode)) + 1;
    if (options < end)
        _readOptions(options, end, request);
    return true;
}

bool CTFTPPacket::parseOack(CTFTPRequest& request) {
    if (m_data == nullptr || m_size < 3 || opcode() != CTFTPOpcode::oack)
        return false;
    char* const end = m_data + m_extent;
    end[-1] = 0;
    request.setHasBlksize(false);
    request.setHasTimeout(false);
    request.setHasTsize(false);
    // An acknowledgement has no name or mode, so its options begin right after the opcode.
    _readOptions(m_data + 2, end, request);
    return true;
}

void CTFTPPacket::_readOptions(const char* start, const char* end, CTFTPRequest& request) const {
    const auto length = static_cast<int32_t>(std::min<ptrdiff_t>(end - start, INT32_MAX));
    // Each option is searched from the start of the area, so their order in the datagram does not
    // matter, and the first match counts.
    if (const char* option = findOption(start, length, kTimeout))
        request.setTimeoutSeconds(toU32(optionValue(option, end)));
    if (const char* option = findOption(start, length, kBlksize))
        request.setBlksize(toU32(optionValue(option, end)));
    if (const char* option = findOption(start, length, kTsize)) {
        const int64_t tsize = optionValue(option, end);
        request.setTsize(tsize < 0 ? 0 : static_cast<uint64_t>(tsize));
    }
}

const char* CTFTPPacket::findOption(const char* start, int32_t length, const char* name) {
    if (start == nullptr || name == nullptr || length <= 0)
        return nullptr;
    const size_t n = std::strlen(name);
    const auto size = static_cast<size_t>(length);
    const size_t last = size - 1;
    int budget = kEmptyTextBudget;
    size_t at = 0;
    // The bound keeps the comparison inside the area and leaves at least one byte after the name.
    // Searching blksize in the texts tsize, 0, blksize visits offsets 0, 6 and 8.
    while (at + n <= last) {
        if (budget == 0)
            return nullptr;
        if (start[at] == 0) {
            // The budget covers the whole walk and is not refilled by a text in between; the zero
            // that ends a text is skipped with it and costs nothing.
            --budget;
            ++at;
        } else if (std::memcmp(start + at, name, n) == 0) {
            return start + at;
        } else {
            at += strnlen(start + at, size - at) + 1;
        }
    }
    return nullptr;
}
