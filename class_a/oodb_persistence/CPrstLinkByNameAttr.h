/*
 * Keeps links in the inherited map under their names and raises an exception when a name has no
 * usable link. Lookup and removal search through _find, which first makes the cache current;
 * insert does so explicitly before it passes a new record to _insert. Because the map orders names
 * by byte, iteration visits "Zeta" before "alpha". _keyOf ties loading to the same keys by reading
 * the name from each record.
 */
#pragma once

#include "oodb_persistence/CPrstLinkByName.h"
#include "oodb_persistence/CPrstLinkKeyedAttr.h"

#include <cstdint>
#include <memory>
#include <string>

// A link attribute whose links are keyed by name (byte order), one CPrstLinkByName record each: a
// role's capabilities by name. Positions are not names: operator[] with a position is refused.
template <class SRC, class DEST>
class CPrstLinkByNameAttr : public CPrstLinkKeyedAttr<SRC, DEST, std::string, CPrstLinkByName<SRC, DEST>> {
public:
    using named_link_t = CPrstLinkByName<SRC, DEST>;
    using base_t = CPrstLinkKeyedAttr<SRC, DEST, std::string, named_link_t>;
    using typename base_t::dest_ptr_t;
    using typename base_t::link_ptr_t;

    using base_t::base_t;
    // Takes the settings of the other attribute but not its map entries; the keyed base binds the
    // copy to the new owner's session.
    CPrstLinkByNameAttr(const CPrstLinkByNameAttr& other, SRC* owner) : base_t(other, owner) {}
    CPrstLinkByNameAttr(const CPrstLinkByNameAttr&) = delete;
    CPrstLinkByNameAttr& operator=(const CPrstLinkByNameAttr& other) {
        base_t::operator=(other);
        return *this;
    }
    ~CPrstLinkByNameAttr() override = default;

    dest_ptr_t operator[](const std::string& name) {
        const auto found = this->_find(name);
        // An absent name and an entry whose pointer holds no object end in the same exception. The
        // end test has to come first, as _holds dereferences the entry.
        if (found == this->links().end() || !base_t::_holds(found))
            hlx::raise<CPrstException<14>>(HLX_SITE("CPrstLinkByNameAttr<SRC_CLASS,REF_CLASS>::operator[]"),
                                           HLX_MSG("Unable to find element indexed by '%1'.").push(name),
                                           HLX_MSG("No such element."));
        return found->second->dest();
    }
    // An integer argument such as attr[0] matches this overload exactly. As an override it also
    // refuses positions when the call comes through a base reference.
    dest_ptr_t operator[](int32_t position) override {
        hlx::raise<CPrstException<14>>(
            HLX_SITE("CPrstLinkByNameAttr<SRC_CLASS,REF_CLASS>::operator[]"),
            HLX_MSG("Unable to find element indexed by %1.").push(position),
            HLX_MSG("The 'CPrstLinkByNameAttr' class does not support this type of indexing."));
    }
    // A link under the name; one that the name held goes to the removed list. The object belongs to
    // the new link.
    void insert(const std::string& name, DEST* object) {
        // Must precede _insert, which does not refresh the map: a link already stored under the
        // name has to be visible there to be moved to the removed list.
        this->_ensureCurrent();
        // The map key and the record's own name come from the same argument, which keeps the link
        // under one key across a reload.
        this->_insert(name,
                      std::make_unique<named_link_t>(name, this->columnName(), this->source(), this->_destAttrName(),
                                                     object, this->linkTable(), _persistent()));
    }
    void insert(const std::string& name, const dest_ptr_t& pointer) {
        this->_ensureCurrent();
        // Passes the source as a pointer object too, since the matching record constructor takes
        // both ends in that form.
        this->_insert(name,
                      std::make_unique<named_link_t>(name, this->columnName(), this->_sourcePointer(),
                                                     this->_destAttrName(), pointer, this->linkTable(), _persistent()));
    }
    // Takes the link of the name out and returns its destination.
    dest_ptr_t remove(const std::string& name, bool removeFlag) {
        const auto found = this->_find(name);
        // The exception is raised before anything changes, so a failed removal leaves the map and
        // the attribute's value as they were.
        if (found == this->links().end() || !base_t::_holds(found))
            hlx::raise<CPrstException<11>>(HLX_SITE("CPrstLinkByNameAttr<SRC_CLASS,REF_CLASS>::remove"),
                                           HLX_MSG("Unable to find element '%1' in cache with size %2.")
                                               .push(name)
                                               .push(static_cast<uint32_t>(this->links().size())),
                                           HLX_MSG("Element deleted or index out of bounds."));
        // _remove erases the entry first and then sets the value from the first remaining name, or
        // to -1 when the map is empty.
        return this->_remove(found, removeFlag);
    }

protected:
    // Called for each loaded link that gets filed; when two carry the same name, the later one
    // replaces the earlier.
    std::string _keyOf(const link_ptr_t& link) const override { return link->nameKey(); }
    std::string _dumpPrefix() const override { return "Attributes of the CPrstLinkByNameAttr<SRC_CLASS,REF_CLASS>::"; }

private:
    // Evaluated at each insert, so a link follows the state its owner has at that time; needs a
    // source that is not null.
    bool _persistent() const { return static_cast<const CPrstUserBase*>(this->source())->isPersistent(); }
};
