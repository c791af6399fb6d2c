#pragma once

#include "extended/CLogTarget.h"
#include "extended/CLostLines.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace hlx {

// Appends each message as the common log line to a file. The file stays open between messages and is
// opened again when its name changes or when the name no longer leads to the open file (it was moved or
// deleted, as log rotation does: rotation needs no signal).
//
// A full disk or a moment without a free descriptor does not turn the target off: a failed write, or an
// open that fails for want of space or of a descriptor, begins an episode that lasts until a line is
// written whole again. Its first failure is thrown (and so reported to the other targets once), the
// lines after it are dropped and counted without a word, and the first line written after it is
// preceded by one that says how many were lost. A write cut short is cut back off the file, which so
// holds whole lines only.
class CFileTarget : public CLogTarget {
public:
    CFileTarget() : CLogTarget("file") {}
    ~CFileTarget() override;

    // The setting is the file name; the next message opens the file anew.
    void reconfigure(std::string setting) override;
    // An empty name and a file that does not open for another reason throw, and the logger then turns
    // the target off; the first failure of an episode throws too.
    void output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName, std::string module,
                uint32_t facility, uint32_t severity, int32_t number, int32_t reasonNumber, std::string text) override;
    // Whether the failure that output threw last began an episode, after which the target stays on.
    bool keepsEnabledAfter(const CException& failure) const override;
    // The name of the file that the next message goes to.
    virtual std::string fileName();
    // The open file, when this target's open created it: a daemon that starts as root and then takes
    // another account would otherwise lose its own log at the next open.
    int32_t giveCreatedTo(int64_t uid, int64_t gid, std::string& file) override;

protected:
    const std::string& _storedName() const { return m_fileName; }
    // One write(2) of the file; the tests fail it.
    virtual ssize_t _write(int fd, const char* bytes, size_t length);

private:
    // Whether the open file is still the one that the name leads to.
    bool _stillAt(const std::string& name) const;
    // Opens the file to append, creating it when it is missing; -1 with errno on failure.
    int _open(const std::string& name, bool& created);
    void _close() noexcept;
    // Writes the text whole, or cuts the file back to where it began; 0, or the error.
    int32_t _append(const std::string& text);

    std::string m_fileName;
    // The open file, -1 when there is none, with the name it was opened under and its identity.
    int m_fd = -1;
    std::string m_openName;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    // Whether the open that gave m_fd created the file.
    bool m_created = false;
    CLostLines m_lost;
};

} // namespace hlx
