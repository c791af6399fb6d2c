#pragma once

#include "oodb_persistence/CPrstBiLink2ManyAttr.h"
#include "oodb_persistence/CPrstBiLinkKey.h"
#include "oodb_persistence/CPrstException.h"
#include "standard/CException.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <string>

// One end of a two-way relation whose links are keyed by a CPrstBiLinkKey, the same at both ends (for
// domain groups and domains: the group's id, the domain's id): a link entered at either end is under
// the same key in the other end's map. Loading, commit, refresh, rollback, owner removal, size and
// iteration (in key order) work on the key map; pop_back is refused, and the other sequence
// operations act on the two-way sequence, which nothing else here reads. The value is the key of the
// link last entered, or after a removal that of the link under the largest key (-1 for none).
template <class SRC, class DEST, template <class, class> class REF_LINK, int ROLE>
class CPrstBiLinkByIndexAttr : public CPrstBiLink2ManyAttr<SRC, DEST, REF_LINK, ROLE> {
    template <class, class, template <class, class> class, int>
    friend class CPrstBiLinkByIndexAttr;

public:
    using base_t = CPrstBiLink2ManyAttr<SRC, DEST, REF_LINK, ROLE>;
    using typename base_t::dest_ptr_t;
    using typename base_t::link_ptr_t;
    using typename base_t::link_t;
    using typename base_t::object_ptr_t;
    using map_t = std::map<CPrstBiLinkKey, link_ptr_t>;
    using peer_index_t = CPrstBiLinkByIndexAttr<DEST, SRC, REF_LINK, 1 - ROLE>;

    using base_t::base_t;
    CPrstBiLinkByIndexAttr(const CPrstBiLinkByIndexAttr& other, SRC* owner) : base_t(other, owner) {}
    CPrstBiLinkByIndexAttr(const CPrstBiLinkByIndexAttr&) = delete;
    CPrstBiLinkByIndexAttr& operator=(const CPrstBiLinkByIndexAttr& other) {
        base_t::operator=(other);
        return *this;
    }
    ~CPrstBiLinkByIndexAttr() override {
        for (auto& entry : m_map)
            this->_letGo(entry.second);
        m_map.clear();
    }

