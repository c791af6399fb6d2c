#pragma once

#include "tftp_interfaces/CTFTPError.h"
#include "tftp_interfaces/CTFTPOpcode.h"

#include <cstdint>
#include <string_view>

class CTFTPRequest;

// The buffer in which the engine receives and builds TFTP datagrams, with the readers and writers of
// their fields. It does no I/O. The parsers rely on zero bytes after the datagram: either clear()
// before the receive, or setReceived() after it, which zeroes a few bytes after the datagram and stops
// the parsers there, so that a small datagram after a large one costs no full clear. Nothing here
// allocates once the buffer exists.
class CTFTPPacket {
public:
    static constexpr uint32_t kHeaderSize = 4;
    // The smallest capacity allocate() accepts: the payload of a default block.
    static constexpr int32_t kMinCapacity = 512;

    // Allocates capacity + 4 bytes; a capacity below 512 leaves the packet without a buffer.
    explicit CTFTPPacket(uint32_t capacity);
    // Works on an outside buffer, which it never frees.
    CTFTPPacket(char* buffer, uint32_t size);
    CTFTPPacket(const CTFTPPacket&) = delete;
    CTFTPPacket& operator=(const CTFTPPacket&) = delete;
    ~CTFTPPacket();

    // A new zeroed buffer of capacity + 4 bytes. False, keeping the old buffer, when the capacity
    // (read as a signed number) is below 512 or the memory cannot be had.
    bool allocate(uint32_t capacity);
    void release();
    // Zero-fills the whole buffer.
    void clear();
    // Tells the packet that a datagram of this length was just received into the buffer, which need
    // not have been cleared before: a few zero bytes are written after it, and the parsers stop there.
    void setReceived(uint32_t length);

    bool valid() const { return m_data != nullptr; }
    char* buffer() { return m_data; }
    const char* buffer() const { return m_data; }
    // The whole buffer, header included.
    uint32_t size() const { return m_size; }
    static constexpr uint32_t headerSize() { return kHeaderSize; }
    uint32_t payloadSize() const { return m_size >= kHeaderSize ? m_size - kHeaderSize : 0; }

    // 0 for a value above 6.
    CTFTPOpcode opcode() const;
    void setOpcode(uint16_t opcode);
    uint16_t block() const;
    void setBlock(uint16_t block);
    CTFTPError errorCode() const;
    void setErrorCode(uint16_t code);
    // The data of a data block, from byte 4; null without a buffer.
    char* payload() { return m_size >= kHeaderSize ? m_data + kHeaderSize : nullptr; }
    // The text from byte 2 (requests) or byte 4 (errors), up to its zero or the end of what the
    // parsers may read.
    std::string_view fileName() const { return _text(2); }
    std::string_view errorText() const { return _text(kHeaderSize); }
    // Copy the text and a zero from byte 2 or 4, cut to fit.
    void setFileName(std::string_view name) { _setText(2, name); }
    void setErrorText(std::string_view text) { _setText(kHeaderSize, text); }

    // Each builder gives the length of the datagram to send from byte 0 (0 when it does not fit).
    // Opcode 4 and the block; the rest of the buffer is not touched.
    uint32_t makeAck(uint16_t block);
    // The message is cut so that the packet with its zero fits; an empty one gives no text and no zero.
    uint32_t buildError(uint32_t code, std::string_view message);
    // The options that the record marks present: blksize, tsize, timeout (in seconds).
    uint32_t buildOack(const CTFTPRequest& request);
    // A read or write request of the record, with its options blksize, timeout, tsize.
    uint32_t buildRequest(const CTFTPRequest& request);

    // Reads a read or write request into the record; false for any other opcode. The mode and the
    // options are lower-cased in the buffer, the file name is not. No range checks: option values
    // are cut to what the record holds, negative ones to 0.
    bool parseRequest(CTFTPRequest& request);
    // Reads an option acknowledgement's options into the record; false for any other opcode.
    bool parseOack(CTFTPRequest& request);

    // The first zero-terminated text of the area that begins with the name, or null. Stops after
    // five empty texts, which ends the walk in the zeros after a datagram.
    static const char* findOption(const char* start, int32_t length, const char* name);

private:
    // Zero bytes kept after a received datagram: a text that runs to its end still ends inside what
    // the parsers read, which is all they need of the zeros.
    static constexpr uint32_t kZeroAfter = 16;

    uint16_t _get16(uint32_t at) const;
    void _set16(uint32_t at, uint16_t value);
    std::string_view _text(uint32_t at) const;
    void _setText(uint32_t at, std::string_view text);
    // Appends the text and its zero at `at`; false when it does not fit.
    bool _put(uint32_t& at, std::string_view text);
    bool _putNumber(uint32_t& at, uint64_t value);
    // Zeroes the bytes after a datagram of this length that the parsers may read, and stops them there.
    void _endAt(uint32_t length);
    void _readOptions(const char* start, const char* end, CTFTPRequest& request) const;
    void _freeBuffer();

    char* m_data = nullptr;
    uint32_t m_size = 0;
    // The parsers and text readers stop here; from the datagram's end up to here all bytes are zero.
    uint32_t m_extent = 0;
    bool m_owned = true;
};
