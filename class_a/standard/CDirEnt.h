#pragma once

#include <string>

namespace hlx {

// One entry of a directory listing: its full path, its name and whether it is a directory.
class CDirEnt {
public:
    CDirEnt() = default;
    CDirEnt(const std::string& path, const std::string& name, bool isDirectory)
        : m_path(path), m_name(name), m_isDirectory(isDirectory) {}
    CDirEnt(const CDirEnt& other) = default;
    CDirEnt& operator=(const CDirEnt& other) = default;
    virtual ~CDirEnt() = default;

    std::string path() const { return m_path; }
    std::string name() const { return m_name; }
    bool isDirectory() const { return m_isDirectory; }

    // Entries compare by their paths, byte by byte.
    bool operator==(const CDirEnt& other) const { return m_path == other.m_path; }
    bool operator!=(const CDirEnt& other) const { return m_path != other.m_path; }
    bool operator<(const CDirEnt& other) const { return m_path < other.m_path; }

private:
    std::string m_path;
    std::string m_name;
    bool m_isDirectory = false;
};

} // namespace hlx
