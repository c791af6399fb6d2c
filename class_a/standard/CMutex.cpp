#include "standard/CMutex.h"

namespace hlx {

int CMutex::acquire() {
    return m_mutex.lock();
}

int CMutex::lock() {
    m_mutex.lock();
    return 0;
}

int CMutex::release() {
    return m_mutex.unlock() == 0 ? 1 : 0;
}

} // namespace hlx
