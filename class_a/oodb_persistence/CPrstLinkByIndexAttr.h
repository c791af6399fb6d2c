/*
 * Looks up, inserts and removes links by unsigned number in the map inherited from
 * CPrstLinkKeyedAttr. Lookups and removals go through _find, which makes the cache current before
 * it searches; the insert methods do that step themselves and then hand a new record to _insert.
 * On loading, _keyOf supplies the number under which a record is filed, so the number in the
 * record and the map key have to agree.
 */
#pragma once

#include "oodb_persistence/CPrstLink2OrderedMany.h"
#include "oodb_persistence/CPrstLinkKeyedAttr.h"

#include <cstdint>
#include <memory>
#include <string>

// A link attribute whose links are keyed by sequence number (unsigned), one CPrstLink2OrderedMany
// record each, iterated in number order: the domain ids of a membership set.
template <class SRC, class DEST>
class CPrstLinkByIndexAttr : public CPrstLinkKeyedAttr<SRC, DEST, uint32_t, CPrstLink2OrderedMany<SRC, DEST>> {
public:
    using ordered_link_t = CPrstLink2OrderedMany<SRC, DEST>;
    using base_t = CPrstLinkKeyedAttr<SRC, DEST, uint32_t, ordered_link_t>;
    using typename base_t::dest_ptr_t;
    using typename base_t::link_ptr_t;

    using base_t::base_t;
    // The copy belongs to the given owner and starts with an empty map, since the keyed base does
    // not copy the entries.
    CPrstLinkByIndexAttr(const CPrstLinkByIndexAttr& other, SRC* owner) : base_t(other, owner) {}
    CPrstLinkByIndexAttr(const CPrstLinkByIndexAttr&) = delete;
    CPrstLinkByIndexAttr& operator=(const CPrstLinkByIndexAttr& other) {
        base_t::operator=(other);
        return *this;
    }
    ~CPrstLinkByIndexAttr() override = default;

    // Chosen for unsigned arguments: attr[3u] comes here, while attr[3] takes the int32_t overload
    // below.
    dest_ptr_t operator[](uint32_t sequence) {
        const auto found = this->_find(sequence);
        if (found == this->links().end())
            _noSuchElement(std::to_string(sequence));
        return found->second->dest();
    }
    // A number given as a position is looked up as a sequence number.
    dest_ptr_t operator[](int32_t position) override {
        const auto found = this->_find(static_cast<uint32_t>(position));
        // The cast turns -1 into 4294967295, which could be a real key, so a negative position is
        // refused even when the search found an entry.
        if (position < 0 || found == this->links().end())
            _noSuchElement(std::to_string(position));
        // An entry can exist while its pointer holds no object; that case gets its own message
        // instead of a call through the empty pointer.
        if (!base_t::_holds(found))
            hlx::raise<CPrstException<14>>(
                HLX_SITE("CPrstLinkByIndexAttr<SRC_CLASS,REF_CLASS>::operator[]"),
                HLX_MSG("Unable to find element indexed by %1.").push(position),
                HLX_MSG("The 'CPrstLinkByIndexAttr' class does not support this type of indexing."));
        return found->second->dest();
    }
    // A link under the number; one that the number held goes to the removed list. The object belongs
    // to the new link.
    void insert(uint32_t sequence, DEST* object) {
        // _insert searches the map as it stands. With a stale map, a link already stored under the
        // number could be missed and would not reach the removed list.
        this->_ensureCurrent();
        // The number goes in twice, as the map key and into the record, so that a reload files the
        // link under the same key.
        this->_insert(sequence, std::make_unique<ordered_link_t>(sequence, this->columnName(), this->source(),
                                                                 this->_destAttrName(), object, this->linkTable(),
                                                                 _persistent()));
    }
    void insert(uint32_t sequence, const dest_ptr_t& pointer) {
        this->_ensureCurrent();
        this->_insert(sequence, std::make_unique<ordered_link_t>(sequence, this->columnName(), this->_sourcePointer(),
                                                                 this->_destAttrName(), pointer, this->linkTable(),
                                                                 _persistent()));
    }
    // Takes the link of the number out and returns its destination.
    dest_ptr_t remove(uint32_t sequence, bool removeFlag) {
        const auto found = this->_find(sequence);
        // The end test comes first because _holds dereferences the entry.
        if (found == this->links().end() || !base_t::_holds(found))
            hlx::raise<CPrstException<11>>(HLX_SITE("CPrstLinkByIndexAttr<SRC_CLASS,REF_CLASS>::remove"),
                                           HLX_MSG("Unable to find element %1 in cache with size %2.")
                                               .push(sequence)
                                               .push(static_cast<uint32_t>(this->links().size())),
                                           HLX_MSG("Element deleted or index out of bounds."));
        // With links under 2, 5 and 9, removing 5 leaves the attribute's value at the key of the
        // link under 2; removing the last link sets it to -1.
        return this->_remove(found, removeFlag);
    }

protected:
    // If two loaded records carry the same number, the one loaded later takes the entry.
    uint32_t _keyOf(const link_ptr_t& link) const override { return link->seqNr(); }
    std::string _dumpPrefix() const override { return "Attributes of the CPrstLinkByIndexAttr<SRC_CLASS,REF_CLASS>::"; }

private:
    // Never returns, so the callers can dereference the found entry right after their test.
    [[noreturn]] void _noSuchElement(const std::string& number) const {
        hlx::raise<CPrstException<14>>(HLX_SITE("CPrstLinkByIndexAttr<SRC_CLASS,REF_CLASS>::operator[]"),
                                       HLX_MSG("Unable to find element indexed by %1.").push(number),
                                       HLX_MSG("No such element."));
    }
    // A new link takes over the owner's persistent state at the moment of the insert; source() is
    // dereferenced and must not be null.
    bool _persistent() const { return static_cast<const CPrstUserBase*>(this->source())->isPersistent(); }
};
