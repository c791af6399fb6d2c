#include "platform/recursive_mutex.h"

namespace hlx::platform {

CRecursiveMutex::CRecursiveMutex() {
    pthread_mutexattr_t attributes;
    m_initError = pthread_mutexattr_init(&attributes);
    if (m_initError != 0)
        return;
    m_initError = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    if (m_initError == 0)
        m_initError = pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

CRecursiveMutex::~CRecursiveMutex() {
    if (m_initError == 0)
        pthread_mutex_destroy(&m_mutex);
}

int CRecursiveMutex::lock() {
    return m_initError != 0 ? m_initError : pthread_mutex_lock(&m_mutex);
}

int CRecursiveMutex::unlock() {
    return m_initError != 0 ? m_initError : pthread_mutex_unlock(&m_mutex);
}

} // namespace hlx::platform
