#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <type_traits>

namespace hlx {

template <class T, uint64_t N>
class CBuffer;

// Iterators hold the buffer and an index, not a pointer, so they survive the buffer's growth.
// Every at-end iterator equals every other one, whatever buffer it came from.
// Reverse iterators start at position = length and yield the element before their position,
// so they walk from the last element down to the first.
template <class T, uint64_t N, bool IsConst, bool IsReverse>
class CBufferBasicIterator {
    using Buffer = std::conditional_t<IsConst, const CBuffer<T, N>, CBuffer<T, N>>;
    using Element = std::conditional_t<IsConst, const T, T>;

public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Element*;
    using reference = Element&;

    CBufferBasicIterator() = default;
    CBufferBasicIterator(Buffer* buffer, uint64_t position, bool atEnd)
        : m_buffer(buffer), m_position(position), m_atEnd(atEnd) {}
    virtual ~CBufferBasicIterator() = default;

    Element& operator*() const { return (*m_buffer)[_index()]; }
    Element* operator->() const { return &(*m_buffer)[_index()]; }
    CBufferBasicIterator& operator++() {
        if constexpr (IsReverse) {
            if (m_position > 0)
                --m_position;
            if (m_position == 0)
                m_atEnd = true;
        } else {
            ++m_position;
            if (m_buffer == nullptr || m_position >= m_buffer->length())
                m_atEnd = true;
        }
        return *this;
    }
    CBufferBasicIterator operator++(int) {
        CBufferBasicIterator before(*this);
        ++*this;
        return before;
    }
    bool operator==(const CBufferBasicIterator& other) const {
        if (m_atEnd || other.m_atEnd)
            return m_atEnd && other.m_atEnd;
        return m_position == other.m_position && m_buffer == other.m_buffer;
    }
    bool operator!=(const CBufferBasicIterator& other) const { return !(*this == other); }

    uint64_t position() const { return m_position; }
    bool atEnd() const { return m_atEnd; }

private:
    uint64_t _index() const { return IsReverse ? m_position - 1 : m_position; }

    Buffer* m_buffer = nullptr;
    uint64_t m_position = 0;
    bool m_atEnd = true;
};

template <class T, uint64_t N>
using CBufferIterator = CBufferBasicIterator<T, N, false, false>;
template <class T, uint64_t N>
using CBufferConstIterator = CBufferBasicIterator<T, N, true, false>;
template <class T, uint64_t N>
using CBufferReverseIterator = CBufferBasicIterator<T, N, false, true>;
template <class T, uint64_t N>
using CBufferConstReverseIterator = CBufferBasicIterator<T, N, true, true>;

// A growable array of one-byte elements whose first N elements live inside the object, so
// small contents need no heap allocation. Growth doubles the capacity.
template <class T, uint64_t N>
class CBuffer {
    static_assert(sizeof(T) == 1 && std::is_trivially_copyable_v<T>, "CBuffer holds one-byte elements");
    static_assert(N > 0, "CBuffer needs an inline area");

public:
    using iterator = CBufferIterator<T, N>;
    using const_iterator = CBufferConstIterator<T, N>;
    using reverse_iterator = CBufferReverseIterator<T, N>;
    using const_reverse_iterator = CBufferConstReverseIterator<T, N>;

    explicit CBuffer(uint64_t capacityHint = N) {
        if (capacityHint > N) {
            m_data = new T[capacityHint]();
            m_capacity = capacityHint;
        }
    }
    CBuffer(const CBuffer& other) : CBuffer(other.m_capacity) { _copyFrom(other); }
    CBuffer& operator=(const CBuffer& other) {
        if (this != &other) {
            if (other.m_capacity > m_capacity)
                _reallocate(other.m_capacity);
            _copyFrom(other);
        }
        return *this;
    }
    virtual ~CBuffer() {
        if (m_capacity > N)
            delete[] m_data;
    }

    uint64_t length() const { return m_length; }
    uint64_t capacity() const { return m_capacity; }
    bool empty() const { return m_length == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }

    T& operator[](uint64_t index) { return m_data[index]; }
    const T& operator[](uint64_t index) const { return m_data[index]; }

    // Zeroes the whole storage, not only the used part.
    void clear() {
        std::memset(m_data, 0, m_capacity);
        m_length = 0;
    }
    void chop() {
        if (m_length > 0)
            --m_length;
    }
    void reserve(uint64_t count) {
        if (count > m_capacity)
            _grow(count);
    }
    // Grows when needed; bytes between the old and the new length keep what the storage held.
    void setLength(uint64_t length) {
        _room(length);
        m_length = length;
    }

