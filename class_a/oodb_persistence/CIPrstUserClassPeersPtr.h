#pragma once

#include <set>

// How the members of a peer group (the persistent object pointers that denote one stored object)
// reach each other: the member that loads the object hands it to the others.
template <class X>
class CIPrstUserClassPeersPtr {
public:
    using peers_t = std::set<CIPrstUserClassPeersPtr*>;

    virtual ~CIPrstUserClassPeersPtr() = default;
    // One-sided; a member already present stays once. Null throws CPrstException<15>.
    virtual void registerPeer(CIPrstUserClassPeersPtr* peer) const = 0;
    // Takes the peer's current object, null included.
    virtual void assignObject(CIPrstUserClassPeersPtr* peer) = 0;
    // One-sided; a pointer that is no member changes nothing. Null throws CPrstException<15>.
    virtual void deRegisterPeer(CIPrstUserClassPeersPtr* peer) const = 0;
    // The object held, unchecked and without loading; for the peers and the lists only.
    virtual X* object() const = 0;
    virtual peers_t& peers() = 0;
};
