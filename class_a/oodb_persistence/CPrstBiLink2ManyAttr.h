#pragma once

#include "oodb_persistence/CPrstBiLink2OrderedMany.h"
#include "oodb_persistence/CPrstBiLinkMany2Many.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstLink2ManyAttr.h"
#include "oodb_persistence/CPrstLinkIterator.h"
#include "oodb_persistence/CPrstLinkUserClassPtr.h"
#include "oodb_persistence/CPrstUserBase.h"
#include "oodb_persistence/CPrstUtil.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// One end of a two-way relation between objects of two classes (a domain group and its domains): the
// owner (of class SRC) sees the objects of class DEST at the other ends. ROLE 0 is the end that every
// link record names as its source (the group), ROLE 1 the one it names as its destination (the
// domain); both ends use the same record class REF_LINK<ROLE 0 class, ROLE 1 class>, and each end's
// attribute names the other's column as its peer attribute. One record per link is held by the
// attributes of both ends: a link made at either end enters the other end's cache at once when the
// owner is stored (persistent), and leaving it drops the record from there. The records are written,
// refreshed and rolled back with either owner; the side token of the record keeps the two
// attributes from doing it recursively, and the busy mark of the attribute at the far end (set by the
// record) skips that attribute's own pass over its records while the near end works on them.
//
// Ownership: each end's attribute owns a counted hold on the records it caches; a record never owns
// an end that made or took it (it refers to it, and an end that lets a record go makes it forget the
// end, which it then reaches by key), so no end keeps the other or itself alive. An object handed to
// push_back or insert stays its holder's. The accessors hand out the far ends as link pointers: a
// pointer to an object held elsewhere stays valid while that object lives.
//
// The load flag decides how the object's events reach the cache: when it is set they load as the
// one-way links do (event 2 taken as 3); when it is clear each event only marks a reload pending,
// which the next access makes.
template <class SRC, class DEST, template <class, class> class REF_LINK, int ROLE>
class CPrstBiLink2ManyAttr : public CPrstLink2ManyAttr<SRC, DEST, CPrstLinkUserClassPtr<DEST>>, public CIPrstBiLinkEnd {
    static_assert(ROLE == 0 || ROLE == 1, "a two-way link attribute is of role 0 or 1");
    template <class, class, template <class, class> class, int>
    friend class CPrstBiLink2ManyAttr;

public:
    using base_t = CPrstLink2ManyAttr<SRC, DEST, CPrstLinkUserClassPtr<DEST>>;
    // The classes of the record's source (ROLE 0) and destination (ROLE 1) ends.
    using source_t = std::conditional_t<ROLE == 0, SRC, DEST>;
    using member_t = std::conditional_t<ROLE == 0, DEST, SRC>;
    using link_t = REF_LINK<source_t, member_t>;
    using link_ptr_t = CPrstObjectPtr<link_t>;
    using cache_t = std::deque<link_ptr_t>;
    using dest_ptr_t = CPrstLinkUserClassPtr<DEST>;
    using own_ptr_t = CPrstLinkUserClassPtr<SRC>;
    using object_ptr_t = CPrstObjectPtr<DEST>;
    using peer_t = CPrstBiLink2ManyAttr<DEST, SRC, REF_LINK, 1 - ROLE>;
    using coll_t = IteratorColl<link_t, CDestProxy<link_t, ROLE>>;
    using iterator = CPrstLinkIterator<link_t, coll_t>;

    CPrstBiLink2ManyAttr(const std::string& column, const std::string& table, const CPrstID& linkClassID,
                         const std::string& peerAttrName, SRC* owner, const std::string& linkTable, bool loadFlag,
                         const std::string& extraFilter)
        : base_t(column, table, linkClassID, owner, linkTable, extraFilter), m_biUtil(this, base_t::_session(owner)),
          m_loadFlag(loadFlag) {
        this->_setPeerAttrName(peerAttrName);
    }
    // The other's description, peer and load flag for another owner, with nothing loaded.
    CPrstBiLink2ManyAttr(const CPrstBiLink2ManyAttr& other, SRC* owner)
        : base_t(other, owner), m_biUtil(this, base_t::_session(owner)), m_loadFlag(other.m_loadFlag) {
        this->_setPeerAttrName(other.peerAttrName());
    }
    CPrstBiLink2ManyAttr(const CPrstBiLink2ManyAttr&) = delete;
    CPrstBiLink2ManyAttr& operator=(const CPrstBiLink2ManyAttr& other) {
        if (this == &other)
            return *this;
        base_t::operator=(other);
        m_loadFlag = other.m_loadFlag;
        return *this;
    }
    // The records that the other end still holds forget this owner.
    ~CPrstBiLink2ManyAttr() override {
        _letGoAll(m_biCache);
        _letGoAll(m_biRemoved);
        _letGoAll(m_keptBiRemoved);
    }

