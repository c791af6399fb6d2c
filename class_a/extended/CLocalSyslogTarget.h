#pragma once

#include "extended/CLogTarget.h"
#include "extended/CLostLines.h"
#include "platform/local_syslog.h"

#include <memory>

namespace hlx {

// Forwards each message to the host's own log: the local syslog daemon, tagged with the program's name
// and under the context's facility. A message that the daemon's socket does not take begins an episode (the
// daemon is away, or stalled): its first failure is thrown, so the logger reports it once to the other
// targets and leaves this one on; the messages after it are dropped and counted, each trying the socket
// again, and the first one that gets through is preceded by a notice of how many were lost.
class CLocalSyslogTarget : public CLogTarget {
public:
    // "eventlog", or "syslog" under its second name. The ident tags every line (the program's name, one
    // word; the application's name may hold blanks): the executable's file name when none is given.
    explicit CLocalSyslogTarget(const std::string& name, const std::string& ident = std::string());
    ~CLocalSyslogTarget() override;

    // Forgets the connection. A non-empty setting is the path of the daemon's socket, else /dev/log.
    void reconfigure(std::string setting) override;
    // Throws only the first failure of an episode.
    void output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName, std::string module,
                uint32_t facility, uint32_t severity, int32_t number, int32_t reasonNumber, std::string text) override;
    // Every failure passes: the daemon may come back.
    bool keepsEnabledAfter(const CException& failure) const override;

    // The syslog severity of a logger severity: LOG_INFO, LOG_WARNING or LOG_ERR.
    static int32_t level(uint32_t severity);
    const platform::CLocalSyslog& client() const { return *m_client; }
    const std::string& ident() const { return m_ident; }

private:
    std::string m_ident;
    std::unique_ptr<platform::CLocalSyslog> m_client;
    CLostLines m_lost;
};

} // namespace hlx
