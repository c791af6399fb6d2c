#pragma once

#include "oodb_persistence/CPrstLink2ManyAttr.h"

#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

// What the keyed link attributes share: the links in a map by KEY (a name, a sequence number), each
// link a record of class LINK, and the loading, commit, refresh, rollback, owner removal, size,
// iteration and text forms working on that map. The inherited sequence operations still act on the
// inherited sequence, which nothing of these forms stores, loads or reads.
template <class SRC, class DEST, class KEY, class LINK>
class CPrstLinkKeyedAttr : public CPrstLink2ManyAttr<SRC, DEST> {
public:
    using base_t = CPrstLink2ManyAttr<SRC, DEST>;
    using typename base_t::dest_ptr_t;
    using typename base_t::link_ptr_t;
    using typename base_t::link_t;
    using map_t = std::map<KEY, link_ptr_t>;

    CPrstLinkKeyedAttr(const std::string& column, const std::string& table, const CPrstID& linkClassID, SRC* owner,
                       const std::string& linkTable, const std::string& extraFilter)
        : base_t(column, table, linkClassID, owner, linkTable, extraFilter),
          m_keyedUtil(this, base_t::_session(owner)) {}
    CPrstLinkKeyedAttr(const CPrstLinkKeyedAttr& other, SRC* owner)
        : base_t(other, owner), m_keyedUtil(this, base_t::_session(owner)) {}
    CPrstLinkKeyedAttr(const CPrstLinkKeyedAttr&) = delete;
    CPrstLinkKeyedAttr& operator=(const CPrstLinkKeyedAttr& other) {
        base_t::operator=(other);
        return *this;
    }
    ~CPrstLinkKeyedAttr() override {
        for (auto& entry : m_map)
            this->_forgetIn(entry.second);
        _resetMap();
    }

    uint32_t size() override {
        this->_ensureCurrent();
        return static_cast<uint32_t>(m_map.size());
    }
    void resetCache() override {
        _resetMap();
        base_t::_reset(this->removed());
    }
    // As the sequence loads, by the key that each link carries; a link filed under a key that holds
    // another replaces it without removing anything.
    void load(int32_t) override {
        typename keyed_util_t::links_t loaded = m_keyedUtil.selectLinks();
        const bool wasEmpty = m_map.empty();
        for (const link_ptr_t& link : loaded) {
            if (!wasEmpty) {
                const auto cached = _findCached(link);
                if (cached != m_map.end()) {
                    if (base_t::_needsWrite(cached->second))
                        continue;
                    const link_ptr_t old = cached->second;
                    m_map.erase(cached);
                    this->onLinkRemoved(old->dest(), false);
                }
            }
            _file(_keyOf(link), link);
        }
    }
    // The owner goes: every link to the removed list, the map emptied.
    void onRemove() override {
        this->_ensureCurrent();
        map_t links;
        links.swap(m_map);
        for (auto& entry : links)
            this->_takeOut(entry.second, true);
        this->setValue(-1);
    }

    uint32_t _linkCount() override { return static_cast<uint32_t>(m_map.size()); }
    link_ptr_t& _linkAt(uint32_t position) override { return std::next(m_map.begin(), position)->second; }

protected:
    using keyed_util_t = CPrstUtil<SRC, DEST, LINK, CPrstLinkKeyedAttr, link_t>;

    virtual KEY _keyOf(const link_ptr_t& link) const = 0;

    void _eachLink(const std::function<void(link_ptr_t&)>& visit) override {
        for (auto& entry : m_map)
            visit(entry.second);
    }

    map_t& links() { return m_map; }
    // The entry of the key, with the cache made current; the end when there is none.
    typename map_t::iterator _find(const KEY& key) {
        this->_ensureCurrent();
        return m_map.find(key);
    }
    // A new link under its key: an old link there goes to the removed list.
    void _insert(const KEY& key, std::unique_ptr<LINK> made) {
        const link_ptr_t link = m_keyedUtil.persist(std::move(made));
        const auto found = m_map.find(key);
        if (found == m_map.end()) {
            m_map.emplace(key, link);
        } else {
            const link_ptr_t old = found->second;
            found->second = link;
            this->_takeOut(old, true);
        }
        this->setValue(link.object() != nullptr ? link.id().topLevel().pk() : -1);
    }
    // Takes the entry out and returns its destination; the value becomes the first remaining link's.
    dest_ptr_t _remove(typename map_t::iterator entry, bool removeFlag) {
        const link_ptr_t link = entry->second;
        m_map.erase(entry);
        _setValueFromMap();
        return this->_takeOut(link, removeFlag);
    }
    static bool _holds(const typename map_t::iterator& entry) { return entry->second.object() != nullptr; }

private:
    void _file(const KEY& key, const link_ptr_t& link) {
        const auto found = m_map.find(key);
        if (found == m_map.end()) {
            m_map.emplace(key, link);
            return;
        }
        const link_ptr_t old = found->second;
        found->second = link;
        this->onLinkRemoved(old->dest(), false);
    }
    typename map_t::iterator _findCached(const link_ptr_t& link) {
        for (auto it = m_map.begin(); it != m_map.end(); ++it)
            if (it->second.id() == link.id())
                return it;
        return m_map.end();
    }
    void _setValueFromMap() { this->setValue(m_map.empty() ? -1 : m_map.begin()->second.id().topLevel().pk()); }
    void _resetMap() {
        for (auto& entry : m_map)
            if (link_t* record = entry.second.object())
                record->_resetRecords();
        m_map.clear();
    }

    map_t m_map;
    keyed_util_t m_keyedUtil;
};
