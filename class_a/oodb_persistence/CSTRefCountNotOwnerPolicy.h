#pragma once

#include <cstdint>

namespace hlx {

// The owner slot of the non-owning persistent object pointers: a pointer made from an object counts
// itself and its copies in a count of its own, and the last of them frees the count. The object is
// never deleted: others own it.
template <class X>
class CSTRefCountNotOwnerPolicy {
public:
    CSTRefCountNotOwnerPolicy() = default;
    explicit CSTRefCountNotOwnerPolicy(X* object)
        : m_object(object), m_count(object != nullptr ? new int32_t(0) : nullptr) {}
    CSTRefCountNotOwnerPolicy(const CSTRefCountNotOwnerPolicy&) = default;
    CSTRefCountNotOwnerPolicy& operator=(const CSTRefCountNotOwnerPolicy&) = default;
    virtual ~CSTRefCountNotOwnerPolicy() = default;

    // A count of its own for the new object; the old one stays with the copies that hold it.
    void setObject(X* object) { *this = CSTRefCountNotOwnerPolicy(object); }

protected:
    static constexpr bool _owns() { return false; }
    void _increment() { ++*m_count; }
    int32_t _decrement() { return --*m_count; }
    int32_t _currentCount() const { return m_count != nullptr ? *m_count : 0; }
    void _freeCount() {
        delete m_count;
        m_count = nullptr;
    }

private:
    X* m_object = nullptr;
    int32_t* m_count = nullptr;
};

} // namespace hlx