    // Sequence access. Each first makes the cache current.
    dest_ptr_t pop_back(bool removeFlag) override {
        this->_ensureCurrent();
        if (m_biCache.empty())
            hlx::raise<CPrstException<11>>(
                HLX_SITE("CPrstBiLink2ManyAttr<SRC_CLASS,REF_CLASS,REF_LINK,ROLE>::pop_back"),
                HLX_MSG("Cannot remove link cache element."), HLX_MSG("Link cache is empty."));
        return _popBack(removeFlag);
    }
    dest_ptr_t pop_front(bool removeFlag) override {
        this->_ensureCurrent();
        if (m_biCache.empty())
            hlx::raise<CPrstException<11>>(
                HLX_SITE("CPrstBiLink2ManyAttr<SRC_CLASS,REF_CLASS,REF_LINK,ROLE>::pop_front"),
                HLX_MSG("Cannot remove link cache element."), HLX_MSG("Link cache is empty."));
        const link_ptr_t link = m_biCache.front();
        peer_t* peer = _peerOf(*link.object());
        m_biCache.pop_front();
        _setValueFromCache();
        return _detach(link, peer, removeFlag);
    }
    dest_ptr_t back() override {
        this->_ensureCurrent();
        if (m_biCache.empty())
            hlx::raise<CPrstException<11>>(HLX_SITE("CPrstBiLink2ManyAttr<SRC_CLASS,REF_CLASS,REF_LINK,ROLE>::back"),
                                           HLX_MSG("Cannot reference link cache element."),
                                           HLX_MSG("Link cache is empty."));
        return _farOf(m_biCache.back());
    }
    dest_ptr_t front() override {
        this->_ensureCurrent();
        if (m_biCache.empty())
            hlx::raise<CPrstException<11>>(HLX_SITE("CPrstBiLink2ManyAttr<SRC_CLASS,REF_CLASS,REF_LINK,ROLE>::front"),
                                           HLX_MSG("Cannot reference link cache element."),
                                           HLX_MSG("Link cache is empty."));
        return _farOf(m_biCache.front());
    }
    // A link to the object, which stays its holder's.
    void push_back(DEST* object) override {
        this->_ensureCurrent();
        _append(_persistent() ? object : nullptr, object != nullptr ? _user(object).id() : CPrstID());
    }
    void push_back(const dest_ptr_t& pointer) override {
        this->_ensureCurrent();
        _append(_toldObject(pointer), pointer.id());
    }
    void push_back(const object_ptr_t& pointer) {
        this->_ensureCurrent();
        _append(_persistent() && pointer.valid() ? pointer.object() : nullptr, pointer.id());
    }
    dest_ptr_t operator[](int32_t position) override {
        this->_ensureCurrent();
        const int32_t size = static_cast<int32_t>(m_biCache.size());
        if (position < 0 || position >= size)
            hlx::raise<CPrstException<11>>(
                HLX_SITE("CPrstBiLink2ManyAttr<SRC_CLASS,REF_CLASS,REF_LINK,ROLE>::operator[]"),
                HLX_MSG("Cannot reference element %1 within range <0,%2>.")
                    .push(position)
                    .push(position < 0 ? 0 : size),
                HLX_MSG("Out of bounds."));
        return _farOf(m_biCache[static_cast<size_t>(position)]);
    }
    uint32_t size() override {
        this->_ensureCurrent();
        return static_cast<uint32_t>(m_biCache.size());
    }

