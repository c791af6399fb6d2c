#include "extended/CTextCommand.h"

#include "extended/escape_line_feeds.h"
#include "standard/CException.h"

CTextCommand::CTextCommand(int32_t code) : hlx::CStringMap(false), m_code(code) {}

CTextCommand::~CTextCommand() = default;

const char* CTextCommand::_codeWord(int32_t code) {
    switch (code) {
    case kAck:
        return "ack";
    case kNak:
        return "nak";
    default:
        return "<unknown>";
    }
}

std::string CTextCommand::string() const {
    std::string text;
    for (const value_type& pair : *this) {
        text += pair.first;
        text += '=';
        text += hlx::escapeLineFeeds(pair.second);
        text += separator();
    }
    text += "code=";
    text += _codeWord(m_code);
    text += '\n';
    if (!m_message.empty()) {
        text += "message=";
        text += hlx::escapeLineFeeds(m_message);
        text += '\n';
    }
    text += '\n';
    return text;
}

void CTextCommand::warningMsg(const std::string& text) {
    if (m_code != kAck)
        HLX_THROW("CTextCommand::warningMsg", HLX_MSG("Failed to add a warning to a text command response."),
                  HLX_MSG("Text command warning responses require code 'ack'."));
    m_message = text;
}

std::string CTextCommand::warningMsg() const {
    if (m_code != kAck)
        HLX_THROW("CTextCommand::warningMsg", HLX_MSG("Failed to reference a text command warning response."),
                  HLX_MSG("Text command warning responses are only valid if the response code is 'ack'."));
    return m_message;
}

void CTextCommand::errorMsg(const std::string& text) {
    if (m_code != kNak)
        HLX_THROW("CTextCommand::errorMsg", HLX_MSG("Failed to set a text command error response."),
                  HLX_MSG("Text command error responses require code 'nak'."));
    m_message = text;
}

std::string CTextCommand::errorMsg() const {
    if (m_code != kNak)
        HLX_THROW("CTextCommand::errorMsg", HLX_MSG("Failed to reference a text command error response."),
                  HLX_MSG("Text command error responses are only valid if the response code is 'nak'."));
    return m_message;
}
