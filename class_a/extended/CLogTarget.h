#pragma once

#include <cstdint>
#include <string>

namespace hlx {

class CException;

// One output of the logger. Targets are created, configured, called and deleted on the logger thread
// only, so they need no locks. An owned target belongs to the log context that holds it; one that is
// not owned belongs to whoever registered it.
class CLogTarget {
public:
    explicit CLogTarget(const std::string& name) : m_name(name) {}
    virtual ~CLogTarget();
    CLogTarget(const CLogTarget&) = delete;
    CLogTarget& operator=(const CLogTarget&) = delete;

    // Applies the target's setting text; failures throw.
    virtual void reconfigure(std::string setting) = 0;
    // Writes one message; a failure throws, and the logger then disables the target unless the target
    // keeps itself enabled after that failure.
    virtual void output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName,
                        std::string module, uint32_t facility, uint32_t severity, int32_t number, int32_t reasonNumber,
                        std::string text) = 0;
    // Whether the failure of output passes, so that the target writes again later; false here.
    virtual bool keepsEnabledAfter(const CException& failure) const;
    // Whether a line that output took can be read somewhere; true here.
    virtual bool showsLines() const;
    // Whether output writes to the process's standard output; false here.
    virtual bool showsOnStandardOutput() const;
    // Gives what the target itself created and keeps open (a log file) to the user and group that the
    // process is about to take, so that it can still open it after the change; -1 keeps an id. Returns 0,
    // or the error of the failed change, with the file's name. Nothing to give here.
    virtual int32_t giveCreatedTo(int64_t uid, int64_t gid, std::string& file);

    std::string name() const { return m_name; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool owned() const { return m_owned; }
    void setOwned(bool owned) { m_owned = owned; }

    // The text with every control character but the tab written as an escape ("\n", "\r", "\x1B",
    // "\x7F"), so that text from outside cannot start a log line of its own.
    static std::string escapeText(const std::string& text);
    // "[severity] [date time] [task] [0xthread] [module] text" and a line end.
    static std::string commonLine(uint32_t severity, const std::string& taskName, uint32_t threadId,
                                  const std::string& module, const std::string& text);

private:
    std::string m_name;
    bool m_enabled = true;
    bool m_owned = true;
};

} // namespace hlx
