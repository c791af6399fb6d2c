#pragma once

#include <string>

// Loading plug-in libraries. Symbols are bound at load time and kept private to the library, so that two
// plug-ins carrying their own copies of the same code never bind to each other's.
namespace hlx::platform {

using library_t = void*;

// Loads the library at the path exactly as given, never through the library search path: a name
// without a slash is refused. Null on failure, with `error` set to the loader's text and `code` to a
// system error code (ENOENT for a missing file, ELIBBAD for a file that is no loadable library).
library_t openLibrary(const std::string& path, std::string& error, int& code);

// The address of the exported symbol; null when there is none, with `error` and `code` as above.
void* librarySymbol(library_t library, const char* name, std::string& error, int& code);

// The path that the loaded library was opened by, as openLibrary was given it; empty when the loader
// cannot tell.
std::string libraryPath(library_t library);

// 0, or -1 when the loader refused.
int closeLibrary(library_t library);

} // namespace hlx::platform
