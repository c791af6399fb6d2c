#pragma once

#include "oodb_persistence/CIPrstUserClassPeersPtr.h"
#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstID.h"
#include "oodb_persistence/CPrstSTRegistrationPolicy.h"
#include "oodb_persistence/CPrstUserBase.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/CSTInvasiveOwnerPolicy.h"
#include "oodb_persistence/CSTRefCountNotOwnerPolicy.h"
#include "oodb_persistence/CSecuredLockProxy.h"
#include "oodb_persistence/CSecuredNoMethodLockPolicy.h"
#include "oodb_persistence/CSecurityStrategy.h"
#include "standard/CException.h"
#include "standard/CGeneralPtr.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

// The handle of one persistent object of class REF_CLASS: it names the object by its identity, loads
// it on first use through the session's object prototype of the class or the user-class factory, and
// hands it out only through a secured lock proxy that asks the pointer's strategy for the read right.
// Pointers that denote one stored object through one strategy form a peer group: the member that
// loads hands its object to the others, so the record is read once and all of them share one object.
// Members hold each other's addresses: a pointer is copied, never moved. One thread at a time.
template <class REF_CLASS, template <class> class OWNP, template <class> class MLP, template <class> class OLP,
          template <class> class DLP, template <class, class> class LOCK_PROXY, class RGP>
