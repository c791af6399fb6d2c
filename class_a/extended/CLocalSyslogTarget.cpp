#include "extended/CLocalSyslogTarget.h"

#include "platform/process.h"
#include "standard/CException.h"

#include <syslog.h>

namespace hlx {

CLocalSyslogTarget::CLocalSyslogTarget(const std::string& name, const std::string& ident)
    : CLogTarget(name), m_ident(ident.empty() ? platform::executableName() : ident),
      m_client(new platform::CLocalSyslog()) {}

CLocalSyslogTarget::~CLocalSyslogTarget() = default;

void CLocalSyslogTarget::reconfigure(std::string setting) {
    m_client.reset(new platform::CLocalSyslog(setting.empty() ? platform::CLocalSyslog::kDefaultPath : setting));
}

bool CLocalSyslogTarget::keepsEnabledAfter(const CException&) const {
    return m_lost.keepsEnabled();
}

int32_t CLocalSyslogTarget::level(uint32_t severity) {
    switch (severity) {
    case CException::info:
    case CException::debug:
    case CException::audit:
    case CException::verbose:
        return LOG_INFO;
    case CException::warning:
        return LOG_WARNING;
    default:
        return LOG_ERR;
    }
}

void CLocalSyslogTarget::output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName,
                                std::string module, uint32_t facility, uint32_t severity, int32_t number,
                                int32_t reasonNumber, std::string text) {
    m_lost.beginLine();
    const int32_t base = static_cast<int32_t>(facility) * 8;
    // A datagram that gets through ends the episode; one that does not loses its line.
    const auto sent = [&](int32_t priority, const std::string& line) {
        if (m_client->send(base + priority, m_ident, line)) {
            m_lost.end();
            return true;
        }
        m_lost.lose(HLX_SITE("CLocalSyslogTarget::output"),
                    HLX_MSG("Cannot send to the system log '%1'.").push(m_client->path()),
                    static_cast<uint32_t>(m_client->lastError()));
        return false;
    };
    if (m_lost.count() > 0 &&
        !sent(LOG_WARNING, m_lost.notice("%1 log lines were not sent to the system log.", HLX_MODULE).text()))
        return;
    sent(level(severity), text);
}

} // namespace hlx
