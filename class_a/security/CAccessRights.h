#pragma once

#include <cstdint>
#include <string>

// The rights that a role, a table line or a secured object grants: a bit set of read, write,
// execute and create. Bits above create have no word; they are kept by every operation and left out
// of the text form.
class CAccessRights {
public:
    enum right_t : int32_t {
        none = 0,
        read = 1,
        write = 2,
        execute = 4,
        create = 8,
        all = 15,
    };

    explicit CAccessRights(int32_t mask = none) : m_mask(mask) {}
    CAccessRights(const CAccessRights& other) = default;
    CAccessRights& operator=(CAccessRights other) {
        m_mask = other.m_mask;
        return *this;
    }
    virtual ~CAccessRights();

    int32_t mask() const { return m_mask; }
    void setMask(int32_t mask) { m_mask = mask; }

    // Bits of 0 ask for an empty set; otherwise any one of the bits is enough.
    bool has(int32_t bits) const { return bits == 0 ? m_mask == 0 : (m_mask & bits) != 0; }

    void add(int32_t bits) { m_mask |= bits; }
    void add(const CAccessRights& other) { m_mask |= other.m_mask; }
    void remove(int32_t bits) { m_mask &= ~bits; }
    void remove(const CAccessRights& other) { m_mask &= ~other.m_mask; }
    void clear() { m_mask = none; }

    CAccessRights& operator|=(const CAccessRights& other) {
        m_mask |= other.m_mask;
        return *this;
    }
    CAccessRights& operator&=(const CAccessRights& other) {
        m_mask &= other.m_mask;
        return *this;
    }
    CAccessRights operator|(const CAccessRights& other) const { return CAccessRights(m_mask | other.m_mask); }
    CAccessRights operator&(const CAccessRights& other) const { return CAccessRights(m_mask & other.m_mask); }

    // Adds the rights of a comma-separated list of words ("read", "w", "*", ...; any letter case).
    // "none" or "n" ends the list; words it does not know are ignored.
    void fromString(const std::string& text);
    // "none" for the empty set, else the words held, in the order read, write, execute, create,
    // joined by ",".
    std::string string() const;

private:
    int32_t m_mask;
};