    // The owner's links by its role's columns: ROLE 0 "SRC_ATTR_NAME" and "BI_SRC_REF", ROLE 1
    // "DEST_ATTR_NAME" and "BI_DEST_REF".
    std::string linkCondition() const override { return linkConditionFor(_nameColumn(), _refColumn()); }
    hlx::CStringMap linkKeys() const override {
        hlx::CStringMap keys;
        keys.set(_nameColumn(), this->columnName());
        keys.set(_refColumn(), this->_ownerKey());
        return keys;
    }
    std::string lookupName() const override { return ROLE == 0 ? BILINK_SRC_REF_NAME() : BILINK_DEST_REF_NAME(); }
    bool fromString(const std::string&) override {
        hlx::raise<CPrstException<15>>(HLX_SITE("CPrstBiLink2ManyAttr<SRC_CLASS,REF_CLASS>::string"),
                                       HLX_MSG("CCannot deserialize persistent link objects."),
                                       HLX_MSG("No support for it."));
    }
    // "Entry0", "Entry1", ...: the text forms of the far ends, in the collection's order.
    std::string string() override {
        this->_ensureCurrent();
        hlx::CStringMap entries;
        int32_t position = 0;
        _eachBi([&](link_ptr_t& link) {
            entries.set("Entry" + std::to_string(position++), _farEnd(*link.object())->string());
        });
        return entries.string();
    }
    void resetCache() override {
        _letGoAll(m_biCache);
        _letGoAll(m_biRemoved);
    }
    // As the one-way links load, into the two-way sequence.
    void load(int32_t) override {
        const typename util_t::links_t loaded = m_biUtil.selectLinks();
        const bool wasEmpty = m_biCache.empty();
        for (const link_ptr_t& link : loaded) {
            if (!wasEmpty) {
                const auto cached = _findIn(m_biCache, link.object());
                if (cached != m_biCache.end()) {
                    if (_needsWrite(*cached))
                        continue;
                    const link_ptr_t old = *cached;
                    m_biCache.erase(cached);
                    _forgetOwner(old);
                    this->onLinkRemoved(_farOf(old), false);
                }
            }
            m_biCache.push_back(link);
        }
    }

    // The peer's part: the record leaves this end (the first cached link with the record's id); true
    // when it was here. The record forgets this owner.
    virtual bool dropPeerLink(link_t* record, int32_t) {
        this->_ensureCurrent();
        const auto found = _findIn(m_biCache, record);
        if (found == m_biCache.end())
            return false;
        const link_ptr_t link = *found;
        m_biCache.erase(found);
        _forgetOwner(link);
        _forgetOwnerIn(record);
        return true;
    }
    // Takes every link out without the remove flag.
    virtual void clearAll() {
        this->_ensureCurrent();
        for (uint32_t count = static_cast<uint32_t>(m_biCache.size()); count > 0 && !m_biCache.empty(); --count)
            _popBack(false);
    }
    // Appends every link of a fresh selection.
    virtual void rebuildCache() {
        for (const link_ptr_t& link : m_biUtil.selectLinks())
            m_biCache.push_back(link);
    }
    // The selection condition over the two given columns.
    virtual std::string linkConditionFor(const std::string& nameColumn, const std::string& refColumn) const {
        const std::string& table = this->linkClassID().topLevel().prototypeName();
        std::string condition = "(" + table + "." + nameColumn + " = '" + this->columnName() + "' AND " + table + "." +
                                refColumn + " = " + std::to_string(this->_ownerKey()) + ")";
        if (!this->extraFilter().empty())
            condition += " AND (" + this->extraFilter() + ")";
        return condition;
    }
    // Every link leaves the far ends' caches and stays in this one.
    virtual void releasePeers() {
        std::vector<link_ptr_t> links;
        _eachBi([&](link_ptr_t& link) { links.push_back(link); });
        for (link_ptr_t& link : links)
            if (peer_t* peer = _peerOf(*link.object()))
                peer->dropPeerLink(link.object(), ROLE);
    }

    iterator begin() {
        this->_ensureCurrent();
        return iterator(coll_t(&m_links), 0);
    }
    iterator end() {
        this->_ensureCurrent();
        return iterator(coll_t(&m_links), _biCount());
    }

