#pragma once

#include <cstdint>
#include <string>

// The identifier of an account, the holder of access-control entries. 0 is the built-in
// administrator account, -1 no account.
class CAccessID {
public:
    CAccessID() : m_id(invalid().m_id) {}
    CAccessID(int32_t id) : m_id(id) {}
    CAccessID(const CAccessID& other) = default;
    virtual ~CAccessID();

    virtual int32_t id() const { return m_id; }

    CAccessID& operator=(const CAccessID& other) = default;
    CAccessID& operator=(int32_t id) {
        m_id = id;
        return *this;
    }

    bool operator==(const CAccessID& other) const { return m_id == other.m_id; }
    bool operator!=(const CAccessID& other) const { return m_id != other.m_id; }
    bool operator<(const CAccessID& other) const { return m_id < other.m_id; }
    bool operator>(const CAccessID& other) const { return m_id > other.m_id; }
    bool operator<=(const CAccessID& other) const { return m_id <= other.m_id; }
    bool operator>=(const CAccessID& other) const { return m_id >= other.m_id; }

    // Wrap around at 32 bits.
    CAccessID& operator+=(const CAccessID& other);
    CAccessID& operator-=(const CAccessID& other);
    CAccessID operator+(const CAccessID& other) const { return CAccessID(*this) += other; }
    CAccessID operator-(const CAccessID& other) const { return CAccessID(*this) -= other; }
    CAccessID& operator++() { return *this += 1; }
    CAccessID& operator--() { return *this -= 1; }
    CAccessID operator++(int);
    CAccessID operator--(int);

    // Never fails: see readLenientId.
    void setFromText(const std::string& text);
    // Signed decimal: the invalid identifier is "-1".
    std::string text() const;

    static CAccessID admin() { return CAccessID(0); }
    static CAccessID invalid() { return CAccessID(-1); }
    static std::string adminName() { return "Admin"; }

private:
    int32_t m_id;
};

// What a listing shows in place of a stored password; a password setter given exactly this text keeps
// the stored password.
const std::string& passwordMask();
