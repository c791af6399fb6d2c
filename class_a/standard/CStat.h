#pragma once

#include "standard/CDirEnt.h"

#include <string>
#include <vector>

namespace hlx {

// Whether the path names something that can be examined; false for an empty path.
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
// Exists and is not a directory.
bool isFile(const std::string& path);
// Looks for the directory at path, then at ../path, ../../path and so on, trying at most tries
// candidates (path itself at least); on success path becomes the candidate that was found.
bool locateDirectory(std::string& path, int tries);

// Directory listings.
class CStat {
public:
    virtual ~CStat() = default;

    // The entries of the directory whose names match the wildcard pattern (case-sensitive), in the
    // order in which the system lists them, "." and ".." included when they match. Mode 0: only
    // entries that are not directories; 1: only directories; 2: both; any other: none.
    static void findFiles(const std::string& directory, const std::string& pattern, std::vector<CDirEnt>& entries,
                          unsigned mode);
    static void findFiles(const std::string& directory, const std::string& pattern, std::vector<CDirEnt>& entries) {
        findFiles(directory, pattern, entries, 0);
    }
    static void findDirectories(const std::string& directory, const std::string& pattern,
                                std::vector<CDirEnt>& entries) {
        findFiles(directory, pattern, entries, 1);
    }
    static void findAll(const std::string& directory, const std::string& pattern, std::vector<CDirEnt>& entries) {
        findFiles(directory, pattern, entries, 2);
    }
    static void findEntries(const std::string& directory, const std::string& pattern, std::vector<CDirEnt>& entries) {
        findAll(directory, pattern, entries);
    }
};

} // namespace hlx
