#pragma once

#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstUserClassPtr.h"
#include "standard/CException.h"

#include <cstdint>

// What an iterator walks: the links that a link attribute holds, in the attribute's order (its
// sequence or its key map), by position. The attribute answers for the collection it currently
// uses.
template <class LINK>
class CIPrstLinkCollection {
public:
    using link_ptr_t = CPrstObjectPtr<LINK>;

    virtual ~CIPrstLinkCollection() = default;
    virtual uint32_t _linkCount() = 0;
    // The link at the position, which is below _linkCount.
    virtual link_ptr_t& _linkAt(uint32_t position) = 0;
};

// The end of a link that an iterator hands out: its destination.
template <class LINK>
struct CPrstLinkDest {
    using dest_ptr_t = typename LINK::dest_ptr_t;
    static dest_ptr_t of(const CPrstObjectPtr<LINK>& link) { return link->dest(); }
};

// The attribute's collection as an iterator sees it, with the end of a link that it hands out.
template <class LINK, class DEST_PROXY = CPrstLinkDest<LINK>>
class IteratorColl {
public:
    using link_ptr_t = CPrstObjectPtr<LINK>;
    using dest_ptr_t = typename DEST_PROXY::dest_ptr_t;

    explicit IteratorColl(CIPrstLinkCollection<LINK>* collection) : m_collection(collection) {}

    uint32_t size() const { return m_collection->_linkCount(); }
    link_ptr_t& at(uint32_t position) const { return m_collection->_linkAt(position); }
    static dest_ptr_t dest(const link_ptr_t& link) { return DEST_PROXY::of(link); }

private:
    CIPrstLinkCollection<LINK>* m_collection;
};

// An iterator over the links of a link attribute. It holds its position as a count and finds the
// link by it at every access, so that it stays valid while the collection grows during a loop (an
// append to a sequence moves its elements). Two iterators are equal when their counts are; a loop
// compares against an end made after the collection last changed, so it also visits what was
// appended on the way.
template <class LINK, class COLL>
class CPrstLinkIterator {
public:
    using link_ptr_t = typename COLL::link_ptr_t;
    using dest_ptr_t = typename COLL::dest_ptr_t;

    CPrstLinkIterator(const COLL& collection, uint32_t position) : m_collection(collection), m_count(position) {}
    CPrstLinkIterator(const CPrstLinkIterator& other) = default;
    CPrstLinkIterator& operator=(const CPrstLinkIterator& other) = default;
    virtual ~CPrstLinkIterator() = default;

    bool operator==(const CPrstLinkIterator& other) const { return m_count == other.m_count; }
    bool operator!=(const CPrstLinkIterator& other) const { return m_count != other.m_count; }

    // Stays at the end once there.
    CPrstLinkIterator& operator++() {
        if (m_count < m_collection.size())
            ++m_count;
        return *this;
    }
    CPrstLinkIterator operator++(int) {
        CPrstLinkIterator before(*this);
        ++*this;
        return before;
    }

    // The link pointer at the position; an iterator at the end refers to nothing.
    link_ptr_t& operator*() const { return _link(); }
    link_ptr_t* operator->() const { return &_link(); }
    // The end of the link that the collection hands out (the destination of a one-way link).
    dest_ptr_t dest() const { return COLL::dest(_link()); }
    uint32_t position() const { return m_count; }

private:
    link_ptr_t& _link() const {
        const uint32_t size = m_collection.size();
        if (m_count >= size)
            hlx::raise<CPrstException<11>>(
                HLX_SITE("CPrstLinkIterator<LINK,COLL>::operator*"),
                HLX_MSG("Cannot reference element %1 within range <0,%2>.").push(m_count).push(size),
                HLX_MSG("Out of bounds."));
        return m_collection.at(m_count);
    }

    COLL m_collection;
    uint32_t m_count;
};
