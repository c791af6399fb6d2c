/*
 * Stores read, write and except interest as three groups, each a bit table for lookups plus a list
 * of handles in order of arrival. Group set and clr change table and list together, and the rest
 * relies on that agreement. Whole-set operations pick their groups by mask and pass the handle
 * down to them. Nothing here takes the set's mutex, so threads that share a set must lock it
 * around these calls.
 */
#include "ace_ext/CReactorHandleSet.h"

#include "standard/CException.h"

#include <ace/Reactor.h>
#include <algorithm>

namespace hlx {

void CReactorHandleGroup::set(ACE_HANDLE handle) {
    // A repeated handle is turned away because clr erases a single list entry; a duplicate would
    // stay listed after its bit was gone.
    if (handle < 0 || isSet(handle))
        return;
    // Handle 70 falls in word 1, bit 6, so a table of one word grows to two.
    size_t word = static_cast<size_t>(handle) / 64;
    if (word >= m_bits.size())
        m_bits.resize(word + 1, 0);
    m_bits[word] |= uint64_t{1} << (static_cast<size_t>(handle) % 64);
    m_order.push_back(handle);
}

void CReactorHandleGroup::clr(ACE_HANDLE handle) {
    if (!isSet(handle))
        return;
    m_bits[static_cast<size_t>(handle) / 64] &= ~(uint64_t{1} << (static_cast<size_t>(handle) % 64));
    // The set bit guarantees that find hits. Erasing shifts the later handles down, so the walking
    // order is kept at linear cost.
    m_order.erase(std::find(m_order.begin(), m_order.end(), handle));
}

void CReactorHandleGroup::reset() {
    // Clearing the words in use keeps the capacity for the next pass.
    for (ACE_HANDLE handle : m_order)
        m_bits[static_cast<size_t>(handle) / 64] = 0;
    // The list is emptied last, since the loop needs it to find the words to zero.
    m_order.clear();
}

CReactorHandleSet::CReactorHandleSet(const CReactorHandleSet& other)
    : m_read(other.m_read), m_write(other.m_write), m_except(other.m_except) {}

CReactorHandleSet& CReactorHandleSet::operator=(const CReactorHandleSet& other) {
    m_read = other.m_read;
    m_write = other.m_write;
    m_except = other.m_except;
    return *this;
}

CReactorHandleSet::~CReactorHandleSet() = default;

CReactorHandleGroup& CReactorHandleSet::getWaitObjects(uint32_t mask) {
    // Casting const away is sound because this overload is only reached through a non-const set.
    return const_cast<CReactorHandleGroup&>(static_cast<const CReactorHandleSet*>(this)->getWaitObjects(mask));
}

const CReactorHandleGroup& CReactorHandleSet::getWaitObjects(uint32_t mask) const {
    switch (mask) {
    case ACE_Event_Handler::READ_MASK:
        return m_read;
    case ACE_Event_Handler::WRITE_MASK:
        return m_write;
    case ACE_Event_Handler::EXCEPT_MASK:
        return m_except;
    default:
        HLX_THROW("CReactorHandleSet::getWaitObjects", HLX_MSG("Failed to get reactor wait objects."),
                  HLX_MSG("Invalid mask."));
    }
}

uint32_t CReactorHandleSet::applyMask(int32_t operation, uint32_t mask, ACE_HANDLE handle) {
    if (operation < ACE_Reactor::GET_MASK || operation > ACE_Reactor::CLR_MASK)
        HLX_THROW("CReactorHandleSet::applyMask", HLX_MSG("Failed to apply reactor mask."), HLX_MSG("Invalid mask."));
    // Taken before the groups change, as this is the value returned.
    const uint32_t old = getMask(handle);
    if (operation == ACE_Reactor::GET_MASK)
        return old;

    const bool connect = (mask & ACE_Event_Handler::CONNECT_MASK) != 0;
    const struct {
        CReactorHandleGroup& group;
        bool named;
    } groups[] = {
        {m_read, connect || (mask & (ACE_Event_Handler::READ_MASK | ACE_Event_Handler::ACCEPT_MASK)) != 0},
        {m_write, connect || (mask & ACE_Event_Handler::WRITE_MASK) != 0},
        {m_except, connect || (mask & ACE_Event_Handler::EXCEPT_MASK) != 0},
    };
    // SET replaces, ADD and CLR touch only the named groups. For a handle in read alone, WRITE
    // with SET leaves 2, with ADD 3 and with CLR 1; each returns the old 1.
    for (const auto& g : groups) {
        if (g.named)
            operation == ACE_Reactor::CLR_MASK ? g.group.clr(handle) : g.group.set(handle);
        else if (operation == ACE_Reactor::SET_MASK)
            g.group.clr(handle);
    }
    return old;
}

void CReactorHandleSet::reset() {
    m_read.reset();
    m_write.reset();
    m_except.reset();
}

// Bits already held here stay. The two sets must differ: with the same set on both sides, set
// would do nothing and clr would then drop the handle.
void CReactorHandleSet::moveHandle(ACE_HANDLE handle, CReactorHandleSet& from) {
    CReactorHandleGroup* mine[] = {&m_read, &m_write, &m_except};
    CReactorHandleGroup* theirs[] = {&from.m_read, &from.m_write, &from.m_except};
    for (int i = 0; i < 3; ++i) {
        if (theirs[i]->isSet(handle)) {
            mine[i]->set(handle);
            theirs[i]->clr(handle);
        }
    }
}

uint32_t CReactorHandleSet::getMask(ACE_HANDLE handle) const {
    uint32_t mask = 0;
    if (m_read.isSet(handle))
        mask |= ACE_Event_Handler::READ_MASK;
    if (m_write.isSet(handle))
        mask |= ACE_Event_Handler::WRITE_MASK;
    if (m_except.isSet(handle))
        mask |= ACE_Event_Handler::EXCEPT_MASK;
    return mask;
}

bool CReactorHandleSet::hasMask(uint32_t mask, ACE_HANDLE handle) const {
    if ((mask & (ACE_Event_Handler::READ_MASK | ACE_Event_Handler::ACCEPT_MASK)) != 0 && !m_read.isSet(handle))
        return false;
    if ((mask & ACE_Event_Handler::WRITE_MASK) != 0 && !m_write.isSet(handle))
        return false;
    if ((mask & ACE_Event_Handler::EXCEPT_MASK) != 0 && !m_except.isSet(handle))
        return false;
    return true;
}

CReactorHandleSetMgr::CReactorHandleSetMgr()
    : m_ready(new CReactorHandleSet), m_suspend(new CReactorHandleSet), m_wait(new CReactorHandleSet) {}

CReactorHandleSetMgr::~CReactorHandleSetMgr() = default;

} // namespace hlx
