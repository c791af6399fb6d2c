#pragma once

#include "standard/hlx_module.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace hlx {

class CObject;

// A message text with numbered placeholders ("%1" .. "%9") and up to 100 typed arguments kept
// in an inline area, so building a message with small arguments does not allocate. Arguments
// become text only in text(), which runs only when the message is shown or logged.
class CMessage {
public:
    enum kind_t : int32_t {
        kSChar = 0,
        kUChar = 1,
        kShort = 2,
        kUShort = 3,
        kLong = 4,
        kULong = 5,
        kInt = 6,
        kUInt = 7,
        kDouble = 8,
        kShortText = 9,
        kLongText = 10,
        kInt64 = 11,
        kUInt64 = 12,
    };

    static constexpr size_t kAreaSize = 1024;
    static constexpr size_t kMaxArguments = 100;
    // Longer texts go to the heap.
    static constexpr size_t kMaxInlineText = 199;

    CMessage();
    // The default module word is that of the code that builds the message.
    explicit CMessage(const std::string& format, const std::string& module = HLX_MODULE);
    CMessage(const CMessage& other);
    CMessage& operator=(const CMessage& other);
    ~CMessage();

    CMessage& push(const char* text);
    CMessage& push(const std::string& text);
    CMessage& push(bool value);
    CMessage& push(char value);
    CMessage& push(signed char value);
    CMessage& push(unsigned char value);
    CMessage& push(short value);
    CMessage& push(unsigned short value);
    CMessage& push(int value);
    CMessage& push(unsigned int value);
    CMessage& push(long value);
    CMessage& push(unsigned long value);
    CMessage& push(long long value);
    CMessage& push(unsigned long long value);
    CMessage& push(double value);
    CMessage& push(const CObject& object);
    // The 32-bit "long" kinds of the stored format.
    CMessage& pushLong(int32_t value);
    CMessage& pushULong(uint32_t value);

    void setText(const std::string& format) { m_format = format; }
    const std::string& format() const { return m_format; }
    int32_t number() const { return m_number; }
    void setNumber(int32_t number) { m_number = number; }
    const std::string& module() const { return m_module; }

    // Formats into the formatted-text field and returns it.
    const std::string& text();
    // The same text without touching the object.
    std::string formatted() const;

    void clear();

    uint64_t argumentCount() const { return m_count; }
    size_t bytesUsed() const { return m_next; }
    // What its long texts take on the heap, beside the object itself.
    size_t heapBytes() const;

private:
    struct CArgument {
        uint64_t offset;
        int32_t kind;
    };

    void _push(const void* data, uint64_t length);
    void _checkSpace(size_t bytes);
    template <class T>
    CMessage& _pushValue(int32_t kind, T value);
    CMessage& _pushText(const char* text, size_t length);
    void _append(int32_t kind, const void* bytes, size_t size);
    std::string _argumentText(uint64_t index) const;
    void _releaseHeap();
    void _copyFrom(const CMessage& other);

    std::string m_text;
    std::string m_format;
    int32_t m_number = -1;
    unsigned char m_area[kAreaSize];
    size_t m_next = 0;
    CArgument m_arguments[kMaxArguments];
    uint64_t m_count = 0;
    std::string m_module = "standard";
};

} // namespace hlx
