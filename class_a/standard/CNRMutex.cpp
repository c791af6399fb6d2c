#include "standard/CNRMutex.h"

namespace hlx {

int CNRMutex::acquire() {
    return m_mutex.lock() == 0 ? 0 : -1;
}

int CNRMutex::release() {
    return m_mutex.unlock() == 0 ? 0 : -1;
}

} // namespace hlx
