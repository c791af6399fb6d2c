#pragma once

#include "standard/CObject.h"

#include <cstdint>
#include <string>

namespace hlx {

// A signed 64-bit file offset with a decimal text form.
class CFileOffset : public CObject {
public:
    CFileOffset() = default;
    CFileOffset(const CFileOffset& other) = default;
    CFileOffset(int64_t value) : m_value(value) {}
    explicit CFileOffset(std::string text) { set(text.c_str()); }
    ~CFileOffset() override = default;

    CFileOffset& operator=(const CFileOffset& other) = default;
    CFileOffset& operator=(int64_t value) {
        m_value = value;
        return *this;
    }
    CFileOffset& operator=(std::string text) {
        set(text.c_str());
        return *this;
    }

    // Reads leading blanks, one sign and the digits up to the first other character; no digits give 0.
    void set(const char* text);
    int64_t value() const { return m_value; }

    bool fromString(const std::string& text) override;
    std::string string() const override;

    CFileOffset& operator+=(const CFileOffset& other) { return *this += other.m_value; }
    CFileOffset& operator+=(int64_t n);
    CFileOffset& operator-=(const CFileOffset& other) { return *this -= other.m_value; }
    CFileOffset& operator-=(int64_t n);
    CFileOffset operator+(const CFileOffset& other) const { return CFileOffset(*this) += other; }
    CFileOffset operator-(const CFileOffset& other) const { return CFileOffset(*this) -= other; }

    bool operator==(const CFileOffset& other) const { return m_value == other.m_value; }
    bool operator==(int64_t n) const { return m_value == n; }
    bool operator!=(const CFileOffset& other) const { return m_value != other.m_value; }
    bool operator!=(int64_t n) const { return m_value != n; }
    bool operator<(const CFileOffset& other) const { return m_value < other.m_value; }
    bool operator<=(const CFileOffset& other) const { return m_value <= other.m_value; }
    bool operator>(const CFileOffset& other) const { return m_value > other.m_value; }
    bool operator>=(const CFileOffset& other) const { return m_value >= other.m_value; }

    CFileOffset& operator++() { return *this += 1; }
    CFileOffset& operator--() { return *this -= 1; }
    CFileOffset operator++(int) {
        CFileOffset before(*this);
        ++*this;
        return before;
    }
    CFileOffset operator--(int) {
        CFileOffset before(*this);
        --*this;
        return before;
    }

    // The upper 32 bits, signed.
    int32_t high() const { return static_cast<int32_t>(m_value >> 32); }
    // The lower 32 bits.
    uint32_t low() const { return static_cast<uint32_t>(static_cast<uint64_t>(m_value)); }
    // The remainder of a division by 2^31, with the sign of the value: the distance of a relative seek.
    int32_t low31() const { return static_cast<int32_t>(m_value % 2147483648LL); }

private:
    int64_t m_value = 0;
};

} // namespace hlx