    // Before the owner's records: the removed links' rows are deleted, by this side.
    void preCommit(int32_t dbMode) override {
        const cache_t removed(m_biRemoved);
        for (const link_ptr_t& link : removed) {
            link->_setAttrsState(this->cascade());
            link->commit(ROLE, 2, dbMode);
        }
        for (const link_ptr_t& link : removed)
            _forgetOwner(link);
        if (!removed.empty() && this->_joinAccess(this->owner()->controller()))
            m_keptBiRemoved.insert(m_keptBiRemoved.end(), removed.begin(), removed.end());
        m_biRemoved.clear();
    }
    // After the owner's records: every link, by this side. A link of an owner that is not stored is
    // not stored either.
    void afterCommit(int32_t mode, int32_t dbMode) override {
        if (!_persistent() || (m_busy && mode != 0 && mode != 2))
            return;
        for (link_ptr_t& link : _snapshot()) {
            link->_setAttrsState(this->cascade());
            link->commit(ROLE, mode, dbMode);
        }
    }
    void refresh(int32_t mode, int32_t dbMode) override {
        if (_persistent() && !this->owner()->suppressAttrs() && (!m_busy || mode == 0 || mode == 2))
            for (link_ptr_t& link : _snapshot()) {
                link->_setAttrsState(this->cascade());
                link->refresh(ROLE, mode, dbMode);
            }
        this->refreshValue(mode, dbMode);
        this->_readCondition();
    }
    void rollback(int32_t mode, int32_t dbMode) override {
        if (_persistent() && !this->owner()->suppressAttrs())
            for (link_ptr_t& link : _snapshot()) {
                link->_setAttrsState(this->cascade());
                link->rollback(ROLE, mode, dbMode);
            }
        this->rollbackValue(mode, dbMode);
        this->_readCondition();
    }
    int32_t afterReload(int32_t event, int32_t mode) override {
        if (m_loadFlag)
            return base_t::afterReload(event == 2 ? 3 : event, mode);
        // The first access loads.
        if (event == 4)
            return base_t::afterReload(event, mode);
        if (event >= 0 && event <= 3)
            this->_setState(base_t::kReloadPending);
        return 0;
    }
    // The owner goes: every link row with it, at its next commit, and the far ends let the links go.
    void onRemove() override {
        m_loadFlag = true;
        this->_ensureCurrent();
        while (!m_biCache.empty())
            _popBack(true);
    }
    std::string dump() const override {
        std::string text = this->_dumpPrefix() + this->columnName() + "\n";
        const_cast<CPrstBiLink2ManyAttr*>(this)->_eachBi([&](link_ptr_t& link) {
            text += INDENT() + link->describeId() + "\n";
            text += INDENT() + link->describeAttrs() + "\n";
        });
        return text;
    }
    bool isComposite() const override { return m_busy; }

    void _setBusy(bool busy) override { m_busy = busy; }
    bool isBusy() const override { return m_busy; }

    bool loadFlag() const { return m_loadFlag; }
    void setLoadFlag(bool load) { m_loadFlag = load; }
    // The links removed with the remove flag since the last commit.
    const cache_t& removedLinks() const { return m_biRemoved; }

protected:
    using util_t = CPrstUtil<SRC, DEST, link_t, CPrstBiLink2ManyAttr>;

    void _dropKept() override {
        base_t::_dropKept();
        m_keptBiRemoved.clear();
    }
    // The links go back to the removed list, referring to the owner again.
    void _restoreKept() override {
        base_t::_restoreKept();
        for (const link_ptr_t& link : m_keptBiRemoved)
            if (link_t* record = link.object())
                _ownEnd(*record).recall(this->source());
        m_biRemoved.insert(m_biRemoved.begin(), m_keptBiRemoved.begin(), m_keptBiRemoved.end());
        m_keptBiRemoved.clear();
    }

    // The collection in use: the sequence here, the key map of the keyed form.
    virtual uint32_t _biCount() { return static_cast<uint32_t>(m_biCache.size()); }
    virtual link_ptr_t& _biAt(uint32_t position) { return m_biCache[position]; }
    virtual void _eachBi(const std::function<void(link_ptr_t&)>& visit) {
        for (link_ptr_t& link : m_biCache)
            visit(link);
    }
    std::string _dumpPrefix() const override {
        return "Attributes of the CPrstBiLink2ManyAttr<SRC_CLASS,REF_CLASS,REF_LINK,ROLE>::";
    }

    static CPrstUserBase& _user(DEST* object) { return *object; }
    static const std::string& _nameColumn() { return ROLE == 0 ? SRC_ATTR_NAME() : DEST_ATTR_NAME(); }
    static const std::string& _refColumn() { return ROLE == 0 ? BI_SRC_REF() : BI_DEST_REF(); }
    static int32_t _keyOf(const link_ptr_t& link) { return link.id().topLevel().pk(); }

