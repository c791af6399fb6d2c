#pragma once

#include "standard/CObject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace hlx {

class CTimeT;

// Told the key of every lookup that a string map's getters make (exists, get and the typed getters),
// found or not: how a test learns which settings the code reads.
class CKeyReadListener {
public:
    virtual ~CKeyReadListener() = default;
    // May be called from any thread that reads the map.
    virtual void keyRead(const std::string& key) = 0;
};

// Key order of a string map: byte by byte, or with the letters a to z folded to upper case.
class less_string {
public:
    explicit less_string(bool caseSensitive = true) : m_caseSensitive(caseSensitive) {}

    // Inline: every look-up in a map compares keys a dozen times.
    bool operator()(const std::string& a, const std::string& b) const {
        return m_caseSensitive ? a < b : _foldedLess(a, b);
    }
    bool caseSensitive() const { return m_caseSensitive; }

private:
    static bool _foldedLess(const std::string& a, const std::string& b);

    bool m_caseSensitive;
};

// A multimap of text keys to text values, written as "key=value" lines: the text form of settings,
// command-line results, console requests and replies. Pairs with equal keys keep the order in which
// they were added; "the value of a key" is always that of its first pair.
class CStringMap : public CObject, public std::multimap<std::string, std::string, less_string> {
public:
    using map_t = std::multimap<std::string, std::string, less_string>;

    CStringMap();
    explicit CStringMap(bool ignoreCase);
    // A separator preceded by the escape character (0 = none) does not end a line.
    explicit CStringMap(const char* text, const char* separator = "\n", char escape = 0, bool ignoreCase = false);
    explicit CStringMap(const std::string& text, const char* separator = "\n", char escape = 0,
                        bool ignoreCase = false);
    CStringMap(const CStringMap& other) = default;
    ~CStringMap() override;

    // Replace the pairs by those parsed from the text, with this map's separator and escape character.
    CStringMap& operator=(const char* text);
    CStringMap& operator=(const std::string& text);
    // Takes the other's pairs, separator and escape character; keeps this map's case rule.
    CStringMap& operator=(const CStringMap& other);
    // A copy with the other's pairs added (duplicates kept) and the other's separator and escape.
    CStringMap operator+(const CStringMap& other) const;

    // Adds the pairs of the text to those already there; false only when parsing failed midway.
    bool fromString(const std::string& text) override;
    std::string string() const override;
    void addText(const std::string& text);

    virtual std::string quotedString(const std::string& quote) const;
    virtual void dump(std::string& out) const;

    // Whether the text is the text form of a map that compares with letter case and ends each line
    // with "\n": what that map parses from it prints as the same text, so it need not be parsed.
    static bool isCanonicalText(const std::string& text);

    // Fills "%key%" placeholders with the values, after turning backslash escapes into characters.
    std::string substitute(const std::string& templ) const;

    const std::string& separator() const { return m_separator; }
    void setSeparator(const std::string& separator) { m_separator = separator; }
    char escape() const { return m_escape; }
    void setEscape(char escape) { m_escape = escape; }
    bool ignoresCase() const { return !key_comp().caseSensitive(); }
    // From here on every lookup of a getter is told to the listener, also in copies made of this map
    // afterwards; an assignment keeps this map's listener. Null stops it.
    void setReadListener(std::shared_ptr<CKeyReadListener> listener) { m_readListener = std::move(listener); }

    // The value of the key, added as empty when the key is missing.
    std::string& operator[](const std::string& key);

    void set(const std::string& key, const std::string& value);
    void set(const std::string& key, const char* value);
    void set(const std::string& key, bool value);
    void set(const std::string& key, int32_t value);
    void set(const std::string& key, int16_t value);
    void set(const std::string& key, uint32_t value);
    void set(const std::string& key, uint16_t value);
    // A character or byte is stored as its number: 'A' as "65".
    void set(const std::string& key, char value);
    void set(const std::string& key, uint8_t value);
    void set(const std::string& key, float value);
    void set(const std::string& key, double value);
    void set(const std::string& key, int64_t value);
    void set(const std::string& key, uint64_t value);
    // "250us", "250ms", "5s": the forms getMicroseconds reads.
    void setMicroseconds(const std::string& key, uint32_t n);
    void setMilliseconds(const std::string& key, uint32_t n);
    void setSeconds(const std::string& key, uint32_t n);
    // The seconds value of the time (defined with CTimeT).
    void set(const std::string& key, const CTimeT& value);