    using base_t::operator[];
    // The far end of the link under the key.
    dest_ptr_t operator[](const CPrstBiLinkKey& key) {
        this->_ensureCurrent();
        const auto found = m_map.find(key);
        if (found == m_map.end())
            _noSuchKey<14>(key, "Element does not exist.");
        if (found->second.object() == nullptr)
            _noSuchKey<11>(key, "The CPrstBiLinkByIndexAttr class does not support this type of indexing.");
        return this->_farOf(found->second);
    }
    // The far end of the link that reaches the object (held or stored under its key).
    virtual dest_ptr_t operator[](const DEST* object) {
        this->_ensureCurrent();
        for (auto& entry : m_map)
            if (entry.second.object() != nullptr && _reaches(*entry.second.object(), object))
                return this->_farOf(entry.second);
        _noSuchKey<11>(CPrstBiLinkKey(), "The CPrstBiLinkByIndexAttr class does not support this type of indexing.");
    }
    // A link under the key to the object that the pointer holds or loads; when the owner is stored it
    // enters this map and the peer's under the key, a link there going as by remove with the remove
    // flag. Otherwise neither map changes.
    void insert(const CPrstBiLinkKey& key, const dest_ptr_t& pointer) {
        this->_ensureCurrent();
        _insert(key, this->_toldObject(pointer), pointer.id());
    }
    void insert(const CPrstBiLinkKey& key, const object_ptr_t& pointer) {
        this->_ensureCurrent();
        _insert(key, this->_persistent() && pointer.valid() ? pointer.object() : nullptr, pointer.id());
    }
    // Takes the link of the key out and returns its far end.
    dest_ptr_t remove(const CPrstBiLinkKey& key, bool removeFlag) {
        this->_ensureCurrent();
        const auto found = m_map.find(key);
        if (found == m_map.end() || found->second.object() == nullptr)
            hlx::raise<CPrstException<11>>(
                HLX_SITE("CPrstBiLinkByIndexAttr<SRC_CLASS,REF_CLASS,REF_LINK,ROLE>::remove"),
                HLX_MSG("Unable to find element indexed by <%1,%2>. There are %3 elements in the cache, which are: %4.")
                    .push(key.first())
                    .push(key.second())
                    .push(static_cast<uint32_t>(m_map.size()))
                    .push(_keysText()),
                HLX_MSG("Element deleted or index out of bounds."));
        const link_ptr_t link = found->second;
        auto* peer = this->_peerOf(*link.object());
        m_map.erase(found);
        _setValueFromMap();
        return this->_detach(link, peer, removeFlag);
    }
    bool contains(const CPrstBiLinkKey& key) {
        this->_ensureCurrent();
        return m_map.count(key) != 0;
    }
    // Empties the map in memory only: no link row changes and nothing is reloaded, so the map stays
    // empty until the next reload; the peers' maps keep their entries.
    void clearIndex() {
        for (auto& entry : m_map)
            this->_letGo(entry.second);
        m_map.clear();
    }
    dest_ptr_t pop_back(bool) override {
        hlx::raise<CPrstException<11>>(HLX_SITE("CPrstBiLink2ManyAttr<SRC_CLASS,REF_CLASS,REF_LINK,ROLE>::pop_back"),
                                       HLX_MSG("Cannot remove element."),
                                       HLX_MSG("This method is not supported for this container."));
    }
    uint32_t size() override {
        this->_ensureCurrent();
        return static_cast<uint32_t>(m_map.size());
    }
    void resetCache() override {
        for (auto& entry : m_map)
            this->_letGo(entry.second);
        m_map.clear();
        base_t::resetCache();
    }
    // As the sequence loads, by the key that each link carries; only for the modes 0 and 2.
    void load(int32_t mode) override {
        if (mode != 0 && mode != 2)
            return;
        const typename base_t::util_t::links_t loaded = this->_biUtil().selectLinks();
        const bool wasEmpty = m_map.empty();
        for (const link_ptr_t& link : loaded) {
            if (!wasEmpty) {
                const auto cached = _findCached(link.object());
                if (cached != m_map.end()) {
                    if (base_t::_needsWrite(cached->second))
                        continue;
                    const link_ptr_t old = cached->second;
                    m_map.erase(cached);
                    this->_forgetOwner(old);
                    this->onLinkRemoved(this->_farOf(old), false);
                }
            }
            _file(link->key(), link);
        }
    }
    // The owner goes: every link row with it, at its next commit.
    void onRemove() override {
        this->setLoadFlag(true);
        this->_ensureCurrent();
        while (!m_map.empty()) {
            const auto first = m_map.begin();
            const link_ptr_t link = first->second;
            auto* peer = this->_peerOf(*link.object());
            m_map.erase(first);
            this->_detach(link, peer, true);
        }
        this->setValue(-1);
    }
    bool dropPeerLink(link_t* record, int32_t side) override {
        this->_ensureCurrent();
        const auto found = _findCached(record);
        if (found == m_map.end())
            return base_t::dropPeerLink(record, side);
        const link_ptr_t link = found->second;
        m_map.erase(found);
        this->_forgetOwner(link);
        this->_forgetOwnerIn(record);
        return true;
    }
    void clearAll() override {
        this->_ensureCurrent();
        while (!m_map.empty()) {
            const auto first = m_map.begin();
            const link_ptr_t link = first->second;
            auto* peer = this->_peerOf(*link.object());
            m_map.erase(first);
            this->_detach(link, peer, false);
        }
        this->setValue(-1);
    }
    void rebuildCache() override {
        for (const link_ptr_t& link : this->_biUtil().selectLinks())
            _file(link->key(), link);
    }

protected:
    uint32_t _biCount() override { return static_cast<uint32_t>(m_map.size()); }
    link_ptr_t& _biAt(uint32_t position) override { return std::next(m_map.begin(), position)->second; }
    void _eachBi(const std::function<void(link_ptr_t&)>& visit) override {
        for (auto& entry : m_map)
            visit(entry.second);
    }
    std::string _dumpPrefix() const override {
        return "Attributes of the CPrstBiLinkByIndexAttr<SRC_CLASS,REF_CLASS,REF_LINK,ROLE>::";
    }

private:
    // A link that would enter neither map (an owner not stored, an invalid pointer) is not made.
    void _insert(const CPrstBiLinkKey& key, DEST* told, const CPrstID& farID) {
        if (told == nullptr)
            return;
        peer_index_t* peer = dynamic_cast<peer_index_t*>(this->_peerFor(*told));
        if (peer == nullptr)
            this->_refusePeer();
        peer->_ensureCurrent();
        const auto found = m_map.find(key);
        const bool replaces = found != m_map.end() && found->second.object() != nullptr;
        auto* oldPeer = replaces ? this->_peerOf(*found->second.object()) : nullptr;
        const link_ptr_t link = this->_biUtil().persist(this->_makeLink(told, farID, key));
        if (found == m_map.end()) {
            m_map.emplace(key, link);
        } else {
            const link_ptr_t old = found->second;
            found->second = link;
            if (replaces)
                this->_detach(old, oldPeer, true);
        }
        peer->_enterKeyed(key, link);
        this->setValue(base_t::_keyOf(link));
    }
    // The peer's part of a new link: it replaces what the key held.
    void _enterKeyed(const CPrstBiLinkKey& key, const link_ptr_t& link) {
        const auto found = m_map.find(key);
        if (found == m_map.end()) {
            m_map.emplace(key, link);
            return;
        }
        const link_ptr_t old = found->second;
        found->second = link;
        if (old.object() != link.object())
            this->_forgetOwner(old);
    }
    // A loaded link under its key; one that the key held goes without removing anything.
    void _file(const CPrstBiLinkKey& key, const link_ptr_t& link) {
        const auto found = m_map.find(key);
        if (found == m_map.end()) {
            m_map.emplace(key, link);
            return;
        }
        const link_ptr_t old = found->second;
        found->second = link;
        this->_forgetOwner(old);
        this->onLinkRemoved(this->_farOf(old), false);
    }
    typename map_t::iterator _findCached(const link_t* record) {
        for (auto it = m_map.begin(); it != m_map.end(); ++it)
            if (base_t::_matches(it->second, record))
                return it;
        return m_map.end();
    }
    // Whether the record's far end is the object, held or stored under the object's key.
    static bool _reaches(link_t& record, const DEST* object) {
        const dest_ptr_t& far = base_t::_farEnd(record);
        if (far.object() == object)
            return true;
        if (object == nullptr)
            return false;
        const CPrstSimpleID& mine = far.id().topLevel();
        const CPrstSimpleID& theirs = static_cast<const CPrstUserBase*>(object)->id().topLevel();
        return mine.pk() != -1 && mine.pk() == theirs.pk() && mine.prototypeName() == theirs.prototypeName();
    }
    void _setValueFromMap() { this->setValue(m_map.empty() ? -1 : base_t::_keyOf(m_map.rbegin()->second)); }
    // "<1,5>, <2,0>": the keys in use, in order.
    std::string _keysText() const {
        std::string text;
        for (const auto& entry : m_map) {
            if (!text.empty())
                text += ", ";
            text += entry.first.text();
        }
        return text;
    }
    template <int N>
    [[noreturn]] void _noSuchKey(const CPrstBiLinkKey& key, const char* reason) const {
        hlx::raise<CPrstException<N>>(HLX_SITE("CPrstBiLinkByIndexAttr<SRC_CLASS,REF_CLASS,REF_LINK,ROLE>::operator[]"),
                                      HLX_MSG("Unable to find element indexed by <%1,%2>. Existing elements are: %3.")
                                          .push(key.first())
                                          .push(key.second())
                                          .push(_keysText()),
                                      HLX_MSG(reason));
    }

    map_t m_map;
};
