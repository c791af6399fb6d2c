#pragma once

#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstID.h"
#include "oodb_persistence/CPrstUserClassPtr.h"

#include <string>

// The pointer from a link record to one of its ends. In peer mode it refers, without owning it, to an
// object that its owner holds elsewhere (the source object that made the link), so that making a link
// neither loads nor keeps that object alive. In loading mode it owns what it reaches: an end that it
// knows by key only (a link read from the database) is loaded into its owning member and freed with
// the pointer. A peer-mode pointer whose object goes (forget) keeps the key and loads by it from then
// on, so it never reaches freed memory.
template <class X>
class CPrstLinkUserClassPtr {
public:
    using owning_t = CPrstObjectPtr<X>;
    using peer_t = CPrstNotOwningObjectPtr<X>;
    using proxy_t = typename owning_t::proxy_t;
    using strategy_t = typename owning_t::strategy_t;

    // Copies the source into the member of the mode. A peer-mode source that holds no object is
    // reached by key: the pointer starts in loading mode.
    CPrstLinkUserClassPtr(CPrstDBSession* session, const owning_t& source, bool loading)
        : m_session(session), m_loading(loading || source.object() == nullptr), m_owning(session, nullptr),
          m_peer(session, nullptr) {
        if (m_loading)
            m_owning = source;
        else
            _takePeer(source.object(), source.id(), source.isPersistent());
    }
    // The identity of an end reached by key, in loading mode; with load set it is loaded now.
    CPrstLinkUserClassPtr(CPrstDBSession* session, const CPrstID& id, bool load, X* object, strategy_t* strategy)
        : m_session(session), m_loading(true), m_owning(session, id, load, object, strategy), m_peer(session, nullptr) {
    }
    // An object held elsewhere, in peer mode; without an object the pointer is empty, in loading mode.
    CPrstLinkUserClassPtr(CPrstDBSession* session, X* object, strategy_t* strategy)
        : m_session(session), m_loading(object == nullptr), m_owning(session, nullptr), m_peer(session, nullptr) {
        if (m_loading)
            m_owning = owning_t(session, nullptr, strategy);
        else
            m_peer = peer_t(session, object, strategy);
    }
    CPrstLinkUserClassPtr(const CPrstLinkUserClassPtr& other)
        : m_session(other.m_session), m_loading(other.m_loading), m_owning(other.m_owning), m_peer(other.m_peer) {}
    CPrstLinkUserClassPtr& operator=(const CPrstLinkUserClassPtr& other) {
        if (this == &other)
            return *this;
        m_session = other.m_session;
        m_loading = other.m_loading;
        m_owning = other.m_owning;
        m_peer = other.m_peer;
        return *this;
    }

    // Each access goes to the member of the mode; the peer member never loads.
    virtual proxy_t operator*() {
        if (m_loading)
            return *m_owning;
        return *m_peer;
    }
    virtual proxy_t operator*() const {
        if (m_loading)
            return *m_owning;
        return *m_peer;
    }
    virtual proxy_t operator->() {
        if (m_loading)
            return m_owning.operator->();
        return m_peer.operator->();
    }
    virtual proxy_t operator->() const {
        if (m_loading)
            return m_owning.operator->();
        return m_peer.operator->();
    }
    virtual ~CPrstLinkUserClassPtr() = default;

    // True in loading mode, false in peer mode.
    bool isLoading() const { return m_loading; }
    // The object held, without loading.
    X* object() const { return m_loading ? m_owning.object() : m_peer.object(); }
    // Whether the pointer holds its object or can load it by key (loading mode only).
    bool valid() const { return m_loading ? m_owning.valid() : m_peer.valid(); }
    bool hasKey() const { return id().topLevel().pk() != -1; }

    CPrstID& id() { return m_loading ? m_owning.id() : m_peer.id(); }
    const CPrstID& id() const { return m_loading ? m_owning.id() : m_peer.id(); }
    bool isPersistent() const { return m_loading ? m_owning.isPersistent() : m_peer.isPersistent(); }
    void setPersistent(bool persistent) {
        if (m_loading)
            m_owning.setPersistent(persistent);
        else
            m_peer.setPersistent(persistent);
    }
    void setPK(int32_t pk) { id().topLevel().setPK(pk); }
    void setClassName(const std::string& name) { id().setClassName(name); }
    void setComplex(bool complex) { id().setComplex(complex); }
    CPrstDBSession* session() const { return m_session; }

    // The object held elsewhere goes: a peer-mode pointer to it lets it go, keeps its identity, and
    // reaches it by key, in loading mode, from now on. Other pointers stay as they are.
    void forget(const X* object) {
        if (m_loading || object == nullptr || m_peer.object() != object)
            return;
        // The key alone: the records of the object that goes are no longer read.
        const CPrstID& held = m_peer.id();
        const CPrstID identity(held.className(), held.isComplex(),
                               CPrstSimpleID(held.topLevel().prototypeName(), held.topLevel().pk()));
        const bool persistent = m_peer.isPersistent();
        m_peer = peer_t(m_session, nullptr);
        m_owning = owning_t(m_session, identity, false, nullptr, nullptr);
        m_owning.setPersistent(persistent);
        m_loading = true;
    }

    // The object that a forget let go, held elsewhere again: peer mode on it, unless the pointer
    // has loaded an object of its own since.
    void recall(X* object) {
        if (!m_loading || object == nullptr || m_owning.object() != nullptr)
            return;
        const bool persistent = m_owning.isPersistent();
        m_owning = owning_t(m_session, nullptr);
        m_peer = peer_t(m_session, object, nullptr);
        m_peer.setPersistent(persistent);
        m_loading = false;
    }

private:
    void _takePeer(X* object, const CPrstID& identity, bool persistent) {
        m_peer = peer_t(m_session, object, nullptr);
        m_peer.id() = identity;
        m_peer.setPersistent(persistent);
    }

    CPrstDBSession* m_session;
    bool m_loading;
    owning_t m_owning;
    peer_t m_peer;
};
