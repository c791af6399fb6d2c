#pragma once

#include "oodb/CDBResultClone.h"
#include "oodb_persistence/CPrstAccessParticipant.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstFKAttr.h"
#include "oodb_persistence/CPrstID.h"
#include "oodb_persistence/CPrstLink2Many.h"
#include "oodb_persistence/CPrstLinkIterator.h"
#include "oodb_persistence/CPrstUserBase.h"
#include "oodb_persistence/CPrstUtil.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <type_traits>

// A one-to-many relation from the owner (of class SRC) to objects of class DEST, one link record per
// link in a link table. The attribute keeps the owner's links in a cache that it loads, whole, on
// first use after the owner was made or reloaded; it adds and removes links, and commits, refreshes,
// rolls back and removes them with the owner. Callers see destinations, never the records. Its own
// value is the key of the last link (-1 for none); the owner's record also holds, under the column
// followed by "_SC", the condition that selects the links.
//
// Ownership: the owner owns the attribute, the attribute its cache and its removed list, they own the
// records, and each record owns its destination; a record refers back to the owner without owning
// it, and forgets it when the owner goes first. An object handed to push_back belongs to its link
// from then on.
//
// DEST_PTR is the pointer in which the accessors hand out a destination: the record's own owning
// pointer for these links; the two-way links, whose records never own their ends, hand out link
// pointers.
//
// The links whose rows a commit in write access deleted are kept until the access ends: when it is
// cancelled they are removed links again, for the next commit to delete.
template <class SRC, class DEST, class DEST_PTR = typename CPrstLink2Many<SRC, DEST>::dest_ptr_t>
class CPrstLink2ManyAttr : public CPrstFKAttr<SRC, DEST>,
                           public CIPrstLinkCollection<CPrstLink2Many<SRC, DEST>>,
                           public CPrstAccessParticipant {
public:
    using link_t = CPrstLink2Many<SRC, DEST>;
    using link_ptr_t = CPrstObjectPtr<link_t>;
    using dest_ptr_t = DEST_PTR;
    using cache_t = std::deque<link_ptr_t>;
    using coll_t = IteratorColl<link_t>;
    using iterator = CPrstLinkIterator<link_t, coll_t>;

    // Cache states.
    static constexpr int32_t kNeverLoaded = 0;
    static constexpr int32_t kReloadPending = 1;
    static constexpr int32_t kLoaded = 2;

    // The link class id names the record class and, in its top-level id, the link table (key -1).
    CPrstLink2ManyAttr(const std::string& column, const std::string& table, const CPrstID& linkClassID, SRC* owner,
                       const std::string& linkTable, const std::string& extraFilter)
        : CPrstFKAttr<SRC, DEST>(column, table, owner), m_linkClassID(linkClassID), m_extraFilter(extraFilter),
          m_util(this, _session(owner)), m_linkTable(linkTable), m_source(owner) {
        this->setValue(m_linkClassID.topLevel().pk());
    }
    // The other's link class, filter and table for another owner, with nothing loaded.
    CPrstLink2ManyAttr(const CPrstLink2ManyAttr& other, SRC* owner)
        : CPrstFKAttr<SRC, DEST>(other, owner), m_linkClassID(other.m_linkClassID), m_extraFilter(other.m_extraFilter),
          m_util(this, _session(owner)), m_linkTable(other.m_linkTable), m_source(owner) {
        this->setValue(m_linkClassID.topLevel().pk());
    }
    CPrstLink2ManyAttr(const CPrstLink2ManyAttr&) = delete;
    // Takes the other's description and flags and its value; the links stay.
    CPrstLink2ManyAttr& operator=(const CPrstLink2ManyAttr& other) {
        if (this == &other)
            return *this;
        m_linkClassID = other.m_linkClassID;
        m_extraFilter = other.m_extraFilter;
        m_linkTable = other.m_linkTable;
        m_removeDestinations = other.m_removeDestinations;
        m_loadOnEvent = other.m_loadOnEvent;
        m_state = kNeverLoaded;
        this->setValue(m_linkClassID.topLevel().pk());
        CPrstAttr<int32_t>::operator=(other);
        return *this;
    }
    // The records that outlive the owner (held by a copy of a link pointer) forget it first.
    ~CPrstLink2ManyAttr() override {
        _forget(m_cache);
        _forget(m_removed);
        _forget(m_keptRemoved);
        if (!m_cache.empty())
            _reset(m_cache);
        _reset(m_removed);
    }

    // Sequence access. Each first makes the cache current.
    virtual dest_ptr_t pop_back(bool removeFlag) {
        _ensureCurrent();
        if (m_cache.empty())
            hlx::raise<CPrstException<11>>(HLX_SITE("CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::pop_back"),
                                           HLX_MSG("Cannot remove link cache element."),
                                           HLX_MSG("Link cache is empty."));
        const link_ptr_t link = m_cache.back();
        m_cache.pop_back();
        _setValueFromCache();
        return _takeOut(link, removeFlag);
    }
    virtual dest_ptr_t pop_front(bool removeFlag) {
        _ensureCurrent();
        if (m_cache.empty())
            hlx::raise<CPrstException<11>>(HLX_SITE("CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::pop_front"),
                                           HLX_MSG("Cannot remove link cache element."),
                                           HLX_MSG("Link cache is empty."));
        const link_ptr_t link = m_cache.front();
        m_cache.pop_front();
        _setValueFromCache();
        return _takeOut(link, removeFlag);
    }
    virtual dest_ptr_t back() {
        _ensureCurrent();
        if (m_cache.empty())
            hlx::raise<CPrstException<11>>(HLX_SITE("CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::back"),
                                           HLX_MSG("Cannot reference link cache element."),
                                           HLX_MSG("Link cache is empty."));
        return _destOf(m_cache.back());
    }
    virtual dest_ptr_t front() {
        _ensureCurrent();
        if (m_cache.empty())
            hlx::raise<CPrstException<11>>(HLX_SITE("CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::front"),
                                           HLX_MSG("Cannot reference link cache element."),
                                           HLX_MSG("Link cache is empty."));
        return _destOf(m_cache.front());
    }
    // The object belongs to the new link.
    virtual void push_back(DEST* object) {
        _ensureCurrent();
        _append(m_util.persist(std::make_unique<link_t>(this->columnName(), m_source, _destAttrName(), object,
                                                        m_linkTable, m_source->isPersistent())));
    }
    virtual void push_back(const dest_ptr_t& pointer) {
        _ensureCurrent();
        _append(m_util.persist(std::make_unique<link_t>(this->columnName(), _sourcePointer(), _destAttrName(),
                                                        _linkDest(pointer), m_linkTable, m_source->isPersistent())));
    }
    virtual dest_ptr_t operator[](int32_t position) {
        _ensureCurrent();
        const int32_t size = static_cast<int32_t>(m_cache.size());
        if (position < 0 || position >= size)
            hlx::raise<CPrstException<11>>(HLX_SITE("CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::operator[]"),
                                           HLX_MSG("Cannot reference element %1 within range <0,%2>.")
                                               .push(position)
                                               .push(position < 0 ? 0 : size),
                                           HLX_MSG("Out of bounds."));
        return _destOf(m_cache[static_cast<size_t>(position)]);
    }
    virtual uint32_t size() {
        _ensureCurrent();
        return static_cast<uint32_t>(m_cache.size());
    }

    // The owner's links: (T.SRC_ATTR_NAME = 'column' AND T.SRC_ATTR_REF = key), T the link table,
    // and the extra filter.
    virtual std::string linkCondition() const {
        std::string condition = "(" + m_linkTable + "." + SRC_ATTR_NAME() + " = '" + this->columnName() + "' AND " +
                                m_linkTable + "." + SRC_ATTR_REF() + " = " + std::to_string(_ownerKey()) + ")";
        if (!m_extraFilter.empty())
            condition += " AND (" + m_extraFilter + ")";
        return condition;
    }
    virtual hlx::CStringMap linkKeys() const {
        hlx::CStringMap keys;
        keys.set(SRC_ATTR_NAME(), this->columnName());
        keys.set(SRC_ATTR_REF(), _ownerKey());
        return keys;
    }
    virtual std::string lookupName() const { return LINK2MANY_SRC_REF_NAME(); }
    virtual bool fromString(const std::string&) {
        hlx::raise<CPrstException<15>>(HLX_SITE("CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::string"),
                                       HLX_MSG("Cannot deserialize persistent collections."),
                                       HLX_MSG("No support for it."));
    }
    // "Entry0", "Entry1", ...: the text forms of the destinations, in the collection's order.
    virtual std::string string() {
        _ensureCurrent();
        hlx::CStringMap entries;
        int32_t position = 0;
        _eachLink([&](link_ptr_t& link) {
            entries.set("Entry" + std::to_string(position++), link->destRef().pointer()->string());
        });
        return entries.string();
    }
    // An owner whose row was never stored has no stored links: a pending reload reads nothing.
    void markNothingStored() {
        if (m_state == kReloadPending)
            m_state = kLoaded;
    }
    // Lets every link go, records unloaded, the removed ones included.
    virtual void resetCache() {
        _reset(m_cache);
        _reset(m_removed);
    }
    // Reads the owner's links into the cache. Into an empty cache every link comes; otherwise a link
    // already cached stays when it or its destination has changes to write, and is replaced by the
    // stored one when not; links not cached are appended.
    virtual void load(int32_t) {
        typename util_t::links_t loaded = m_util.selectLinks();
        const bool wasEmpty = m_cache.empty();
        for (const link_ptr_t& link : loaded) {
            if (!wasEmpty) {
                const auto cached = _findCached(link);
                if (cached != m_cache.end()) {
                    if (_needsWrite(*cached))
                        continue;
                    const link_ptr_t old = *cached;
                    m_cache.erase(cached);
                    onLinkRemoved(_destOf(old), false);
                }
            }
            m_cache.push_back(link);
        }
    }
    // With the remove-destinations and cascade flags, a link removed with the remove flag takes its
    // destination along.
    virtual void onLinkRemoved(const dest_ptr_t& destination, bool removeFlag) {
        if (!m_removeDestinations || !this->cascade() || !removeFlag)
            return;
        if (destination.object() == nullptr && !(destination.isPersistent() && destination.hasKey()))
            return;
        // Through the access, so that the link's own pointer gets what a load brings.
        destination->remove();
    }

    iterator begin() {
        _ensureCurrent();
        return iterator(coll_t(this), 0);
    }
    iterator end() {
        _ensureCurrent();
        return iterator(coll_t(this), _linkCount());
    }

    // The owner's commit: the key of the last link, and the condition under "_SC".
    void commit(int32_t mode, int32_t dbMode) override {
        this->commitValue(mode, dbMode);
        if (!this->owner()->isPersistent())
            return;
        const CDBResultPtr record = this->record(0);
        if (record.isNull())
            return;
        const std::string field = this->columnName() + LINK_CONDITION_SUFFIX();
        std::string stored;
        this->dbProxy()->toConverters().convertTo(field, linkCondition(), stored);
        if (!record->exists(field) || record->get(field) != stored) {
            record->set(field, stored);
            record->setModified(true);
            record->setHasData(true);
        }
    }
    // Before the owner's records: the removed links' rows are deleted.
    void preCommit(int32_t dbMode) override {
        for (link_ptr_t& link : m_removed) {
            link->_setAttrsState(this->cascade());
            link->commit(2, dbMode);
        }
        if (!m_removed.empty() && this->_joinAccess(this->owner()->controller()))
            m_keptRemoved.insert(m_keptRemoved.end(), m_removed.begin(), m_removed.end());
        m_removed.clear();
    }
    // After the owner's records: every link, with what it owns.
    void afterCommit(int32_t mode, int32_t dbMode) override {
        _eachLink([&](link_ptr_t& link) {
            link->_setAttrsState(this->cascade());
            link->commit(mode, dbMode);
        });
    }
    void refresh(int32_t mode, int32_t dbMode) override {
        if (!this->owner()->suppressAttrs())
            _eachLink([&](link_ptr_t& link) {
                link->_setAttrsState(this->cascade());
                link->refresh(mode, dbMode);
            });
        this->refreshValue(mode, dbMode);
        _readCondition();
    }
    void rollback(int32_t mode, int32_t dbMode) override {
        if (!this->owner()->suppressAttrs())
            _eachLink([&](link_ptr_t& link) {
                link->_setAttrsState(this->cascade());
                link->rollback(mode, dbMode);
            });
        this->rollbackValue(mode, dbMode);
        _readCondition();
    }
    // Events: 3 (the owner was made) marks a reload pending; 1 and 2 reload a fresh cache, 0 (after a
    // refresh) merges, and 4 (the first access) merges into a modified attribute and reloads
    // otherwise. Without load-on-event they only mark the cache loaded.
    int32_t afterReload(int32_t event, int32_t mode) override {
        switch (event) {
        case 3:
            m_state = kReloadPending;
            break;
        case 4:
            if (this->isModified()) {
                m_state = kLoaded;
                if (m_loadOnEvent)
                    load(mode);
                break;
            }
            [[fallthrough]];
        case 1:
        case 2:
            m_state = kLoaded;
            if (m_loadOnEvent) {
                resetCache();
                load(mode);
            }
            break;
        case 0:
            m_state = kLoaded;
            if (m_loadOnEvent)
                load(mode);
            break;
        default:
            break;
        }
        return 0;
    }
    // The owner goes: every link row with it, at its next commit.
    void onRemove() override {
        _ensureCurrent();
        while (!m_cache.empty())
            pop_back(true);
    }
    std::string dump() const override {
        std::string text = _dumpPrefix() + this->columnName() + "\n";
        const_cast<CPrstLink2ManyAttr*>(this)->_eachLink([&](link_ptr_t& link) {
            text += INDENT() + link->describeId() + "\n";
            text += INDENT() + link->describeAttrs() + "\n";
        });
        return text;
    }
    std::string dumpDetails() const override {
        hlx::CStringMap details;
        details.set(SRC_ATTR_REF(), this->prototypeName());
        return details.string();
    }
    // A join reaches the link table too.
    int32_t visit(std::string& joinText) override {
        joinText = joinText.empty() ? m_linkTable : joinText + "," + m_linkTable;
        return 0;
    }

    void setRemoveDestinations(bool remove) { m_removeDestinations = remove; }
    bool removeDestinations() const { return m_removeDestinations; }
    void setLoadOnEvent(bool load) { m_loadOnEvent = load; }
    bool loadOnEvent() const { return m_loadOnEvent; }
    int32_t state() const { return m_state; }
    const CPrstID& linkClassID() const { return m_linkClassID; }
    const std::string& extraFilter() const { return m_extraFilter; }
    const std::string& linkTable() const { return m_linkTable; }
    const std::string& peerAttrName() const { return m_peerAttrName; }
    // The links removed with the remove flag since the last commit.
    const cache_t& removedLinks() const { return m_removed; }

    uint32_t _linkCount() override { return static_cast<uint32_t>(m_cache.size()); }
    link_ptr_t& _linkAt(uint32_t position) override { return m_cache[position]; }

protected:
    using util_t = CPrstUtil<SRC, DEST, link_t, CPrstLink2ManyAttr>;

    static CPrstDBSession* _session(SRC* owner) { return static_cast<CPrstUserBase*>(owner)->contextSession(); }

    void _dropKept() override { m_keptRemoved.clear(); }
    void _restoreKept() override {
        m_removed.insert(m_removed.begin(), m_keptRemoved.begin(), m_keptRemoved.end());
        m_keptRemoved.clear();
    }

    // A reload pending (the owner was made or read again) happens now.
    void _ensureCurrent() {
        if (m_state == kReloadPending)
            afterReload(4, 2);
    }
    // Every link of the collection in use, in its order.
    virtual void _eachLink(const std::function<void(link_ptr_t&)>& visit) {
        for (link_ptr_t& link : m_cache)
            visit(link);
    }
    virtual std::string _dumpPrefix() const { return "Attributes of the CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::"; }

    // Takes a link out of its collection: with the remove flag on a persistent owner it goes to the
    // removed list, its cascade cleared and its row marked for deletion; then onLinkRemoved.
    dest_ptr_t _takeOut(const link_ptr_t& link, bool removeFlag) {
        dest_ptr_t destination = _destOf(link);
        if (removeFlag && m_source->isPersistent()) {
            m_removed.push_back(link);
            link->_setAttrsState(false);
            link->remove();
        }
        onLinkRemoved(destination, removeFlag);
        return destination;
    }
    // A record or its destination with something to write keeps its cached link at a reload.
    static bool _needsWrite(const link_ptr_t& link) {
        if (link->needsWrite())
            return true;
        const DEST* destination = link->destRef().pointer().object();
        return destination != nullptr && static_cast<const CPrstUserBase*>(destination)->needsWrite();
    }
    static int32_t _keyOf(const link_ptr_t& link) { return link.id().topLevel().pk(); }
    const std::string& _destAttrName() const {
        static const std::string oneWay = "NO BILINK";
        return m_peerAttrName.empty() ? oneWay : m_peerAttrName;
    }
    // The owner in peer mode, as every new link refers to it.
    typename link_t::src_ptr_t _sourcePointer() const {
        return typename link_t::src_ptr_t(_session(m_source), m_source, nullptr);
    }
    void _setPeerAttrName(const std::string& name) { m_peerAttrName = name; }
    void _setState(int32_t state) { m_state = state; }
    int32_t _ownerKey() const { return static_cast<const CPrstUserBase*>(m_source)->id().topLevel().pk(); }
    // The destination of a record of this attribute, as the accessors hand it out.
    dest_ptr_t _destOf(const link_ptr_t& link) const {
        if constexpr (std::is_same_v<dest_ptr_t, typename link_t::dest_ptr_t>)
            return link->dest();
        else
            return dest_ptr_t(_session(m_source), link->dest(), true);
    }
    // A destination handed in, as a record of this attribute holds it: a pointer of another kind by
    // its identity.
    typename link_t::dest_ptr_t _linkDest(const dest_ptr_t& pointer) const {
        if constexpr (std::is_same_v<dest_ptr_t, typename link_t::dest_ptr_t>)
            return pointer;
        else
            return typename link_t::dest_ptr_t(_session(m_source), pointer.id(), false, nullptr, nullptr);
    }
    // The owner's record holds the condition again.
    void _readCondition() {
        if (!this->owner()->isPersistent())
            return;
        const CDBResultPtr record = this->record(0);
        if (record.isNull() || !record->hasData())
            return;
        const std::string field = this->columnName() + LINK_CONDITION_SUFFIX();
        this->dbProxy()->fromConverters().convertFrom(field, record->exists(field) ? record->get(field) : "",
                                                      m_storedCondition);
    }
    SRC* source() const { return m_source; }
    util_t& util() { return m_util; }
    cache_t& removed() { return m_removed; }

    // The records of the links go back to unloaded; the list is emptied.
    static void _reset(cache_t& links) {
        for (link_ptr_t& link : links)
            if (link_t* record = link.object())
                record->_resetRecords();
        links.clear();
    }
    // The records that refer to the owner in peer mode keep its key only.
    void _forgetIn(link_ptr_t& link) const {
        if (link_t* record = link.object())
            record->_forgetSource(m_source);
    }
    void _forget(cache_t& links) const {
        for (link_ptr_t& link : links)
            _forgetIn(link);
    }

private:
    void _append(const link_ptr_t& link) {
        m_cache.push_back(link);
        this->setValue(_keyOf(link));
    }
    void _setValueFromCache() { this->setValue(m_cache.empty() ? -1 : _keyOf(m_cache.back())); }
    typename cache_t::iterator _findCached(const link_ptr_t& link) {
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
            if (it->id() == link.id())
                return it;
        return m_cache.end();
    }

    cache_t m_cache;
    cache_t m_removed;
    // The removed links whose rows the open write access deleted.
    cache_t m_keptRemoved;
    std::string m_peerAttrName;
    CPrstID m_linkClassID;
    std::string m_extraFilter;
    util_t m_util;
    std::string m_linkTable;
    int32_t m_state = kNeverLoaded;
    bool m_removeDestinations = false;
    bool m_loadOnEvent = true;
    SRC* m_source;
    // The condition as the owner's record last held it.
    std::string m_storedCondition;
};