    // The record's pointers to this end and to the far one.
    static own_ptr_t& _ownEnd(link_t& record) {
        if constexpr (ROLE == 0)
            return record.biSrcRef().pointer();
        else
            return record.biDestRef().pointer();
    }
    static dest_ptr_t& _farEnd(link_t& record) {
        if constexpr (ROLE == 0)
            return record.biDestRef().pointer();
        else
            return record.biSrcRef().pointer();
    }
    // The column that the record names for the far end.
    static const std::string& _farColumn(const link_t& record) {
        if constexpr (ROLE == 0)
            return record.destAttrName().value();
        else
            return record.srcAttrName().value();
    }
    // The far end as the accessors hand it out.
    static dest_ptr_t _farOf(const link_ptr_t& link) { return CDestProxy<link_t, ROLE>::of(link); }

    bool _persistent() const { return static_cast<const CPrstUserBase*>(this->source())->isPersistent(); }
    CPrstDBSession* _ownSession() const { return base_t::_session(this->source()); }

    // The far object that a new link tells, or null: an owner that is stored tells the object that a
    // valid pointer holds or loads.
    DEST* _toldObject(const dest_ptr_t& pointer) const {
        if (!_persistent() || !pointer.valid())
            return nullptr;
        return pointer.object();
    }

    // The peer attribute on the far object: the one of the peer column, of this type and of the peer
    // class; refused otherwise.
    peer_t* _peerFor(DEST& far) const {
        CIPrstAttr* found = _user(&far).findAttrByColumn(this->peerAttrName());
        peer_t* peer =
            found != nullptr && found->typeName() == this->typeName() ? dynamic_cast<peer_t*>(found) : nullptr;
        if (peer == nullptr)
            _refusePeer();
        return peer;
    }
    [[noreturn]] void _refusePeer() const {
        hlx::raise<CPrstException<18>>(
            HLX_SITE("CPrstBiLink2ManyAttr<SRC_CLASS,REF_CLASS,REF_LINK,ROLE>::push_back"),
            HLX_MSG("Peer attribute %1 in bilink collection cannot be found or downcast to 'CPrstBiLinkManyAttr'.")
                .push(this->peerAttrName()),
            HLX_MSG("Both sides of a bilink collection must have the same type."));
    }
    // The peer attribute of a record that this end holds, when the owner is stored and the far end can
    // be reached (an end known by key is loaded); null when the far end has none.
    peer_t* _peerOf(link_t& record) const {
        if (!_persistent())
            return nullptr;
        dest_ptr_t& far = _farEnd(record);
        if (far.object() == nullptr && !far.hasKey())
            return nullptr;
        CPrstUserBase& object = *(*far);
        CIPrstAttr* found = object.findAttrByColumn(_farColumn(record));
        if (found == nullptr || found->typeName() != this->typeName())
            return nullptr;
        return dynamic_cast<peer_t*>(found);
    }

    // A new record between the owner and the far end, made by this side, with the key numbers given
    // (none, or a CPrstBiLinkKey). A far end that is told is referred to in memory; one that is not
    // by its key only, since nothing would make the record forget it.
    template <class... KEY>
    std::unique_ptr<link_t> _makeLink(DEST* told, const CPrstID& farID, const KEY&... key) const {
        CPrstDBSession* session = _ownSession();
        const own_ptr_t own(session, this->source(), nullptr);
        const CPrstSimpleID& top = farID.topLevel();
        const dest_ptr_t far = told != nullptr ? dest_ptr_t(session, told, nullptr)
                                               : dest_ptr_t(session,
                                                            CPrstID(farID.className(), farID.isComplex(),
                                                                    CPrstSimpleID(top.prototypeName(), top.pk())),
                                                            false, nullptr, nullptr);
        const bool persistent = _persistent();
        if constexpr (ROLE == 0)
            return std::make_unique<link_t>(key..., this->columnName(), own, this->peerAttrName(), far,
                                            this->linkTable(), persistent, ROLE);
        else
            return std::make_unique<link_t>(key..., this->peerAttrName(), far, this->columnName(), own,
                                            this->linkTable(), persistent, ROLE);
    }

    // A link from the owner to the far object: made, told to the peer (whose cache is made current
    // first, so that a later load does not drop it) and appended. A refusal changes nothing.
    void _append(DEST* told, const CPrstID& farID) {
        peer_t* peer = told != nullptr ? _peerFor(*told) : nullptr;
        if (peer != nullptr)
            peer->_ensureCurrent();
        const link_ptr_t link = m_biUtil.persist(_makeLink(told, farID));
        if (peer != nullptr)
            peer->_enterLink(link);
        m_biCache.push_back(link);
        this->setValue(_keyOf(link));
    }
    // The peer's part of a new link: a record of the same id that was cached goes first.
    void _enterLink(const link_ptr_t& link) {
        const auto found = _findIn(m_biCache, link.object());
        if (found != m_biCache.end()) {
            const link_ptr_t old = *found;
            m_biCache.erase(found);
            if (old.object() != link.object())
                _forgetOwner(old);
        }
        m_biCache.push_back(link);
    }

