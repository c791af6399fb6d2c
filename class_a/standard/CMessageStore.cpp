#include "standard/CMessageStore.h"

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

} // namespace hlx
