#pragma once

#include "extended/CLogTarget.h"

#include <cstdio>

namespace hlx {

// Writes each message to standard output, as the common log line or, with the setting "raw=true", as
// the bare text; the stream is flushed after every message.
class CStdOutTarget : public CLogTarget {
public:
    // Tests pass a stream of their own.
    explicit CStdOutTarget(std::FILE* stream = nullptr) : CLogTarget("stdout"), m_stream(stream) {}
    ~CStdOutTarget() override;

    // "raw=true" in any letter case selects raw output; any other text turns it off.
    void reconfigure(std::string setting) override;
    // A stream that refuses the write throws.
    void output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName, std::string module,
                uint32_t facility, uint32_t severity, int32_t number, int32_t reasonNumber, std::string text) override;

    // Unless a test gave it a stream of its own.
    bool showsOnStandardOutput() const override;

    bool raw() const { return m_raw; }

private:
    std::FILE* m_stream;
    bool m_raw = false;
};

} // namespace hlx
