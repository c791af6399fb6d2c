#pragma once

#include <cstdint>
#include <string>

// The identifier of a domain group; 0, 1 and 2 are the built-in groups.
class CDomainGroupID {
public:
    CDomainGroupID(int32_t id) : m_id(id) {}
    CDomainGroupID(const CDomainGroupID& other) = default;
    virtual ~CDomainGroupID();

    virtual int32_t id() const { return m_id; }

    CDomainGroupID& operator=(const CDomainGroupID& other) = default;
    CDomainGroupID& operator=(int32_t id) {
        m_id = id;
        return *this;
    }

    bool operator==(const CDomainGroupID& other) const { return m_id == other.m_id; }
    bool operator!=(const CDomainGroupID& other) const { return m_id != other.m_id; }
    bool operator<(const CDomainGroupID& other) const { return m_id < other.m_id; }
    bool operator>(const CDomainGroupID& other) const { return m_id > other.m_id; }
    bool operator<=(const CDomainGroupID& other) const { return m_id <= other.m_id; }
    bool operator>=(const CDomainGroupID& other) const { return m_id >= other.m_id; }

    CDomainGroupID& operator+=(const CDomainGroupID& other);
    CDomainGroupID& operator-=(const CDomainGroupID& other);
    CDomainGroupID operator+(const CDomainGroupID& other) const { return CDomainGroupID(*this) += other; }
    CDomainGroupID operator-(const CDomainGroupID& other) const { return CDomainGroupID(*this) -= other; }
    CDomainGroupID& operator++() { return *this += 1; }
    CDomainGroupID& operator--() { return *this -= 1; }
    CDomainGroupID operator++(int);
    CDomainGroupID operator--(int);

    // Never fails: see readLenientId.
    void setFromText(const std::string& text);
    std::string text() const;

    static CDomainGroupID all() { return CDomainGroupID(0); }
    static CDomainGroupID operators() { return CDomainGroupID(1); }
    static CDomainGroupID deviceSpecific() { return CDomainGroupID(2); }
    static CDomainGroupID invalid() { return CDomainGroupID(-1); }
    static const std::string& allName();
    static const std::string& operatorsName();
    static const std::string& deviceSpecificName();

private:
    int32_t m_id;
};
