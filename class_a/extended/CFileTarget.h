#pragma once

#include "extended/CLogTarget.h"

#include <string>
#include <sys/types.h>

namespace hlx {

// Appends each message as the common log line to a file. The file stays open between messages and is
// opened again when its name changes or when the name no longer leads to the open file (it was moved or
// deleted, as log rotation does: rotation needs no signal). A moment without a free descriptor loses
// the lines that needed a new open then; the target stays on and opens the file at the next line.
class CFileTarget : public CLogTarget {
public:
    CFileTarget() : CLogTarget("file") {}
    ~CFileTarget() override;

    // The setting is the file name; the next message opens the file anew.
    void reconfigure(std::string setting) override;
    // An empty name, a file that does not open and a failed write throw; while no descriptor is free
    // only the first failed open throws, and the lines after it are lost until one opens again.
    void output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName, std::string module,
                uint32_t facility, uint32_t severity, int32_t number, int32_t reasonNumber, std::string text) override;
    // Only a failed open for want of a descriptor passes.
    bool keepsEnabledAfter(const CException& failure) const override;
    // The name of the file that the next message goes to.
    virtual std::string fileName();

protected:
    const std::string& _storedName() const { return m_fileName; }

private:
    // Whether the open file is still the one that the name leads to.
    bool _stillAt(const std::string& name) const;
    void _close() noexcept;

    std::string m_fileName;
    // The open file, -1 when there is none, with the name it was opened under and its identity.
    int m_fd = -1;
    std::string m_openName;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    // A failed open for want of a descriptor was reported and no line was written since.
    bool m_waitingForDescriptor = false;
};

} // namespace hlx
