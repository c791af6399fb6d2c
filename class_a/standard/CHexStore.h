/*
 * Holds a sequence of bytes that can be read from and written as separated hexadecimal pairs.
 * Storage, iteration and ordering are handed to one CBuffer, while the separator is kept next to
 * it and matters only when text is parsed or produced. Parsing runs through virtual functions,
 * from fromString() to fromHex() to _hex2Byte(), so a derived class can change one step and leave
 * the rest.
 */
#pragma once

#include "standard/CBuffer.h"
#include "standard/CObject.h"

#include <cstdint>
#include <string>

namespace hlx {

// A forward declaration is enough, since only a reference to the type appears here.
class CIPAddress;

// A byte sequence with a hexadecimal text form: upper-case pairs joined by the separator
// ("-" unless set otherwise). The separator takes no part in comparisons.
class CHexStore : public CObject {
public:
    using buffer_type = CBuffer<unsigned char, 64>;
    using iterator = buffer_type::iterator;
    using const_iterator = buffer_type::const_iterator;
    using reverse_iterator = buffer_type::reverse_iterator;
    using const_reverse_iterator = buffer_type::const_reverse_iterator;

    // Doubles as the default constructor; explicit keeps a plain integer from turning into a
    // store.
    explicit CHexStore(uint64_t capacityHint = 16, const std::string& separator = "-");
    explicit CHexStore(const std::string& hex, const std::string& separator = "-", uint64_t capacityHint = 16);
    // A null separator means "-".
    explicit CHexStore(const char* hex, const char* separator = nullptr, uint64_t capacityHint = 16);
    CHexStore(const unsigned char* bytes, uint64_t count, const char* separator = nullptr, uint64_t capacityHint = 16);
    CHexStore(const CHexStore& other);
    ~CHexStore() override;

    CHexStore& operator=(const CHexStore& other);
    // Text assignments reset the separator to "-" before parsing.
    CHexStore& operator=(const std::string& hex);
    CHexStore& operator=(const char* hex);
    // The address's raw bytes in network order; an unset address throws and leaves the store empty.
    CHexStore& operator=(const CIPAddress& address);

    // Parses with the current separator.
    bool fromString(const std::string& text) override;
    std::string string() const override;
    // Replaces the contents and returns true, or throws on a bad digit. The text assignments reach
    // an override in a derived class; the constructors do not.
    virtual bool fromHex(const std::string& text);

    using CObject::assign;
    // Replaces the bytes and keeps the separator. The using-declaration above keeps the base's
    // assign overloads visible, which this one would otherwise hide.
    void assign(const unsigned char* bytes, uint64_t count);

    // Changes later parsing and output, not the stored bytes: 0x01 0x02 print as "01-02" before
    // and "01:02" after setting ":". An empty separator joins the pairs directly.
    void setSeparator(const std::string& separator) { m_separator = separator; }
    const std::string& separator() const { return m_separator; }
    const buffer_type& buffer() const { return m_bytes; }

    uint64_t length() const { return m_bytes.length(); }
    uint64_t capacity() const { return m_bytes.capacity(); }
    bool empty() const { return m_bytes.empty(); }
    // Null for an empty store.
    unsigned char* data() { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    unsigned char& operator[](uint64_t index) { return m_bytes[index]; }
    const unsigned char& operator[](uint64_t index) const { return m_bytes[index]; }

    void clear() { m_bytes.clear(); }
    void chop() { m_bytes.chop(); }
    void reserve(uint64_t count) { m_bytes.reserve(count); }
    CHexStore& append(const unsigned char* bytes, uint64_t count);
    CHexStore& append(unsigned char value, uint64_t count);
    void push_back(unsigned char value) { m_bytes.push_back(value); }
    // Only the iterator's numeric position is passed on, so an iterator of another store would
    // merely supply an index into this one.
    void insert(const iterator& position, unsigned char value) { m_bytes.insert(position.position(), value); }
    void fill(uint64_t count, unsigned char value) { m_bytes.fill(count, value); }

    iterator begin() { return m_bytes.begin(); }
    const_iterator begin() const { return m_bytes.begin(); }
    iterator end() { return m_bytes.end(); }
    const_iterator end() const { return m_bytes.end(); }
    reverse_iterator rbegin() { return m_bytes.rbegin(); }
    const_reverse_iterator rbegin() const { return m_bytes.rbegin(); }
    reverse_iterator rend() { return m_bytes.rend(); }
    const_reverse_iterator rend() const { return m_bytes.rend(); }

    // Appends the other's bytes; this store's separator stays.
    CHexStore& operator+=(const CHexStore& other);
    // The result has the left operand's separator.
    CHexStore operator+(const CHexStore& other) const;

    bool operator==(const CHexStore& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const CHexStore& other) const { return m_bytes != other.m_bytes; }
    bool operator<(const CHexStore& other) const { return m_bytes < other.m_bytes; }
    bool operator>(const CHexStore& other) const { return m_bytes > other.m_bytes; }
    bool operator<=(const CHexStore& other) const { return m_bytes <= other.m_bytes; }
    bool operator>=(const CHexStore& other) const { return m_bytes >= other.m_bytes; }

protected:
    // Writes two characters, high four bits first.
    virtual void _byte2Hex(unsigned char byte, char* out) const;
    // Joins two digits of either case into one byte and throws when a character is no hexadecimal
    // digit.
    virtual unsigned char _hex2Byte(char high, char low) const;
    unsigned char _char2Nybble(char c) const;

private:
    buffer_type m_bytes;
    std::string m_separator;
};

} // namespace hlx
