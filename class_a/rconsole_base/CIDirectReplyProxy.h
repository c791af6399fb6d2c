#pragma once

#include "extended/CTextCommand.h"
#include "standard/CObject.h"

#include <string>

// A channel through which code off the session's thread writes replies onto the session's connection:
// the connector task streams the records of a select or a dump while the session's thread waits for it.
class CIDirectReplyProxy {
public:
    virtual ~CIDirectReplyProxy();

    virtual bool sendText(const std::string& text, bool endOfTransmission) = 0;
    // One record of a reply of several: its lines, then a line "-".
    virtual bool sendRecord(const hlx::CObject& record) = 0;
    // Ends the reply with the record.
    virtual bool sendReply(const CTextCommand& record) = 0;
};
