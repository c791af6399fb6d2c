#pragma once

namespace hlx {

// Carries a class as a type: a default-constructed tag passed by value picks a template operation
// per class.
template <class T>
class CType2Type {
public:
    using type = T;
};

} // namespace hlx