class CPrstUserClassPtr : public CIPrstUserClassPeersPtr<REF_CLASS>,
                          public hlx::CGeneralPtr<REF_CLASS, OWNP, MLP, OLP, DLP, LOCK_PROXY>,
                          public RGP {
public:
    using peer_t = CIPrstUserClassPeersPtr<REF_CLASS>;
    using peers_t = typename peer_t::peers_t;
    using composition_t = hlx::CGeneralPtr<REF_CLASS, OWNP, MLP, OLP, DLP, LOCK_PROXY>;
    using policy_t = MLP<REF_CLASS>;
    using strategy_t = CSecurityStrategy<REF_CLASS>;
    using proxy_t = LOCK_PROXY<REF_CLASS, MLP<REF_CLASS>>;

    // The object of the identity; with load set it is loaded (key) or made (key -1) now, into the
    // given object when there is one. The pointer owns the strategy from here on, also when this fails.
    CPrstUserClassPtr(CPrstDBSession* session, const CPrstID& id, bool load, REF_CLASS* object, strategy_t* strategy)
        : m_id(id), m_factory(session) {
        policy_t::_takeStrategy(strategy);
        _setAbstractFactory(session);
        if (!load)
            return;
        if (!composition_t::_owns())
            _noObject();
        REF_CLASS* made = hasKey() ? _load(m_id, object) : _createNew(m_id, object);
        _take(made);
    }
    // Empty, with a default identity.
    CPrstUserClassPtr(CPrstDBSession* session, strategy_t* strategy) : m_factory(session) {
        policy_t::_takeStrategy(strategy);
        _setAbstractFactory(session);
    }
    // An object that exists: the pointer takes a reference and its identity and persistent flag; the
    // strategy, when there is one, is attached to it.
    CPrstUserClassPtr(CPrstDBSession* session, REF_CLASS* object, strategy_t* strategy)
        : composition_t(object), m_factory(session) {
        policy_t::_takeStrategy(strategy);
        if (object != nullptr) {
            m_id = _identity(object);
            m_persistent = _base(object).isPersistent();
        }
        _setAbstractFactory(session);
        if (strategy != nullptr)
            policy_t::strategy()->setObject(object);
    }
    // Shares the source's object and strategy; joins its group when it denotes a stored object.
    CPrstUserClassPtr(const CPrstUserClassPtr& source)
        : peer_t(), composition_t(source), RGP(), m_id(source.m_id), m_factory(source.m_factory),
          m_abstractFactory(source.m_abstractFactory), m_persistent(source.m_persistent) {
        if (source.hasKey())
            _joinPeers(source);
    }
    // Takes the source's object, identity, flags and strategy. The pointer stays in its group only
    // when both denote the same object (held, or stored under one key) through the same strategy;
    // otherwise it leaves it, so that no group spans two records or two readers.
    CPrstUserClassPtr& operator=(const CPrstUserClassPtr& source) {
        if (this == &source)
            return *this;
        if (!_staysInGroupWith(source))
            _detachPeers();
        composition_t::operator=(source);
        policy_t::_shareStrategy(source);
        _joinPeersIfKeyed(source);
        if (source.m_factory.session() != nullptr) {
            m_factory = source.m_factory;
            m_abstractFactory = source.m_abstractFactory;
        }
        m_id = source.m_id;
        m_persistent = source.m_persistent;
        return *this;
    }
    // Leaves the group, then the composition releases the object.
    ~CPrstUserClassPtr() override { _detachPeers(); }

    void registerPeer(peer_t* peer) const override {
        if (peer == nullptr)
            hlx::raise<CPrstException<15>>(HLX_SITE("CPrstLink2ManyAttr::registerPeer"),
                                           HLX_MSG("Cannot register peer object."), HLX_MSG("Invalid value."));
        m_peers.insert(peer);
    }
    void assignObject(peer_t* peer) override {
        if (peer == nullptr)
            hlx::raise<CPrstException<15>>(
                HLX_SITE("CPrstUserClassPtr<REF_CLASS,OWNP,MLP,OLP,DLP,LOCK_PROXY,RGP>::assignObject"),
                HLX_MSG("Cannot assign peer object."), HLX_MSG("Invalid value."));
        composition_t::operator=(peer->object());
    }
    void deRegisterPeer(peer_t* peer) const override {
        if (peer == nullptr)
            hlx::raise<CPrstException<15>>(HLX_SITE("CPrstLink2ManyAttr::deRegisterPeer"),
                                           HLX_MSG("Cannot deregister peer object."), HLX_MSG("Invalid value."));
        m_peers.erase(peer);
    }
    REF_CLASS* object() const override { return this->get(); }
    peers_t& peers() override { return m_peers; }

    // Every access loads the object when needed and asks the strategy for it. Nothing is handed out
    // as null: a pointer that ends up without an object throws.
    proxy_t operator*() override {
        _access();
        return policy_t::createProxy(strategy());
    }
    proxy_t operator*() const override {
        _access();
        return policy_t::createProxy(strategy());
    }
    proxy_t operator->() override {
        _access();
        return policy_t::createProxy(strategy());
    }
    proxy_t operator->() const override {
        _access();
        return policy_t::createProxy(strategy());
    }

    // Whether the pointer holds an object or needs none; loads it when it can, without telling the
    // peers.
    bool valid() const {
        if (this->get() != nullptr || !m_persistent)
            return true;
        if (!hasKey() || !composition_t::_owns())
            return false;
        auto* self = const_cast<CPrstUserClassPtr*>(this);
        self->_take(self->_load(m_id, nullptr));
        return this->get() != nullptr;
    }
    bool hasKey() const { return m_id.topLevel().pk() != -1; }

    CPrstID& id() { return m_id; }
    const CPrstID& id() const { return m_id; }
    void setClassName(const std::string& name) { m_id.setClassName(name); }
    void setComplex(bool complex) { m_id.setComplex(complex); }
    void setPK(int32_t pk) { m_id.topLevel().setPK(pk); }
    bool isPersistent() const { return m_persistent; }
    void setPersistent(bool persistent) { m_persistent = persistent; }
    CPrstAbstractFactory* abstractFactory() const { return m_abstractFactory; }
    const CPrstUserClassFactory<REF_CLASS>& factory() const { return m_factory; }
    strategy_t* strategy() const { return policy_t::strategy(); }

private:
    // Brackets every walk over the peer set with the registration policy's hooks.
    class Walk {
    public:
        explicit Walk(CPrstUserClassPtr& pointer) : m_pointer(pointer) { m_pointer.RGP::hook(pointer.get()); }
        ~Walk() { m_pointer.RGP::unhook(); }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

    private:
        CPrstUserClassPtr& m_pointer;
    };

    static const CPrstUserBase& _base(const REF_CLASS* object) { return *object; }
    static const CPrstID& _identity(const REF_CLASS* object) { return _base(object).id(); }

    void _setAbstractFactory(CPrstDBSession* session) {
        if (session != nullptr)
            m_abstractFactory = session->abstractFactory();
    }

    // The composition takes the object and the pointer its identity.
    void _take(REF_CLASS* object) {
        composition_t::operator=(object);
        if (object != nullptr)
            m_id = _identity(object);
    }

    void _access() const {
        _createIf();
        if (this->get() == nullptr)
            _noObject();
    }

    void _createIf() const {
        if (this->get() != nullptr || !m_persistent)
            return;
        // A pointer that does not own never loads: nothing would ever delete what it loaded.
        if (!hasKey() || !composition_t::_owns())
            _noObject();
        auto* self = const_cast<CPrstUserClassPtr*>(this);
        self->_take(self->_load(m_id, nullptr));
        self->_notifyPeers();
    }

    [[noreturn]] void _noObject() const {
        hlx::raise<CPrstException<15>>(
            HLX_SITE("CPrstUserClassPtr<REF_CLASS,OWNP,MLP,OLP,DLP,LOCK_PROXY,RGP>::_createIf"),
            HLX_MSG("Cannot dereference persistent object of type '%1'.").push(m_id.topLevel().prototypeName()),
            HLX_MSG("No such object."));
    }

    // A pointer made without a database session has nothing to load or make its object with.
    // The site is made only for the failure: naming the class costs a demangling.
    void _requireSession(const char* where, const CPrstID& id) {
        if (m_factory.session() == nullptr)
            hlx::raise<CPrstException<14>>(HLX_SITE(where),
                                           HLX_MSG("Unable to find a factory for class '%1'.").push(id.className()),
                                           HLX_MSG("No such factory."));
    }

    REF_CLASS* _load(const CPrstID& id, REF_CLASS* object) {
        _requireSession("CPrstUserClassPtr<REF_CLASS,OWNP,MLP,OLP,DLP,LOCK_PROXY,RGP>::_load", id);
        if (object == nullptr && _hasObjectPrototype(id))
            return _cast(m_abstractFactory->create(id.className(), id, nullptr));
        return m_factory.createByID(id.className(), id, object);
    }

    REF_CLASS* _createNew(const CPrstID& id, REF_CLASS* object) {
        _requireSession("CPrstUserClassPtr<REF_CLASS,OWNP,MLP,OLP,DLP,LOCK_PROXY,RGP>::_createNew", id);
        if (object == nullptr && _hasObjectPrototype(id))
            return _cast(m_abstractFactory->create(id.className(), nullptr));
        return m_factory.createNew(id.className(), id.topLevel().prototypeName(), id.isComplex(), object);
    }

    bool _hasObjectPrototype(const CPrstID& id) const {
        return m_abstractFactory != nullptr && m_abstractFactory->hasPrototype(id.className());
    }

    // An object prototype registered under the class name makes an object of another class: it goes.
    REF_CLASS* _cast(CPrstUserBase* made) const {
        if (made == nullptr)
            return nullptr;
        auto* object = dynamic_cast<REF_CLASS*>(made);
        if (object == nullptr) {
            const std::string className = made->className();
            delete made;
            hlx::raise<CPrstException<18>>(
                HLX_SITE("CPrstUserClassPtr<REF_CLASS,OWNP,MLP,OLP,DLP,LOCK_PROXY,RGP>::_cast"),
                HLX_MSG("Cannot convert an object of class '%1'.").push(className),
                HLX_MSG("The object prototype makes objects of another class."));
        }
        return object;
    }

    bool _staysInGroupWith(const CPrstUserClassPtr& source) const {
        if (strategy() != source.strategy())
            return false;
        if (this->get() != nullptr || source.get() != nullptr)
            return this->get() == source.get();
        const CPrstSimpleID& mine = m_id.topLevel();
        const CPrstSimpleID& theirs = source.m_id.topLevel();
        return m_id.className() == source.m_id.className() && mine.prototypeName() == theirs.prototypeName() &&
               mine.pk() == theirs.pk();
    }

    // A peer's assignment can release an object whose destruction takes pointers out of the set, so
    // the walk runs over a copy and skips those that left.
    void _notifyPeers() {
        Walk walk(*this);
        const peers_t snapshot(m_peers);
        for (peer_t* peer : snapshot) {
            if (m_peers.count(peer) != 0)
                peer->assignObject(this);
        }
    }

    void _detachPeers() {
        Walk walk(*this);
        for (peer_t* peer : m_peers)
            peer->deRegisterPeer(this);
        m_peers.clear();
    }

    void _joinPeers(const CPrstUserClassPtr& other) {
        Walk walk(*this);
        _mergePeers(other);
    }

    void _joinPeersIfKeyed(const CPrstUserClassPtr& other) {
        if (other.hasKey())
            _joinPeers(other);
    }

    // This pointer, the other and every peer of either become peers of each other.
    void _mergePeers(const CPrstUserClassPtr& other) {
        peer_t* self = this;
        peer_t* that = const_cast<CPrstUserClassPtr*>(&other);
        peers_t common;
        std::set_intersection(m_peers.begin(), m_peers.end(), other.m_peers.begin(), other.m_peers.end(),
                              std::inserter(common, common.end()), typename peers_t::key_compare());
        peers_t added(common);
        const peers_t theirs(other.m_peers);
        for (peer_t* peer : theirs) {
            if (common.count(peer) != 0 || peer == self)
                continue;
            registerPeer(peer);
            peer->registerPeer(self);
            added.insert(peer);
        }
        const peers_t mine(m_peers);
        for (peer_t* peer : mine) {
            if (added.count(peer) != 0 || peer == that)
                continue;
            other.registerPeer(peer);
            peer->registerPeer(that);
        }
        registerPeer(that);
        other.registerPeer(self);
    }

    CPrstID m_id;
    CPrstUserClassFactory<REF_CLASS> m_factory;
    CPrstAbstractFactory* m_abstractFactory = nullptr;
    bool m_persistent = true;
    mutable peers_t m_peers;
};

// The compositions of the persistent classes: the owning and the non-owning object pointer.
template <class X>
using CPrstObjectPtr = CPrstUserClassPtr<X, hlx::CSTInvasiveOwnerPolicy, hlx::CSecuredNoMethodLockPolicy,
                                         hlx::CNoObjectLockPolicy, hlx::CConstructorDeepCopyPolicy,
                                         hlx::CSecuredLockProxy, CPrstSTRegistrationPolicy>;
template <class X>
using CPrstNotOwningObjectPtr = CPrstUserClassPtr<X, hlx::CSTRefCountNotOwnerPolicy, hlx::CSecuredNoMethodLockPolicy,
                                                  hlx::CNoObjectLockPolicy, hlx::CConstructorDeepCopyPolicy,
                                                  hlx::CSecuredLockProxy, CPrstSTRegistrationPolicy>;
