#pragma once

#include "tftp_base/CFileHandle.h"

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

// A directory below which paths are opened and never outside it: neither "..", nor a symbolic link
// with an absolute target, nor a /proc magic link leads out. Where the kernel has openat2 it resolves
// the path (RESOLVE_BENEATH); elsewhere the walk goes one component at a time with O_NOFOLLOW and
// follows each link by hand, so that both ways refuse the same paths.
class CVirtualRoot {
public:
    // Path components, without empty and "." parts.
    using path_t = std::vector<std::string>;

    // Opens the directory (following links in its own path); -errno in the handle's place on failure.
    static int openDirectory(const std::string& path);
    // A requested name cut at "/" and at "\".
    static path_t split(const std::string& name);
    // Whether the kernel resolves paths beneath a directory.
    static bool kernelResolves();
    // The errors that mean the path would lead out of the root or through a magic link.
    static bool leadsOut(int error) { return error == EXDEV || error == ELOOP; }

    CVirtualRoot(CFileHandle directory, bool useKernel);

    // A new descriptor for the first `count` components of the path (all of them for npos), opened with
    // the flags (O_CREAT is not allowed; O_CLOEXEC is added); -errno on failure, EXDEV or ELOOP when the
    // path leads out. No components name the root itself.
    int open(const path_t& path, size_t count, int flags) const;

    int fd() const { return m_directory.get(); }
    bool usesKernel() const { return m_useKernel; }

private:
    int _kernelOpen(const path_t& path, size_t count, int flags) const;
    int _walkOpen(const path_t& path, size_t count, int flags) const;

    CFileHandle m_directory;
    bool m_useKernel;
};
