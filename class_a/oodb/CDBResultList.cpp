#include "oodb/CDBResultList.h"

#include "standard/CThreadOwned.h"

#include <algorithm>
#include <utility>

namespace {

// The emptied arrays of a thread's lists, kept for its next lists: a list's room for 1000 records is
// 16 KiB, and each page of a listing makes and drops several, each time sending malloc through the
// merging of every small block the page freed.
class CSpareArrays {
public:
    static constexpr size_t kKept = 8;

    // An array with room for at least the records; false without a spare.
    static bool take(CDBResultList::vector_t& into, size_t records) {
        CSpareArrays* spares = _mine();
        if (spares == nullptr || spares->m_count == 0 || records > CDBResultList::kReserved)
            return false;
        into.swap(spares->m_arrays[--spares->m_count]);
        return true;
    }
    // An emptied array of the usual room is kept, unless enough are.
    static void give(CDBResultList::vector_t& array) {
        if (array.capacity() != static_cast<size_t>(CDBResultList::kReserved))
            return;
        CSpareArrays* spares = _mine();
        if (spares == nullptr || spares->m_count == kKept)
            return;
        array.clear();
        spares->m_arrays[spares->m_count++].swap(array);
    }

private:
    static CSpareArrays* _mine() { return hlx::CThreadOwned<CSpareArrays>::get(); }

    CDBResultList::vector_t m_arrays[kKept];
    size_t m_count = 0;
};

} // namespace

CDBResultList::CDBResultList() {
    if (!CSpareArrays::take(m_records, 0))
        m_records.reserve(kReserved);
}

CDBResultList::CDBResultList(const CDBResultList& other) : m_flag(other.m_flag) {
    if (!CSpareArrays::take(m_records, other.m_records.size()))
        m_records.reserve(std::max(other.m_records.size(), static_cast<size_t>(kReserved)));
    m_records.assign(other.m_records.begin(), other.m_records.end());
}

CDBResultList& CDBResultList::operator=(const CDBResultList& other) {
    if (this != &other) {
        m_records = other.m_records;
        m_flag = other.m_flag;
    }
    return *this;
}

CDBResultList::~CDBResultList() {
    // The records go first: a record's release may make and drop lists of its own.
    m_records.clear();
    CSpareArrays::give(m_records);
}

void CDBResultList::append(const CDBResultList& other) {
    if (this == &other)
        return;
    m_records.insert(m_records.end(), other.m_records.begin(), other.m_records.end());
    m_flag = other.m_flag;
}

void CDBResultList::eraseAt(int32_t index) {
    if (index < 0 || index >= size())
        return;
    m_records.erase(m_records.begin() + index);
}

bool CDBResultList::contains(const CDBResultPtr& record) const {
    return std::find(m_records.begin(), m_records.end(), record) != m_records.end();
}
