#include "standard/CAtomicLong.h"

#include "standard/CGuard.h"

namespace hlx {

void CAtomicLong::_store(int32_t value) {
    m_value.exchange(value);
    CGuard<CNRMutex> guard(m_lock);
    m_value.store(value);
}

} // namespace hlx
