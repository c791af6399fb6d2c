/*
 * Collects typed arguments in a fixed byte area and puts them into a format string on demand. Each
 * push checks the space, copies the value's raw bytes to the end of the area and records offset
 * and kind; formatting reads them back by that kind. A long text leaves only a length and pointer
 * record in the area, and the message owns the heap copy behind it. Copying, clearing and
 * destruction must therefore handle those records one by one, guided by the argument count.
 */
#include "standard/CMessage.h"

#include "standard/CException.h"
#include "standard/CObject.h"
#include "standard/hlx_text.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>

namespace hlx {

namespace {
// A long text argument: its stored length (text + terminating zero) and its heap copy.
struct CHeapText {
    uint64_t length;
    char* data;
};
// This is the area space one long text takes, whatever its length: 64 of them fill the 1024 bytes,
// before the limit of 100 arguments is reached.
static_assert(sizeof(CHeapText) == 16);

constexpr size_t kMaxQuotedFormat = 500;
} // namespace

// Copying a message copies both arrays whole, used or not, so they get defined contents here.
CMessage::CMessage() {
    std::memset(m_area, 0, sizeof m_area);
    std::memset(m_arguments, 0, sizeof m_arguments);
}

CMessage::CMessage(const std::string& format, const std::string& module) : CMessage() {
    m_format = format;
    m_module = module;
}

// Once the delegated constructor has finished, the destructor runs even if the copy throws, and it
// frees the texts copied so far.
CMessage::CMessage(const CMessage& other) : CMessage() { _copyFrom(other); }

CMessage& CMessage::operator=(const CMessage& other) {
    // On self-assignment the release would free the very texts that are to be copied.
    if (this != &other) {
        _releaseHeap();
        _copyFrom(other);
    }
    return *this;
}

CMessage::~CMessage() { _releaseHeap(); }

void CMessage::_copyFrom(const CMessage& other) {
    m_text = other.m_text;
    m_format = other.m_format;
    m_number = other.m_number;
    m_module = other.m_module;
    std::memcpy(m_area, other.m_area, sizeof m_area);
    std::memcpy(m_arguments, other.m_arguments, sizeof m_arguments);
    m_next = other.m_next;
    // The area now holds the other message's heap pointers. With a count of zero this message owns
    // none of them; each argument is counted only after its pointer has been replaced.
    m_count = 0;
    // Give each long text its own heap copy; on a failed allocation the arguments copied so far
    // stay owned and consistent.
    for (uint64_t i = 0; i < other.m_count; ++i) {
        const CArgument& arg = other.m_arguments[i];
        if (arg.kind == kLongText) {
            CHeapText heap;
            std::memcpy(&heap, other.m_area + arg.offset, sizeof heap);
            char* copy = static_cast<char*>(std::malloc(heap.length));
            if (copy == nullptr) {
                // Cuts the area back to the end of the last complete argument: if the third one
                // fails, two remain and the next push would overwrite the third's record.
                m_next = arg.offset;
                throw std::bad_alloc();
            }
            std::memcpy(copy, heap.data, heap.length);
            heap.data = copy;
            std::memcpy(m_area + arg.offset, &heap, sizeof heap);
        }
        m_count = i + 1;
    }
}

// Leaves count, kinds and lengths as they were, so the caller must reset or overwrite them before
// the arguments are read again.
void CMessage::_releaseHeap() {
    for (uint64_t i = 0; i < m_count; ++i) {
        if (m_arguments[i].kind == kLongText) {
            CHeapText heap;
            std::memcpy(&heap, m_area + m_arguments[i].offset, sizeof heap);
            std::free(heap.data);
            // A null pointer in the stored record makes a second release harmless, for example
            // when an assignment throws before it has reset the count and the destructor follows.
            heap.data = nullptr;
            std::memcpy(m_area + m_arguments[i].offset, &heap, sizeof heap);
        }
    }
}

// The terminating zero is included: a text of 250 characters counts as 251 bytes.
size_t CMessage::heapBytes() const {
    size_t bytes = 0;
    for (uint64_t i = 0; i < m_count; ++i) {
        if (m_arguments[i].kind == kLongText) {
            CHeapText heap;
            std::memcpy(&heap, m_area + m_arguments[i].offset, sizeof heap);
            bytes += static_cast<size_t>(heap.length);
        }
    }
    return bytes;
}

void CMessage::clear() {
    // Must come before the area is zeroed, since the only pointers to the heap texts are stored
    // there. The module word survives a clear.
    _releaseHeap();
    m_text.clear();
    m_format.clear();
    m_number = -1;
    std::memset(m_area, 0, sizeof m_area);
    std::memset(m_arguments, 0, sizeof m_arguments);
    m_next = 0;
    m_count = 0;
}

void CMessage::_checkSpace(size_t bytes) {
    if (m_count >= kMaxArguments)
        HLX_THROW("CMessage::_checkSpace",
                  HLX_MSG("Cannot process message argument for message '%1'.").push(m_format),
                  HLX_MSG("Too many arguments."));
    // The subtraction cannot wrap because the used size never exceeds the area. With 1020 bytes
    // used, a 4-byte value still fits and an 8-byte one throws.
    if (bytes > kAreaSize - m_next) {
        std::string quoted =
            m_format.size() <= kMaxQuotedFormat ? m_format : m_format.substr(0, kMaxQuotedFormat - 1) + "...";
        HLX_THROW("CMessage::_checkSpace", HLX_MSG("Cannot process message argument for message '%1'.").push(quoted),
                  HLX_MSG("Not enough buffer space."));
    }
}

// Relies on a preceding _checkSpace for at least this size; it checks nothing itself. Values are
// packed without padding, so an offset may be unaligned for its type.
void CMessage::_append(int32_t kind, const void* bytes, size_t size) {
    std::memcpy(m_area + m_next, bytes, size);
    m_arguments[m_count] = CArgument{m_next, kind};
    ++m_count;
    m_next += size;
}

// The type of the value fixes how many bytes are stored, and _argumentText must load the same
// width for that kind. The casts in the push overloads keep the two in step.
template <class T>
CMessage& CMessage::_pushValue(int32_t kind, T value) {
    _checkSpace(sizeof value);
    _append(kind, &value, sizeof value);
    return *this;
}

void CMessage::_push(const void* data, uint64_t length) {
    if (data == nullptr)
        HLX_THROW("CMessage::_push", HLX_MSG("Cannot push log argument."), HLX_MSG("Invalid pointer."));
    // Checked before the allocation, so that a full message throws while there is no copy to leak.
    // After the allocation succeeds nothing here can throw before the record is stored.
    _checkSpace(sizeof(CHeapText));
    char* copy = static_cast<char*>(std::malloc(length));
    if (copy == nullptr)
        HLX_THROW("CMessage::_push", HLX_MSG("Cannot push log argument."), HLX_MSG("Not enough memory."));
    std::memcpy(copy, data, length);
    CHeapText heap{length, copy};
    _append(kLongText, &heap, sizeof heap);
}

CMessage& CMessage::_pushText(const char* text, size_t length) {
    // A text of 199 characters takes 200 bytes of the area; one of 200 characters takes 201 bytes
    // on the heap and 16 in the area.
    if (length <= kMaxInlineText) {
        _checkSpace(length + 1);
        _append(kShortText, text, length);
        // The terminator is needed because _argumentText reads a short text up to its zero byte.
        // It is part of the space checked above but not of the size given to _append.
        m_area[m_next++] = 0;
    } else {
        _push(text, length + 1);
    }
    return *this;
}

CMessage& CMessage::push(const char* text) {
    if (text == nullptr)
        HLX_THROW("CMessage::push", HLX_MSG("Cannot push log argument."), HLX_MSG("Invalid pointer."));
    return _pushText(text, std::strlen(text));
}

// A zero byte inside the text ends it, as for any zero-terminated text.
CMessage& CMessage::push(const std::string& text) { return push(text.c_str()); }
// Stored as text, so true takes five bytes of the area.
CMessage& CMessage::push(bool value) { return push(value ? "true" : "false"); }
// Kept as a number, not a character: 'A' appears in the message as 65.
CMessage& CMessage::push(char value) { return _pushValue(kSChar, static_cast<signed char>(value)); }
CMessage& CMessage::push(signed char value) { return _pushValue(kSChar, value); }
CMessage& CMessage::push(unsigned char value) { return _pushValue(kUChar, value); }
CMessage& CMessage::push(short value) { return _pushValue(kShort, static_cast<int16_t>(value)); }
CMessage& CMessage::push(unsigned short value) { return _pushValue(kUShort, static_cast<uint16_t>(value)); }
CMessage& CMessage::push(int value) { return _pushValue(kInt, static_cast<int32_t>(value)); }
CMessage& CMessage::push(unsigned int value) { return _pushValue(kUInt, static_cast<uint32_t>(value)); }
CMessage& CMessage::push(long value) { return _pushValue(kInt64, static_cast<int64_t>(value)); }
CMessage& CMessage::push(unsigned long value) { return _pushValue(kUInt64, static_cast<uint64_t>(value)); }
CMessage& CMessage::push(long long value) { return _pushValue(kInt64, static_cast<int64_t>(value)); }
CMessage& CMessage::push(unsigned long long value) { return _pushValue(kUInt64, static_cast<uint64_t>(value)); }
CMessage& CMessage::push(double value) { return _pushValue(kDouble, value); }
// The object is turned into text at once, so later changes to it do not show in the message.
CMessage& CMessage::push(const CObject& object) { return push(object.string()); }
CMessage& CMessage::pushLong(int32_t value) { return _pushValue(kLong, value); }
CMessage& CMessage::pushULong(uint32_t value) { return _pushValue(kULong, value); }

namespace {
// Copies the bytes out instead of casting the pointer, because a value may start at any offset:
// after the text "ab" the next one begins at 3.
template <class T>
T load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
} // namespace

std::string CMessage::_argumentText(uint64_t index) const {
    const CArgument& arg = m_arguments[index];
    const unsigned char* at = m_area + arg.offset;
    switch (arg.kind) {
    case kSChar:
        return format_text("%" PRId32, int32_t{load<signed char>(at)});
    case kUChar:
        return format_text("%" PRIu32, uint32_t{load<unsigned char>(at)});
    case kShort:
        return format_text("%" PRId32, int32_t{load<int16_t>(at)});
    case kUShort:
        return format_text("%" PRIu32, uint32_t{load<uint16_t>(at)});
    case kLong:
    case kInt:
        return format_text("%" PRId32, load<int32_t>(at));
    case kULong:
    case kUInt:
        return format_text("%" PRIu32, load<uint32_t>(at));
    case kDouble:
        // Six significant digits at most, so 1234567.0 reads 1.23457e+06.
        return format_text("%g", load<double>(at));
    case kShortText:
        return std::string(reinterpret_cast<const char*>(at));
    case kLongText: {
        CHeapText heap = load<CHeapText>(at);
        // The stored length includes the terminating zero, which is dropped here; the test for
        // zero keeps the subtraction from wrapping.
        return heap.length == 0 ? std::string() : std::string(heap.data, heap.length - 1);
    }
    case kInt64:
        return format_text("%" PRId64, load<int64_t>(at));
    case kUInt64:
        return format_text("%" PRIu64, load<uint64_t>(at));
    default:
        return std::string();
    }
}

// One pass, left to right: a placeholder is "%" and one digit 1-9, so "%10" is argument 1 and
// "0", and no argument's text is searched again (a client's file name "%2" stays as it is).
std::string CMessage::formatted() const {
    std::string out;
    out.reserve(m_format.size() + 32);
    const size_t n = m_format.size();
    for (size_t i = 0; i < n; ++i) {
        char c = m_format[i];
        if (c == '%' && i + 1 < n && m_format[i + 1] >= '1' && m_format[i + 1] <= '9') {
            uint64_t index = uint64_t(m_format[i + 1] - '1');
            // A placeholder without an argument is copied unchanged: "%1 of %2" with the single
            // argument 7 gives "7 of %2".
            if (index < m_count) {
                out += _argumentText(index);
                // Skips the digit; the loop's own step then moves on to the character after it.
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// The reference points into this object, and the next call, a clear or an assignment changes the
// text behind it.
const std::string& CMessage::text() {
    m_text = formatted();
    return m_text;
}

} // namespace hlx
