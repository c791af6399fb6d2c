#pragma once

#include "oodb_persistence/CPrstUserBase.h"

#include <cstdint>

namespace hlx {

// The owner slot of the owning persistent object pointers: the count lives in the object itself
// (CPrstUserBase), so every owning pointer to one object shares it however the pointers were made,
// and the last one deletes the object. The constructors never touch the count.
template <class X>
class CSTInvasiveOwnerPolicy {
public:
    CSTInvasiveOwnerPolicy() = default;
    explicit CSTInvasiveOwnerPolicy(X* object) : m_object(object) {}
    CSTInvasiveOwnerPolicy(const CSTInvasiveOwnerPolicy&) = default;
    CSTInvasiveOwnerPolicy& operator=(const CSTInvasiveOwnerPolicy&) = default;
    virtual ~CSTInvasiveOwnerPolicy() = default;

    void setObject(X* object) { m_object = object; }

protected:
    static constexpr bool _owns() { return true; }
    void _increment() { _base()->addRef(); }
    int32_t _decrement() { return _base()->releaseRef(); }
    int32_t _currentCount() const { return m_object != nullptr ? _base()->refCount() : 0; }
    void _freeCount() {}

private:
    CPrstUserBase* _base() const { return m_object; }

    X* m_object = nullptr;
};

} // namespace hlx
