#pragma once

#include "standard/CStringMap.h"

#include <cstdint>
#include <string>

// The reply record of the remote console: payload pairs, a response code and an optional message.
// Its text is the pairs, "code=ack" or "code=nak", "message=..." when there is a message, and an
// empty line that ends the record. Line feeds in the values and the message are written as "\n"
// (escapeLineFeeds), so that every pair stays one line.
class CTextCommand : public hlx::CStringMap {
public:
    static constexpr int32_t kAck = 0;
    static constexpr int32_t kNak = 1;

    explicit CTextCommand(int32_t code);
    CTextCommand(const CTextCommand& other) = default;
    CTextCommand& operator=(const CTextCommand& other) = default;
    ~CTextCommand() override;

    // From text or from a plain map: the pairs change, the code and the message stay.
    using hlx::CStringMap::operator=;

    std::string string() const override;

    int32_t code() const { return m_code; }

    // One message field serves both names: the code decides which of them may use it, and a
    // refused call leaves the record as it was.
    void warningMsg(const std::string& text);
    std::string warningMsg() const;
    void errorMsg(const std::string& text);
    std::string errorMsg() const;

private:
    // "ack", "nak" or "<unknown>".
    static const char* _codeWord(int32_t code);

    int32_t m_code;
    std::string m_message;
};
