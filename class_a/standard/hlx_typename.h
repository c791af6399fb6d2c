#pragma once

#include <string>
#include <typeinfo>

namespace hlx {

// "class hlx::CX *" or "class hlx::CX const *": the spelling the system records for the class of a
// throwing object. Template names are given as the compiler demangles them.
std::string typeName(const std::type_info& pointerType);

template <class T>
std::string typeNameOf(T* pointer) {
    return typeName(typeid(pointer));
}

} // namespace hlx
