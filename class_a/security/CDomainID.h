#pragma once

#include <cstdint>
#include <string>

// Names one domain: a role (a set of users) or a device domain. Identity and order are those of the
// number alone, so a set or map keyed by domain holds one entry per number, whatever the types.
class CDomainID {
public:
    enum domain_type_t : int32_t {
        device = 0,
        user_role = 1,
    };

    CDomainID(int32_t id) : m_id(id) {}
    CDomainID(int32_t id, int32_t type) : m_id(id), m_type(type) {}
    CDomainID(const CDomainID& other) = default;
    virtual ~CDomainID();

    // "id=..." and "type=..." lines; keys match exactly, other keys are ignored, a missing id reads
    // as 0 and a missing type as device. The id is set before the type word is checked.
    virtual void fromString(const std::string& text);
    virtual std::string toString() const;
    // The whole text must be a 32-bit decimal number; the empty text is 0. The type stays.
    virtual void setFromText(const std::string& text);
    virtual std::string text() const;
    virtual void setId(int32_t id) { m_id = id; }
    virtual int32_t id() const { return m_id; }
    virtual int32_t type() const { return m_type; }
    virtual void setType(int32_t type) { m_type = type; }

    CDomainID& operator=(const CDomainID& other) = default;
    // Stored identifiers are read this way: the type stays.
    CDomainID& operator=(int32_t id) {
        m_id = id;
        return *this;
    }

    bool operator==(const CDomainID& other) const { return m_id == other.m_id; }
    bool operator!=(const CDomainID& other) const { return m_id != other.m_id; }
    bool operator<(const CDomainID& other) const { return m_id < other.m_id; }
    bool operator>(const CDomainID& other) const { return m_id > other.m_id; }
    bool operator<=(const CDomainID& other) const { return m_id <= other.m_id; }
    bool operator>=(const CDomainID& other) const { return m_id >= other.m_id; }

    // The result takes the type of the right operand; ++ and -- change the number only.
    CDomainID& operator+=(const CDomainID& other);
    CDomainID& operator-=(const CDomainID& other);
    CDomainID operator+(const CDomainID& other) const { return CDomainID(*this) += other; }
    CDomainID operator-(const CDomainID& other) const { return CDomainID(*this) -= other; }
    CDomainID& operator++();
    CDomainID& operator--();
    CDomainID operator++(int);
    CDomainID operator--(int);

    // "device" and "user_role"; other values throw.
    static std::string toDomainTypeString(int32_t type);
    // Exact words; the empty text is a device domain.
    static int32_t fromDomainTypeString(const std::string& word);

    static CDomainID administrators() { return CDomainID(0); }
    static CDomainID observers() { return CDomainID(1); }
    static CDomainID invalid() { return CDomainID(-1); }
    static std::string administratorsName() { return "Administrators"; }
    static std::string observersName() { return "Observers"; }

private:
    int32_t m_id;
    int32_t m_type = device;
};
