#include "standard/hlx_typename.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace hlx {

namespace {

std::string demangledName(const std::type_info& pointerType) {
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

} // namespace

std::string typeName(const std::type_info& pointerType) {
    // Sites name their class on paths that run per record: each type is demangled once. The program
    // has only so many types, so the table stays small.
    static std::mutex lock;
    static std::unordered_map<std::type_index, std::string> names;
    const std::type_index key(pointerType);
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto found = names.find(key);
        if (found != names.end())
            return found->second;
    }
    std::string name = demangledName(pointerType);
    const std::lock_guard<std::mutex> guard(lock);
    return names.emplace(key, std::move(name)).first->second;
}

} // namespace hlx
