#include "standard/CMessageStore.h"

#include "standard/CException.h"
#include "standard/CStringMap.h"

namespace hlx {

std::string CMessageStore::CEntry::text(const std::string& locale) const {
    auto it = m_texts.find(locale);
    if (it != m_texts.end())
        return it->second;
    it = m_texts.find("en_US");
    if (it != m_texts.end())
        return it->second;
    return "The system has no text for message number " + std::to_string(m_number) + ".";
}

void CMessageStore::translate(CMessage& message) const {
    auto it = m_records.find(message.format());
    if (it == m_records.end()) {
        message.setNumber(-1);
        return;
    }
    message.setNumber(it->second.number());
    message.setText(it->second.text(m_locale));
}

void CMessageStore::_processRecord(const std::string& record, unsigned line) {
    CStringMap fields(record, "\n", 0, false);
    CEntry entry;
    entry.setNumber(fields.getLong("id", -1));
    fields.erase("id");
    if (!fields.exists("en_US"))
        HLX_THROW("CMessageStore::_processRecord",
                  HLX_MSG("Invalid record at line %1 in message locale file.").push(line),
                  HLX_MSG("Missing key 'en_US'."));
    std::string english = fields.get("en_US");
    for (const auto& [locale, text] : fields)
        entry.setText(locale, text);
    addEntry(english, entry);
}

} // namespace hlx