    // A further pair, even when the key exists.
    void add(const std::string& key, const std::string& value);
    // Every pair of the other overwrites the value of its key here, or is added.
    void merge(const CStringMap& other);
    // Every pair of the other is added.
    void append(const CStringMap& other);

    bool exists(const std::string& key) const;
    const std::string& get(const std::string& key) const;
    // The default also when the value is empty.
    const std::string& get(const std::string& key, const std::string& defaultValue) const;
    std::string get(const char* key, const char* defaultValue) const;

    // Without a default a missing key reads as _notFound(key); with one, a missing or empty value
    // gives the default. A value that is not a number of the width throws CNumberConversionException.
    int16_t getShort(const std::string& key) const;
    int16_t getShort(const std::string& key, int16_t defaultValue) const;
    int32_t getLong(const std::string& key) const;
    int32_t getLong(const std::string& key, int32_t defaultValue) const;
    uint32_t getULong(const std::string& key) const;
    uint32_t getULong(const std::string& key, uint32_t defaultValue) const;
    uint32_t getUInt(const std::string& key) const;
    uint32_t getUInt(const std::string& key, uint32_t defaultValue) const;
    uint16_t getUShort(const std::string& key, uint16_t defaultValue) const;
    // The 32-bit value cut to the width, unlike getShort and getUShort with a default: "300" reads as 44.
    int8_t getInt8(const std::string& key) const;
    uint8_t getUChar(const std::string& key) const;
    uint8_t getUChar(const std::string& key, uint8_t defaultValue) const;
    int16_t getInt16(const std::string& key) const;
    uint16_t getUShort(const std::string& key) const;
    int32_t getInt32(const std::string& key) const;
    int64_t getInt64(const std::string& key) const;
    int64_t getInt64(const std::string& key, int64_t defaultValue) const;
    uint64_t getUInt64(const std::string& key) const;
    uint64_t getUInt64(const std::string& key, uint64_t defaultValue) const;
    // Never fail: text that is not a number gives 0 (float) or the default (double).
    float getFloat(const std::string& key, float defaultValue) const;
    double getDouble(const std::string& key, double defaultValue) const;
    // True only for "true", "TRUE" and "True"; the default only when the key is missing.
    bool getBool(const std::string& key) const;
    bool getBool(const std::string& key, bool defaultValue) const;
    // "5" and "5s" are seconds, "250ms", "7us"; another unit, or a duration beyond 32 bits of
    // microseconds, gives the default.
    uint32_t getMicroseconds(const std::string& key, uint32_t defaultValue) const;
    // The reading of getMicroseconds: false for another unit or a duration beyond 32 bits.
    static bool readMicroseconds(const std::string& text, uint32_t& microseconds);
    // The microseconds of one unit of a duration: "" and "s", "ms", "us"; 0 for another unit.
    static uint64_t microsecondsPerUnit(const std::string& unit);
    // getInt64 of the key with the default's seconds value as default.
    CTimeT getTime(const std::string& key, const CTimeT& defaultValue) const;

protected:
    // What the getters without a default read for a missing key.
    virtual const std::string& _notFound(const std::string& key) const;

private:
    bool _parse(const std::string& text);
    const_iterator _first(const std::string& key) const;
    // The first value, or nullptr when the key is missing or its value empty.
    const std::string* _nonEmpty(const std::string& key) const;

    std::string m_separator = "\n";
    char m_escape = 0;
    std::shared_ptr<CKeyReadListener> m_readListener;
};

} // namespace hlx
