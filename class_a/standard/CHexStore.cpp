/*
 * Turns hexadecimal text into bytes and back, keeping the bytes in one buffer and the separator
 * beside it. Text from the constructors, fromString() and the text assignments goes through
 * fromHex(), which replaces the contents pair by pair; string() is the way back. Both use the
 * separator current at the time of the call, so a different one must be set before parsing. Bad
 * digits surface as an exception from _char2Nybble(), not as a false return.
 */
#include "standard/CHexStore.h"

#include "standard/CException.h"
#include "standard/CIPAddress.h"

namespace hlx {

CHexStore::CHexStore(uint64_t capacityHint, const std::string& separator)
    : m_bytes(capacityHint), m_separator(separator) {}

CHexStore::CHexStore(const std::string& hex, const std::string& separator, uint64_t capacityHint)
    : m_bytes(capacityHint), m_separator(separator) {
    // A constructor reaches this class's own fromHex(), even when a derived class overrides it.
    fromHex(hex);
}

CHexStore::CHexStore(const char* hex, const char* separator, uint64_t capacityHint)
    : m_bytes(capacityHint), m_separator(separator != nullptr ? separator : "-") {
    // Null reads as empty text and gives an empty store.
    fromHex(hex != nullptr ? hex : "");
}

CHexStore::CHexStore(const unsigned char* bytes, uint64_t count, const char* separator, uint64_t capacityHint)
    : m_bytes(capacityHint), m_separator(separator != nullptr ? separator : "-") {
    m_bytes.append(bytes, count);
}

CHexStore::CHexStore(const CHexStore& other) : CObject(other), m_bytes(other.m_bytes), m_separator(other.m_separator) {}

CHexStore::~CHexStore() = default;

CHexStore& CHexStore::operator=(const CHexStore& other) {
    if (this != &other) {
        m_separator = other.m_separator;
        m_bytes = other.m_bytes;
    }
    return *this;
}

CHexStore& CHexStore::operator=(const std::string& hex) {
    m_separator.assign(1, '-'); // not = "-": g++ 12 reports a false -Wrestrict there
    fromHex(hex);
    return *this;
}

CHexStore& CHexStore::operator=(const char* hex) {
    return *this = std::string(hex != nullptr ? hex : "");
}

CHexStore& CHexStore::operator=(const CIPAddress& address) {
    // Clearing comes first so that raw_addr(), which throws for an address of unknown type, leaves
    // no old bytes behind. The separator stays.
    m_bytes.clear();
    const unsigned char* raw = address.raw_addr();
    m_bytes.append(raw, address.raw_len());
    return *this;
}

bool CHexStore::fromString(const std::string& text) {
    return fromHex(text);
}

std::string CHexStore::string() const {
    std::string text;
    const uint64_t n = m_bytes.length();
    // Without this return, n - 1 below would wrap around for an empty store.
    if (n == 0)
        return text;
    // Three bytes with a one-character separator need 3 * 2 + 2 * 1 = 8 characters.
    text.reserve(n * 2 + (n - 1) * m_separator.size());
    char pair[2];
    for (uint64_t i = 0; i < n; ++i) {
        if (i > 0)
            text += m_separator;
        _byte2Hex(m_bytes[i], pair);
        text.append(pair, 2);
    }
    return text;
}

// The separator is skipped only where the text has it: "010203" and "01-02-03" read alike, and
// a foreign character in its place is a bad digit rather than silently dropped.
bool CHexStore::fromHex(const std::string& text) {
    // The old contents are gone before parsing starts, and a bad digit throws midway: the pairs
    // read before it stay in the store.
    m_bytes.clear();
    const size_t s = m_separator.size();
    size_t at = 0;
    while (at < text.size()) {
        const char high = text[at];
        // An odd digit at the end is paired with '\0', which _char2Nybble() refuses, so "ABC"
        // stores AB and then throws. This also keeps the position within the text for compare()
        // below, which throws when started past the end.
        const char low = at + 1 < text.size() ? text[at + 1] : '\0';
        m_bytes.push_back(_hex2Byte(high, low));
        at += 2;
        if (s > 0 && text.compare(at, s, m_separator) == 0)
            at += s;
    }
    return true;
}

void CHexStore::assign(const unsigned char* bytes, uint64_t count) {
    m_bytes.clear();
    m_bytes.append(bytes, count);
}

CHexStore& CHexStore::append(const unsigned char* bytes, uint64_t count) {
    m_bytes.append(bytes, count);
    return *this;
}

CHexStore& CHexStore::append(unsigned char value, uint64_t count) {
    m_bytes.append(value, count);
    return *this;
}

CHexStore& CHexStore::operator+=(const CHexStore& other) {
    m_bytes.append(other.m_bytes.data(), other.m_bytes.length());
    return *this;
}

CHexStore CHexStore::operator+(const CHexStore& other) const {
    // The copy brings the left operand's separator with it.
    CHexStore result(*this);
    result += other;
    return result;
}

void CHexStore::_byte2Hex(unsigned char byte, char* out) const {
    static const char digits[] = "0123456789ABCDEF";
    out[0] = digits[byte >> 4];
    out[1] = digits[byte & 0x0F];
}

unsigned char CHexStore::_hex2Byte(char high, char low) const {
    // The digits '1' and 'F' give 1 * 16 + 15 = 31.
    const unsigned char h = _char2Nybble(high);
    return static_cast<unsigned char>(h * 16 + _char2Nybble(low));
}

unsigned char CHexStore::_char2Nybble(char c) const {
    if (c >= '0' && c <= '9')
        return static_cast<unsigned char>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned char>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned char>(c - 'a' + 10);
    HLX_THROW("CHexStore::_char2Nybble", HLX_MSG("Cannot convert character to nybble."),
              HLX_MSG("Invalid hexadecimal character."));
}

} // namespace hlx
