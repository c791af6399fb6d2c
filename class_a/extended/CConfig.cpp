#include "extended/CConfig.h"

#include "standard/CFileReader.h"
#include "standard/CStat.h"
#include "standard/hlx_text.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace hlx {

namespace {
void stripLineEnd(std::string& line) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

void trimBlanks(std::string& field) {
    rtrimSet(field, " \t");
    ltrimSet(field, " \t");
}

std::shared_ptr<CFileReplacer> defaultReplacer() {
    static const std::shared_ptr<CFileReplacer> replacer = std::make_shared<CFileReplacer>();
    return replacer;
}
} // namespace

CConfig::CConfig(const char* version, const char* build, const char* path)
    : m_path(path != nullptr ? path : ""), m_build(build != nullptr ? build : ""),
      m_version(version != nullptr ? version : ""), m_replacer(defaultReplacer()) {}

CConfig::~CConfig() = default;

const std::string& CConfig::mergeFileName() {
    static const std::string name("merge.conf");
    return name;
}

void CConfig::setFileReplacer(std::shared_ptr<CFileReplacer> replacer) {
    m_replacer = replacer ? std::move(replacer) : defaultReplacer();
}

void CConfig::_notify(CException::severity_t severity, const CMessage& message) const {
    if (m_notice) {
        m_notice(severity, message);
        return;
    }
    std::cerr << message.formatted() << std::endl;
}

bool CConfig::read(const std::string& path) {
    if (!path.empty())
        m_path = path;
    if (m_path.empty() || isDirectory(m_path))
        return false;
    std::ifstream in(m_path);
    if (!in)
        return false;
    std::string text;
    std::string line;
    std::vector<CLine> lines;
    for (uint32_t number = 1; std::getline(in, line); ++number) {
        stripLineEnd(line);
        if (line.empty())
            continue;
        text += line;
        text += '\n';
        lines.push_back(CLine{number, line});
    }
    if (in.bad())
        return false;
    m_lines = std::move(lines);
    CStringMap::operator=(text);
    _renameKeys();
    return true;
}

bool CConfig::write(const std::string& path) {
    if (!path.empty())
        m_path = path;
    if (m_path.empty())
        return false;
    if (!std::ifstream(m_path))
        return false;
    const CFileReplacer::result_t result = m_replacer->replace(m_path, string());
    if (result == CFileReplacer::kRewrittenInPlace)
        _notify(CException::warning,
                HLX_MSG("The configuration file '%1' could not be replaced as a whole; it was rewritten in place.")
                    .push(m_path));
    return result != CFileReplacer::kFailed;
}

void CConfig::merge(const std::string& directory) {
    const std::string file = CFileReader::joinPath(directory, mergeFileName());
    if (isDirectory(file))
        return;
    std::ifstream in(file);
    if (!in)
        return;
    std::string line;
    while (std::getline(in, line)) {
        stripLineEnd(line);
        if (line.empty())
            continue;
        const size_t blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        // The value is all of the rest after the first "=", so rules holding "=" or "==" can be merged.
        const size_t equals = rest.find('=');
        std::string key = rest.substr(0, equals);
        std::string value = equals == std::string::npos ? std::string() : rest.substr(equals + 1);
        trimBlanks(key);
        trimBlanks(value);
        if (key.empty())
            continue;
        if (command == "set") {
            erase(key);
            add(key, value);
        } else if (command == "add") {
            if (!exists(key))
                add(key, value);
        } else if (command == "del") {
            erase(key);
        }
    }
    in.close();
    _renameKeys();
    if (write())
        std::remove(file.c_str());
}

void CConfig::addKeyMapping(const std::string& oldKey, const std::string& newKey) {
    // The table has no circles, so following the names from the new key ends.
    for (std::string name = newKey;; name = m_keyMappings.get(name)) {
        if (name == oldKey)
            return;
        if (!m_keyMappings.exists(name))
            break;
    }
    m_keyMappings.set(oldKey, newKey);
}

void CConfig::_renameKeys() {
    bool renamed = true;
    while (renamed) {
        renamed = false;
        for (const value_type& pair : *this) {
            if (!m_keyMappings.exists(pair.first))
                continue;
            const std::string oldKey = pair.first;
            const std::string value = pair.second;
            const std::string newKey = m_keyMappings.get(oldKey);
            erase(oldKey);
            erase(newKey);
            add(newKey, value);
            renamed = true;
            break;
        }
    }
}

} // namespace hlx
