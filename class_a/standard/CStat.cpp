#include "standard/CStat.h"

#include "platform/system_error.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <ace/OS_NS_dirent.h>
#include <ace/OS_NS_stdlib.h>
#include <cerrno>
#include <sys/stat.h>

namespace hlx {

namespace {
bool statPath(const std::string& path, struct stat& status) {
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}
} // namespace

bool exists(const std::string& path) {
    struct stat status;
    return statPath(path, status);
}

bool isDirectory(const std::string& path) {
    struct stat status;
    return statPath(path, status) && S_ISDIR(status.st_mode);
}

bool isFile(const std::string& path) {
    struct stat status;
    return statPath(path, status) && !S_ISDIR(status.st_mode);
}

bool locateDirectory(std::string& path, int tries) {
    std::string candidate = path;
    for (int attempt = 0;;) {
        if (isDirectory(candidate)) {
            path = candidate;
            return true;
        }
        candidate = "../" + candidate;
        if (++attempt >= tries)
            return false;
    }
}

void CStat::findFiles(const std::string& directory, const std::string& pattern, std::vector<CDirEnt>& entries,
                      unsigned mode) {
    if (!isDirectory(directory))
        HLX_THROW_STATIC("CStat::findFiles", HLX_MSG("Cannot stat '%1'.").push(directory), HLX_MSG("Not a directory."));
    entries.clear();
    struct ACE_DIRENT** list = nullptr;
    int count = ACE_OS::scandir(directory.c_str(), &list, nullptr, nullptr);
    if (count < 0)
        HLX_THROW_SYS_STATIC("CStat::findFiles", HLX_MSG("Cannot enumerate files in directory '%1'.").push(directory),
                             uint32_t(platform::lastError()));
    struct CListing {
        struct ACE_DIRENT** list;
        int count;
        ~CListing() {
            for (int i = 0; i < count; ++i)
                ACE_OS::free(list[i]);
            ACE_OS::free(list);
        }
    } listing{list, count};

    for (int i = 0; i < count; ++i) {
        std::string name = list[i]->d_name;
        std::string path = directory + "/" + name;
        struct stat status;
        // Entries that vanish or cannot be examined are left out.
        if (::stat(path.c_str(), &status) != 0)
            continue;
        bool directoryEntry = S_ISDIR(status.st_mode);
        if (!wildcard_match(pattern, name))
            continue;
        bool wanted = (mode == 0 && !directoryEntry) || (mode == 1 && directoryEntry) || mode == 2;
        if (wanted)
            entries.emplace_back(path, name, directoryEntry);
    }
}

} // namespace hlx
