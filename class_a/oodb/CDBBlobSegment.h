#pragma once

#include "standard/CBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

// One piece of a large object: a growable byte buffer whose first 1024 bytes live inside the
// object. A reserve at the end of the capacity is kept out of the free space that writers see.
class CDBBlobSegment {
public:
    explicit CDBBlobSegment(uint8_t kind);
    CDBBlobSegment(const CDBBlobSegment& other) = default;
    CDBBlobSegment& operator=(const CDBBlobSegment& other) = default;
    virtual ~CDBBlobSegment();

    // The threshold between the value converters' two ways of writing a byte value.
    static constexpr uint64_t sizeLimit() { return 4096; }

    uint8_t kind() const { return m_kind; }

    void assign(const char* bytes, uint64_t count) { m_bytes.assign(bytes, count); }
    // The string's characters and its terminating zero byte, however long it is.
    void assign(const std::string& text) { m_bytes.assign(text.c_str(), text.size() + 1); }
    void append(const char* bytes, uint64_t count) { m_bytes.append(bytes, count); }
    void append(const CDBBlobSegment& other) { m_bytes.append(other.data(), other.length()); }
    void put(char byte) { m_bytes.push_back(byte); }
    // Room for this segment's bytes and those of the segments that are to be appended.
    void reserveFor(const std::vector<CDBBlobSegment>& segments);

    uint64_t length() const { return m_bytes.length(); }
    uint64_t capacity() const { return m_bytes.capacity(); }
    bool empty() const { return m_bytes.empty(); }
    char* data() { return m_bytes.data(); }
    const char* data() const { return m_bytes.data(); }
    char* end() { return m_bytes.data() + m_bytes.length(); }
    const char* end() const { return m_bytes.data() + m_bytes.length(); }
    // The index must lie below the length.
    char at(uint64_t index) const { return m_bytes[index]; }
    // Grows when needed.
    void setLength(uint64_t length) { m_bytes.setLength(length); }

    uint64_t usableCapacity() const { return m_bytes.capacity() > m_reserve ? m_bytes.capacity() - m_reserve : 0; }
    // What may still be written at end() before the reserve; 0 once the length reaches it.
    uint64_t room() const { return usableCapacity() > length() ? usableCapacity() - length() : 0; }
    // Counts n bytes the caller wrote at end(); returns the length before.
    uint64_t advance(uint64_t n);

    // Zeroes the whole capacity.
    void clear() { m_bytes.clear(); }

private:
    uint8_t m_kind;
    hlx::CBuffer<char, 1024> m_bytes;
    uint64_t m_reserve = 32;
};
