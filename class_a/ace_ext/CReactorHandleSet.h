#pragma once

#include "standard/CMutex.h"

#include <ace/Event_Handler.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace hlx {

// One group of a handle set: a bit per descriptor for constant-time tests, and the descriptors in
// the order they were added, which is the order the dispatcher walks them in. Any descriptor value
// fits; negative ones are never members.
class CReactorHandleGroup {
public:
    bool isSet(ACE_HANDLE handle) const {
        if (handle < 0)
            return false;
        size_t word = static_cast<size_t>(handle) / 64;
        return word < m_bits.size() && (m_bits[word] >> (static_cast<size_t>(handle) % 64) & 1) != 0;
    }
    void set(ACE_HANDLE handle);
    void clr(ACE_HANDLE handle);
    void reset();
    size_t count() const { return m_order.size(); }
    const std::vector<ACE_HANDLE>& handles() const { return m_order; }

private:
    std::vector<uint64_t> m_bits;
    std::vector<ACE_HANDLE> m_order;
};

// The interest of registrations, in three groups addressed by mask: read (1), write (2) and
// except (4). The reactor keeps its wait, suspend and ready sets in these, and each pass of the
// event loop loads the handles that became ready into one.
class CReactorHandleSet {
public:
    CReactorHandleSet() = default;
    // Copies take the groups only: every set keeps its own mutex.
    CReactorHandleSet(const CReactorHandleSet& other);
    CReactorHandleSet& operator=(const CReactorHandleSet& other);
    virtual ~CReactorHandleSet();

    // The set's own lock, which a pointer with the object-lock policy holds for as long as it holds
    // the set, so that threads sharing a reactor see each set whole; the holder may take it again.
    void lock() { m_mutex.acquire(); }
    void unlock() { m_mutex.release(); }

    // The group of mask 1, 2 or 4; any other mask throws.
    CReactorHandleGroup& getWaitObjects(uint32_t mask);
    const CReactorHandleGroup& getWaitObjects(uint32_t mask) const;

    // ACE's mask operations (GET_MASK 1, SET_MASK 2, ADD_MASK 3, CLR_MASK 4) on the groups that the
    // mask names: READ, ACCEPT and CONNECT name the read group, WRITE and CONNECT the write group,
    // EXCEPT and CONNECT the except group. Returns the handle's bits (1, 2, 4) as they were before.
    uint32_t applyMask(int32_t operation, uint32_t mask, ACE_HANDLE handle);

    void reset();
    void copyFrom(const CReactorHandleSet& other) { *this = other; }
    // Moves every bit of the handle that the other set holds into this one.
    void moveHandle(ACE_HANDLE handle, CReactorHandleSet& from);
    // Read 1, write 2, except 4 for the groups that hold the handle.
    uint32_t getMask(ACE_HANDLE handle) const;
    bool isSet(ACE_HANDLE handle) const { return getMask(handle) != 0; }
    // Whether every group that the mask names holds the handle; true for a mask that names none.
    bool hasMask(uint32_t mask, ACE_HANDLE handle) const;
    // Handles of the three groups added up.
    size_t count() const { return m_read.count() + m_write.count() + m_except.count(); }

private:
    CReactorHandleGroup m_read;
    CReactorHandleGroup m_write;
    CReactorHandleGroup m_except;
    CMutex m_mutex;
};

// The three sets of a registry: the wait set (type 0, the active interest), the suspend set
// (type 1) and the ready set (type 2, handles whose handler asked to be called again).
class CReactorHandleSetMgr {
public:
    CReactorHandleSetMgr();
    virtual ~CReactorHandleSetMgr();
    CReactorHandleSetMgr(const CReactorHandleSetMgr&) = delete;
    CReactorHandleSetMgr& operator=(const CReactorHandleSetMgr&) = delete;

    // A new, empty set owned by the caller: the dispatch set of one pass.
    CReactorHandleSet* createHandleSet() const { return new CReactorHandleSet; }

    CReactorHandleSet& handleSet0() { return *m_wait; }
    CReactorHandleSet& handleSet1() { return *m_suspend; }
    CReactorHandleSet& handleSet2() { return *m_ready; }

private:
    std::unique_ptr<CReactorHandleSet> m_ready;
    std::unique_ptr<CReactorHandleSet> m_suspend;
    std::unique_ptr<CReactorHandleSet> m_wait;
};

} // namespace hlx
