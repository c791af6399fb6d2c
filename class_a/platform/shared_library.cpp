#include "platform/shared_library.h"

#include <cerrno>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

namespace hlx::platform {

namespace {
std::string loaderError() {
    const char* text = ::dlerror();
    return text == nullptr ? std::string() : std::string(text);
}
} // namespace

library_t openLibrary(const std::string& path, std::string& error, int& code) {
    if (path.find('/') == std::string::npos) {
        error = "'" + path + "' is not a path";
        code = EINVAL;
        return nullptr;
    }
    ::dlerror();
    library_t library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr)
        return library;
    error = loaderError();
    struct stat info;
    code = ::stat(path.c_str(), &info) == 0 ? ELIBBAD : errno;
    return nullptr;
}

void* librarySymbol(library_t library, const char* name, std::string& error, int& code) {
    ::dlerror();
    void* symbol = ::dlsym(library, name);
    if (symbol != nullptr)
        return symbol;
    error = loaderError();
    code = ENOENT;
    return nullptr;
}

std::string libraryPath(library_t library) {
    link_map* map = nullptr;
    if (library == nullptr || ::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
        return std::string();
    return map->l_name;
}

int closeLibrary(library_t library) {
    return ::dlclose(library) == 0 ? 0 : -1;
}

} // namespace hlx::platform
