#pragma once

#include "standard/CFileReader.h"
#include "standard/CMessage.h"

#include <cstdint>
#include <map>
#include <string>

namespace hlx {

// Translations of the system's message texts, looked up by their English text. Filled from message
// locale files (execute, once per file; records add to those already held): each record holds
// "en_US=<the English text>", "id=<number>" and one "<locale>=<text>" line per translation.
class CMessageStore : public CFileReader {
public:
    class CEntry {
    public:
        int32_t number() const { return m_number; }
        void setNumber(int32_t number) { m_number = number; }
        void setText(const std::string& locale, const std::string& text) { m_texts[locale] = text; }
        // The locale's text, else the English one, else a text that names the number.
        std::string text(const std::string& locale) const;

    private:
        int32_t m_number = -1;
        std::map<std::string, std::string> m_texts;
    };

    CMessageStore() = default;
    ~CMessageStore() override = default;

    const std::string& locale() const { return m_locale; }
    void setLocale(const std::string& locale) { m_locale = locale; }

    // Adds or replaces the record of an English text.
    void addEntry(const std::string& english, const CEntry& entry) { m_records[english] = entry; }
    const std::map<std::string, CEntry>& records() const { return m_records; }

    // Replaces the message's text by the locale's and gives it the record's number (-1 when unknown).
    void translate(CMessage& message) const;

protected:
    void _processRecord(const std::string& record, unsigned line) override;

private:
    std::string m_locale = "en_US";
    std::map<std::string, CEntry> m_records;
};

} // namespace hlx
