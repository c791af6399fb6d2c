#pragma once

#include "standard/COwnerPolicy.h"

namespace hlx {

// The owner slot of the non-owning persistent object pointers: a pointer made from an object counts
// itself and its copies in a count of its own, as the single-thread owner policy does, and the last
// of them frees the count. The object is never deleted: others own it.
template <class X>
class CSTRefCountNotOwnerPolicy : public CSTOwnerPolicy<X> {
public:
    using CSTOwnerPolicy<X>::CSTOwnerPolicy;

    // A count of its own for the new object; the old one stays with the copies that hold it.
    void setObject(X* object) { *this = CSTRefCountNotOwnerPolicy(object); }

protected:
    static constexpr bool _owns() { return false; }
};

} // namespace hlx
