#pragma once

#include <cstdint>
#include <string>
#include <utility>

// The id of a stored-query group, its unique object id; -1 names no group. Arithmetic wraps around at
// 32 bits, as the domain-group ids do.
class CSQLQueryGroupID {
public:
    CSQLQueryGroupID() = default;
    CSQLQueryGroupID(int32_t id) : m_id(id) {}
    CSQLQueryGroupID(const CSQLQueryGroupID& other) = default;
    virtual ~CSQLQueryGroupID();

    virtual int32_t get() const { return m_id; }
    void set(int32_t id) { m_id = id; }

    CSQLQueryGroupID& operator=(CSQLQueryGroupID other) {
        swap(other);
        return *this;
    }
    void swap(CSQLQueryGroupID& other) { std::swap(m_id, other.m_id); }

    bool operator==(const CSQLQueryGroupID& other) const { return m_id == other.m_id; }
    bool operator!=(const CSQLQueryGroupID& other) const { return m_id != other.m_id; }
    bool operator<(const CSQLQueryGroupID& other) const { return m_id < other.m_id; }
    bool operator>(const CSQLQueryGroupID& other) const { return m_id > other.m_id; }
    bool operator<=(const CSQLQueryGroupID& other) const { return m_id <= other.m_id; }
    bool operator>=(const CSQLQueryGroupID& other) const { return m_id >= other.m_id; }

    CSQLQueryGroupID& operator+=(const CSQLQueryGroupID& other);
    CSQLQueryGroupID& operator-=(const CSQLQueryGroupID& other);
    CSQLQueryGroupID operator+(const CSQLQueryGroupID& other) const { return CSQLQueryGroupID(*this) += other; }
    CSQLQueryGroupID operator-(const CSQLQueryGroupID& other) const { return CSQLQueryGroupID(*this) -= other; }
    CSQLQueryGroupID& operator++() { return *this += 1; }
    CSQLQueryGroupID& operator--() { return *this -= 1; }
    CSQLQueryGroupID operator++(int);
    CSQLQueryGroupID operator--(int);

    // Read as the stored ids are read (never fails); written in decimal.
    void fromText(const std::string& text);
    std::string text() const;

private:
    int32_t m_id = -1;
};