    // Replaces the content; the source may lie inside this buffer's used bytes.
    void assign(const T* source, uint64_t count) {
        if (source == nullptr || count == 0) {
            m_length = 0;
            return;
        }
        if (count > m_capacity) {
            // A source this long cannot lie inside the storage, so nothing of it is lost here.
            m_length = 0;
            _grow(count);
        }
        std::memmove(m_data, source, count);
        m_length = count;
    }

    void append(const T* source, uint64_t count) {
        if (source == nullptr || count == 0)
            return;
        // The source may lie inside this buffer's own storage, which growth frees.
        if (m_length + count > m_capacity && !std::less<const T*>()(source, m_data) &&
            std::less<const T*>()(source, m_data + m_capacity)) {
            const uint64_t offset = static_cast<uint64_t>(source - m_data);
            _grow(m_length + count);
            source = m_data + offset;
        }
        _room(m_length + count);
        std::memmove(m_data + m_length, source, count);
        m_length += count;
    }
    void append(T value, uint64_t count) {
        if (count == 0)
            return;
        _room(m_length + count);
        std::memset(m_data + m_length, static_cast<unsigned char>(value), count);
        m_length += count;
    }
    uint64_t push_back(T value) {
        _room(m_length + 1);
        m_data[m_length] = value;
        return m_length++;
    }
    // The position must not lie beyond the length.
    void insert(uint64_t position, T value) {
        _room(m_length + 1);
        if (position < m_length)
            std::memmove(m_data + position + 1, m_data + position, m_length - position);
        m_data[position] = value;
        ++m_length;
    }
    void fill(uint64_t count, T value) {
        _room(count);
        std::memset(m_data, static_cast<unsigned char>(value), count);
        m_length = count;
    }

    iterator begin() { return iterator(this, 0, m_length == 0); }
    const_iterator begin() const { return const_iterator(this, 0, m_length == 0); }
    iterator end() {
        static const iterator sentinel;
        return sentinel;
    }
    const_iterator end() const {
        static const const_iterator sentinel;
        return sentinel;
    }
    reverse_iterator rbegin() { return reverse_iterator(this, m_length, m_length == 0); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(this, m_length, m_length == 0); }
    reverse_iterator rend() {
        static const reverse_iterator sentinel;
        return sentinel;
    }
    const_reverse_iterator rend() const {
        static const const_reverse_iterator sentinel;
        return sentinel;
    }

    bool operator==(const CBuffer& other) const {
        return m_length == other.m_length && (m_length == 0 || std::memcmp(m_data, other.m_data, m_length) == 0);
    }
    bool operator!=(const CBuffer& other) const { return !(*this == other); }
    bool operator<(const CBuffer& other) const {
        const uint64_t common = m_length < other.m_length ? m_length : other.m_length;
        const int order = common == 0 ? 0 : std::memcmp(m_data, other.m_data, common);
        return order != 0 ? order < 0 : m_length < other.m_length;
    }
    bool operator>(const CBuffer& other) const { return !(*this < other) && !(*this == other); }
    bool operator>=(const CBuffer& other) const { return !(*this < other); }
    bool operator<=(const CBuffer& other) const { return !(*this > other); }

private:
    void _copyFrom(const CBuffer& other) {
        if (other.m_length > 0)
            std::memcpy(m_data, other.m_data, other.m_length);
        m_length = other.m_length;
    }
    void _room(uint64_t needed) {
        if (needed > m_capacity)
            _grow(needed);
    }
    void _grow(uint64_t needed) {
        uint64_t capacity = m_capacity;
        while (capacity < needed) {
            if (capacity > UINT64_MAX / 2)
                throw std::bad_alloc();
            capacity *= 2;
        }
        _reallocate(capacity);
    }
    void _reallocate(uint64_t capacity) {
        T* heap = new T[capacity]();
        if (m_length > 0)
            std::memcpy(heap, m_data, m_length);
        if (m_capacity > N)
            delete[] m_data;
        m_data = heap;
        m_capacity = capacity;
    }

    T m_inline[N] = {};
    T* m_data = m_inline;
    uint64_t m_length = 0;
    uint64_t m_capacity = N;
};

} // namespace hlx
