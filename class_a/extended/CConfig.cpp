#include "extended/CConfig.h"

#include "standard/CFileReader.h"
#include "standard/CStat.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

namespace hlx {

namespace {
void stripLineEnd(std::string& line) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

// Moves the value of every old key to its new key, replacing what the new key held: the settings'
// renaming, also run over the line numbers the keys came from.
template <class Map>
void renameOldKeys(Map& map, const CStringMap& mappings) {
    for (bool renamed = true; renamed;) {
        renamed = false;
        for (const auto& pair : map) {
            if (!mappings.exists(pair.first))
                continue;
            const std::string oldKey = pair.first;
            const auto value = pair.second;
            const std::string newKey = mappings.get(oldKey);
            map.erase(oldKey);
            map.erase(newKey);
            map.insert(typename Map::value_type(newKey, value));
            renamed = true;
            break;
        }
    }
}

std::shared_ptr<CFileReplacer> defaultReplacer() {
    static const std::shared_ptr<CFileReplacer> replacer = std::make_shared<CFileReplacer>();
    return replacer;
}
} // namespace

const char* const CConfig::kBlanks = " \t\r";

bool CConfig::readLine(const std::string& line, std::string& key, std::string& value) {
    const size_t equals = line.find('=');
    key = line.substr(0, equals);
    value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    rtrimSet(key, kBlanks);
    ltrimSet(key, kBlanks);
    rtrimSet(value, kBlanks);
    ltrimSet(value, kBlanks);
    return equals != std::string::npos || !key.empty();
}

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
    std::string line;
    std::vector<CLine> lines;
    for (uint32_t number = 1; std::getline(in, line); ++number) {
        stripLineEnd(line);
        if (!line.empty())
            lines.push_back(CLine{number, line});
    }
    if (in.bad())
        return false;
    m_lines = std::move(lines);
    clear();
    std::string key;
    std::string value;
    for (const CLine& read : m_lines)
        if (readLine(read.text, key, value))
            add(key, value);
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
    m_mergeLines.clear();
    m_mergePath.clear();
    const std::string file = CFileReader::joinPath(directory, mergeFileName());
    if (isDirectory(file))
        return;
    std::ifstream in(file);
    if (!in)
        return;
    m_mergePath = file;
    std::string line;
    for (uint32_t number = 1; std::getline(in, line); ++number) {
        stripLineEnd(line);
        if (line.empty())
            continue;
        const size_t blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        // The value is all of the rest after the first "=", so rules holding "=" or "==" can be merged.
        std::string key;
        std::string value;
        readLine(rest, key, value);
        CMergeLine done{number, command, key, CMergeLine::applied};
        if (command != "set" && command != "add" && command != "del") {
            done.outcome = CMergeLine::unknownCommand;
        } else if (key.empty()) {
            done.outcome = CMergeLine::noKey;
        } else if (command == "set") {
            erase(key);
            add(key, value);
        } else if (command == "add") {
            // Looked up past the read listener: a merge line is no key that the code reads. An old name
            // stands for its new one, which it would replace.
            if (map_t::count(key) != 0 || map_t::count(currentName(m_keyMappings, key)) != 0)
                done.outcome = CMergeLine::present;
            else
                add(key, value);
        } else if (erase(key) == 0) {
            // An old name is looked up as it stands, as "set" and "add" store it.
            done.outcome = map_t::count(currentName(m_keyMappings, key)) != 0 ? CMergeLine::oldName : CMergeLine::absent;
        }
        m_mergeLines.push_back(done);
    }
    in.close();
    _renameKeys();
    if (write())
        std::remove(file.c_str());
}

std::string CConfig::currentName(const CStringMap& keyMappings, const std::string& key) {
    // The table has no circles; the bound only guards against one filled another way.
    std::string name = key;
    for (size_t step = 0; step <= keyMappings.size() && keyMappings.exists(name); ++step)
        name = keyMappings.get(name);
    return name;
}

std::vector<CConfig::CDuplicate> CConfig::duplicates() const {
    // Each line parsed as the settings parse it, the line numbers renamed as the keys are.
    std::multimap<std::string, uint32_t, less_string> origins(key_comp());
    std::map<std::string, std::vector<uint32_t>> linesOfKey;
    std::string key;
    std::string value;
    for (const CLine& line : m_lines) {
        if (!readLine(line.text, key, value))
            continue;
        origins.insert({key, line.number});
        linesOfKey[currentName(m_keyMappings, key)].push_back(line.number);
    }
    renameOldKeys(origins, m_keyMappings);
    std::set<std::string> merged;
    for (const CMergeLine& line : m_mergeLines)
        if (line.outcome == CMergeLine::applied)
            merged.insert(currentName(m_keyMappings, line.key));

    std::vector<CDuplicate> found;
    for (const auto& entry : linesOfKey) {
        const auto origin = origins.lower_bound(entry.first);
        if (entry.second.size() < 2 || merged.count(entry.first) != 0 || origin == origins.end() ||
            origin->first != entry.first)
            continue;
        CDuplicate duplicate{entry.first, origin->second, {}};
        for (uint32_t number : entry.second)
            if (number != duplicate.used)
                duplicate.ignored.push_back(number);
        found.push_back(duplicate);
    }
    return found;
}

std::vector<CMessage> CConfig::duplicateWarnings() const {
    std::vector<CMessage> warnings;
    for (const CDuplicate& duplicate : duplicates()) {
        std::vector<uint32_t> all = duplicate.ignored;
        all.push_back(duplicate.used);
        std::sort(all.begin(), all.end());
        std::string numbers;
        for (uint32_t number : all)
            numbers += (numbers.empty() ? "" : ", ") + std::to_string(number);
        warnings.push_back(
            HLX_MSG("Lines %1 of the configuration file '%2' each set the key '%3'; line %4 is used and the others "
                    "are ignored.")
                .push(numbers)
                .push(m_path)
                .push(duplicate.key)
                .push(duplicate.used));
    }
    return warnings;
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
    renameOldKeys(static_cast<map_t&>(*this), m_keyMappings);
}

} // namespace hlx
