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
template <class T, uint64_t N>
class CBufferIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    CBufferIterator() = default;
    CBufferIterator(CBuffer<T, N>* buffer, uint64_t position, bool atEnd)
        : m_buffer(buffer), m_position(position), m_atEnd(atEnd) {}
    virtual ~CBufferIterator() = default;

    T& operator*() const { return (*m_buffer)[m_position]; }
    T* operator->() const { return &(*m_buffer)[m_position]; }
    CBufferIterator& operator++() {
        ++m_position;
        if (m_buffer == nullptr || m_position >= m_buffer->length())
            m_atEnd = true;
        return *this;
    }
    CBufferIterator operator++(int) {
        CBufferIterator before(*this);
        ++*this;
        return before;
    }
    bool operator==(const CBufferIterator& other) const {
        if (m_atEnd || other.m_atEnd)
            return m_atEnd && other.m_atEnd;
        return m_position == other.m_position && m_buffer == other.m_buffer;
    }
    bool operator!=(const CBufferIterator& other) const { return !(*this == other); }

    uint64_t position() const { return m_position; }
    bool atEnd() const { return m_atEnd; }

private:
    CBuffer<T, N>* m_buffer = nullptr;
    uint64_t m_position = 0;
    bool m_atEnd = true;
};

template <class T, uint64_t N>
class CBufferConstIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    CBufferConstIterator() = default;
    CBufferConstIterator(const CBuffer<T, N>* buffer, uint64_t position, bool atEnd)
        : m_buffer(buffer), m_position(position), m_atEnd(atEnd) {}
    virtual ~CBufferConstIterator() = default;

    const T& operator*() const { return (*m_buffer)[m_position]; }
    const T* operator->() const { return &(*m_buffer)[m_position]; }
    CBufferConstIterator& operator++() {
        ++m_position;
        if (m_buffer == nullptr || m_position >= m_buffer->length())
            m_atEnd = true;
        return *this;
    }
    CBufferConstIterator operator++(int) {
        CBufferConstIterator before(*this);
        ++*this;
        return before;
    }
    bool operator==(const CBufferConstIterator& other) const {
        if (m_atEnd || other.m_atEnd)
            return m_atEnd && other.m_atEnd;
        return m_position == other.m_position && m_buffer == other.m_buffer;
    }
    bool operator!=(const CBufferConstIterator& other) const { return !(*this == other); }

    uint64_t position() const { return m_position; }
    bool atEnd() const { return m_atEnd; }

private:
    const CBuffer<T, N>* m_buffer = nullptr;
    uint64_t m_position = 0;
    bool m_atEnd = true;
};

// Reverse iterators start at position = length and yield the element before their position,
// so they walk from the last element down to the first.
template <class T, uint64_t N>
class CBufferReverseIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    CBufferReverseIterator() = default;
    CBufferReverseIterator(CBuffer<T, N>* buffer, uint64_t position, bool atEnd)
        : m_buffer(buffer), m_position(position), m_atEnd(atEnd) {}
    virtual ~CBufferReverseIterator() = default;

    T& operator*() const { return (*m_buffer)[m_position - 1]; }
    T* operator->() const { return &(*m_buffer)[m_position - 1]; }
    CBufferReverseIterator& operator++() {
        if (m_position > 0)
            --m_position;
        if (m_position == 0)
            m_atEnd = true;
        return *this;
    }
    CBufferReverseIterator operator++(int) {
        CBufferReverseIterator before(*this);
        ++*this;
        return before;
    }
    bool operator==(const CBufferReverseIterator& other) const {
        if (m_atEnd || other.m_atEnd)
            return m_atEnd && other.m_atEnd;
        return m_position == other.m_position && m_buffer == other.m_buffer;
    }
    bool operator!=(const CBufferReverseIterator& other) const { return !(*this == other); }

    uint64_t position() const { return m_position; }
    bool atEnd() const { return m_atEnd; }

private:
    CBuffer<T, N>* m_buffer = nullptr;
    uint64_t m_position = 0;
    bool m_atEnd = true;
};

template <class T, uint64_t N>
class CBufferConstReverseIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    CBufferConstReverseIterator() = default;
    CBufferConstReverseIterator(const CBuffer<T, N>* buffer, uint64_t position, bool atEnd)
        : m_buffer(buffer), m_position(position), m_atEnd(atEnd) {}
    virtual ~CBufferConstReverseIterator() = default;

    const T& operator*() const { return (*m_buffer)[m_position - 1]; }
    const T* operator->() const { return &(*m_buffer)[m_position - 1]; }
    CBufferConstReverseIterator& operator++() {
        if (m_position > 0)
            --m_position;
        if (m_position == 0)
            m_atEnd = true;
        return *this;
    }
    CBufferConstReverseIterator operator++(int) {
        CBufferConstReverseIterator before(*this);
        ++*this;
        return before;
    }
    bool operator==(const CBufferConstReverseIterator& other) const {
        if (m_atEnd || other.m_atEnd)
            return m_atEnd && other.m_atEnd;
        return m_position == other.m_position && m_buffer == other.m_buffer;
    }
    bool operator!=(const CBufferConstReverseIterator& other) const { return !(*this == other); }

    uint64_t position() const { return m_position; }
    bool atEnd() const { return m_atEnd; }

private:
    const CBuffer<T, N>* m_buffer = nullptr;
    uint64_t m_position = 0;
    bool m_atEnd = true;
};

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
