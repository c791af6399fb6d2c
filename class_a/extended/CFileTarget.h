#pragma once

#include "extended/CLogTarget.h"

#include <string>

namespace hlx {

// Appends each message as the common log line to a file that is opened and closed for every message,
// so the file can be moved or deleted between messages (log rotation needs no signal).
class CFileTarget : public CLogTarget {
public:
    CFileTarget() : CLogTarget("file") {}
    ~CFileTarget() override;

    // The setting is the file name.
    void reconfigure(std::string setting) override;
    // An empty name, a file that does not open and a failed write throw.
    void output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName, std::string module,
                uint32_t facility, uint32_t severity, int32_t number, int32_t reasonNumber, std::string text) override;
    // The name of the file that the next message goes to.
    virtual std::string fileName();

protected:
    const std::string& _storedName() const { return m_fileName; }

private:
    std::string m_fileName;
};

} // namespace hlx
