#include "rconsole_base/CRConsoleReplyParser.h"

#include "standard/CStringMap.h"
#include "standard/hlx_text.h"

void CRConsoleReplyParser::reset() {
    m_buffer.clear();
    m_start = 0;
    m_scan = 0;
    m_done = false;
    m_result = kNoMessage;
    m_lastMessage.clear();
    m_lastCodeWasAck = false;
}

bool CRConsoleReplyParser::add(const char* bytes, size_t count, const record_callback_t& onRecord) {
    if (m_start > 0) {
        m_buffer.erase(0, m_start);
        m_scan -= m_start;
        m_start = 0;
    }
    m_buffer.append(bytes, count);
    // Each line end is looked at once, as soon as the character after it is there.
    while (!m_done) {
        const size_t end = m_buffer.find('\n', m_scan);
        if (end == std::string::npos) {
            m_scan = m_buffer.size();
            break;
        }
        if (end + 1 == m_buffer.size()) {
            m_scan = end;
            break;
        }
        const char next = m_buffer[end + 1];
        if (next != '\n' && next != '-') {
            m_scan = end + 1;
            continue;
        }
        const std::string record = m_buffer.substr(m_start, end + 1 - m_start);
        m_start = end + 2;
        m_scan = m_start;
        m_done = next == '\n';
        const int32_t given = parseRecord(record);
        if (given != kNoMessage)
            m_result = given;
        onRecord(record);
    }
    return m_done;
}

int32_t CRConsoleReplyParser::parseRecord(const std::string& record) {
    const hlx::CStringMap pairs(record, "\n", 0, false);
    const std::string& code = pairs.get("code");
    if (hlx::equalsNoCase(code, "nak")) {
        m_lastMessage = pairs.get("message");
        m_lastCodeWasAck = false;
        return kNak;
    }
    if (hlx::equalsNoCase(code, "ack")) {
        m_lastMessage = pairs.get("message");
        m_lastCodeWasAck = true;
        return m_lastMessage.empty() ? kNoMessage : kAckMessage;
    }
    return kNoMessage;
}
