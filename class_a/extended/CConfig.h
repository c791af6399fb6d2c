#pragma once

#include "extended/CFileReplacer.h"
#include "standard/CException.h"
#include "standard/CMessage.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hlx {

// The settings of a service: key=value pairs read from one file, adjusted by a merge file and written
// back. Keys are case-sensitive; pairs with equal keys are all kept and a lookup finds the first.
// Old key names registered as aliases are renamed to their new names after every read and merge.
// The object has no lock of its own: its owner reaches it through a method-locked pointer.
class CConfig : public CStringMap {
public:
    // Reports what the configuration cannot tell through a result, before a logger may exist.
    using notice_t = std::function<void(CException::severity_t, const CMessage&)>;

    // A null text leaves its field empty.
    CConfig(const char* version, const char* build, const char* path);
    CConfig(const CConfig& other) = default;
    CConfig& operator=(const CConfig& other) = default;
    ~CConfig() override;

    using CStringMap::merge;
    using CStringMap::operator=;

    // A non-empty path replaces the remembered one. False, with the settings unchanged, when there is no
    // path or the file cannot be read.
    virtual bool read(const std::string& path = std::string());
    // Writes every pair to the file, which must already exist. False when there is no path, the file is
    // missing or it could not be written; the old text then stays.
    virtual bool write(const std::string& path = std::string());
    // Applies the set, add and del lines of "merge.conf" in the folder, writes the configuration back
    // and deletes the merge file only when that write succeeded. Without a merge file nothing happens.
    virtual void merge(const std::string& directory);

    // What a line's key and value lose at both ends: blanks, tabs and carriage returns, so that the CR of
    // a CR LF line end is no part of a value.
    static const char* const kBlanks;
    // One line of settings as every reader takes it, whether it comes from the file, the merge file or a
    // console's set_properties: the key is the text before the first "=" and the value the text after it,
    // each without blanks at its ends; a line without "=" is a key with an empty value. False for a line
    // of blanks only, which gives no pair. A pair read so, written back as key=value, reads the same.
    static bool readLine(const std::string& line, std::string& key, std::string& value);

    // Records (or replaces) the new name of an old key. An entry that would make names rename each other
    // in a circle is ignored.
    void addKeyMapping(const std::string& oldKey, const std::string& newKey);
    void addAlias(const std::string& oldKey, const std::string& newKey) { addKeyMapping(oldKey, newKey); }
    // Moves the value of every old key to its new key, replacing what the new key held.
    void applyAliases() { _renameKeys(); }
    const CStringMap& keyMappings() const { return m_keyMappings; }
    // The name a key ends up with once the old names of the mappings are mapped.
    static std::string currentName(const CStringMap& keyMappings, const std::string& key);

    // A line of the file as the last read found it: its number, counted from 1, and its text.
    struct CLine {
        uint32_t number;
        std::string text;
    };
    // The lines of the last successful read that are not empty, in the file's order.
    const std::vector<CLine>& lines() const { return m_lines; }

    // A key that stood on more than one line of the file last read: the line whose value the settings
    // took (the first, unless an old name's line gave it) and the lines they did not, in the file's order.
    struct CDuplicate {
        std::string key;
        uint32_t used;
        std::vector<uint32_t> ignored;
    };
    // In key order; a key that the merge file set, added or deleted since is no longer one.
    std::vector<CDuplicate> duplicates() const;
    // One warning for each of them.
    std::vector<CMessage> duplicateWarnings() const;

    // A line of the merge file last applied and what it did.
    struct CMergeLine {
        enum outcome_t {
            // A set or add that stored its value, or a del.
            applied,
            // An add of a key that was there: nothing changed.
            present,
            // A del of a key that was not there: nothing changed.
            absent,
            // A del of an old name whose value stood under its new name: nothing changed either.
            oldName,
            unknownCommand,
            noKey,
        };
        uint32_t number;
        std::string command;
        std::string key;
        outcome_t outcome;
    };
    const std::vector<CMergeLine>& mergeLines() const { return m_mergeLines; }
    // The merge file last applied; empty when there was none.
    const std::string& mergePath() const { return m_mergePath; }

    std::string path() const { return m_path; }
    std::string build() const { return m_build; }
    std::string version() const { return m_version; }

    static const std::string& mergeFileName();

    // Without a handler, notices go to standard error.
    void setNoticeHandler(notice_t handler) { m_notice = std::move(handler); }
    // Tests replace the file calls of write; null restores the real ones.
    void setFileReplacer(std::shared_ptr<CFileReplacer> replacer);

private:
    void _renameKeys();
    void _notify(CException::severity_t severity, const CMessage& message) const;

    std::string m_path;
    std::string m_build;
    std::string m_version;
    CStringMap m_keyMappings;
    std::vector<CLine> m_lines;
    std::vector<CMergeLine> m_mergeLines;
    std::string m_mergePath;
    notice_t m_notice;
    std::shared_ptr<CFileReplacer> m_replacer;
};

} // namespace hlx