    dest_ptr_t _popBack(bool removeFlag) {
        const link_ptr_t link = m_biCache.back();
        peer_t* peer = _peerOf(*link.object());
        m_biCache.pop_back();
        _setValueFromCache();
        return _detach(link, peer, removeFlag);
    }
    // A link that left this end's collection: the peer drops it; with the remove flag on a stored
    // owner a link that the peer held (or that has no peer) goes to the removed list, removed by this
    // side; otherwise it forgets the owner. Then onLinkRemoved. Returns the far end.
    dest_ptr_t _detach(const link_ptr_t& link, peer_t* peer, bool removeFlag) {
        dest_ptr_t far = _farOf(link);
        const bool held = peer == nullptr || peer->dropPeerLink(link.object(), ROLE);
        if (removeFlag && _persistent() && held) {
            m_biRemoved.push_back(link);
            link->_setAttrsState(false);
            link->remove(ROLE);
        } else {
            _forgetOwner(link);
        }
        this->onLinkRemoved(far, removeFlag);
        return far;
    }

    // The record refers to this owner no longer; it reaches it by key.
    void _forgetOwnerIn(link_t* record) const {
        if (record == nullptr)
            return;
        if constexpr (ROLE == 0)
            record->_forgetSourceEnd(this->source());
        else
            record->_forgetDestEnd(this->source());
    }
    void _forgetOwner(const link_ptr_t& link) const { _forgetOwnerIn(link.object()); }
    // Lets every link of the list go: each forgets the owner, and the records that nothing else holds
    // go back to unloaded.
    void _letGoAll(cache_t& links) const {
        for (link_ptr_t& link : links)
            _letGo(link);
        links.clear();
    }
    void _letGo(link_ptr_t& link) const {
        link_t* record = link.object();
        if (record == nullptr)
            return;
        _forgetOwnerIn(record);
        if (record->refCount() == 1)
            record->_resetRecords();
    }

    // The entry that holds the record, or a record of its id.
    static bool _matches(const link_ptr_t& entry, const link_t* record) {
        const link_t* held = entry.object();
        if (held == record)
            return true;
        if (held == nullptr || record == nullptr || record->id().topLevel().pk() == -1)
            return false;
        return held->id() == record->id();
    }
    static typename cache_t::iterator _findIn(cache_t& links, const link_t* record) {
        for (auto it = links.begin(); it != links.end(); ++it)
            if (_matches(*it, record))
                return it;
        return links.end();
    }
    // A record or its far end in memory with something to write keeps its cached link at a reload.
    static bool _needsWrite(const link_ptr_t& link) {
        link_t* record = link.object();
        if (record == nullptr)
            return false;
        if (record->needsWrite())
            return true;
        const DEST* far = _farEnd(*record).object();
        return far != nullptr && static_cast<const CPrstUserBase*>(far)->needsWrite();
    }

    // The links in use, held for a pass whose nested work may change the collection.
    std::vector<link_ptr_t> _snapshot() {
        std::vector<link_ptr_t> links;
        _eachBi([&](link_ptr_t& link) { links.push_back(link); });
        return links;
    }

    util_t& _biUtil() { return m_biUtil; }
    cache_t& _biRemoved() { return m_biRemoved; }

private:
    // The collection in use, as an iterator reaches it.
    class CLinks : public CIPrstLinkCollection<link_t> {
    public:
        explicit CLinks(CPrstBiLink2ManyAttr* attribute) : m_attribute(attribute) {}
        uint32_t _linkCount() override { return m_attribute->_biCount(); }
        link_ptr_t& _linkAt(uint32_t position) override { return m_attribute->_biAt(position); }

    private:
        CPrstBiLink2ManyAttr* m_attribute;
    };

    void _setValueFromCache() { this->setValue(m_biCache.empty() ? -1 : _keyOf(m_biCache.back())); }

    cache_t m_biCache;
    cache_t m_biRemoved;
    // The removed links whose rows the open write access deleted; they forgot the owner.
    cache_t m_keptBiRemoved;
    util_t m_biUtil;
    bool m_busy = false;
    bool m_loadFlag;
    CLinks m_links{this};
};
