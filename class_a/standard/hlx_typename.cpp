#include "standard/hlx_typename.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace hlx {

std::string typeName(const std::type_info& pointerType) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(pointerType.name(), nullptr, nullptr, &status), &std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : pointerType.name();
    if (!name.empty() && name.back() == '*')
        name.pop_back();
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return "class " + name + " *";
}

} // namespace hlx
