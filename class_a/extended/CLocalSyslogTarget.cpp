#include "extended/CLocalSyslogTarget.h"

#include "standard/CException.h"

#include <syslog.h>

namespace hlx {

CLocalSyslogTarget::CLocalSyslogTarget(const std::string& name)
    : CLogTarget(name), m_client(new platform::CLocalSyslog()) {}

CLocalSyslogTarget::~CLocalSyslogTarget() = default;

void CLocalSyslogTarget::reconfigure(std::string setting) {
    m_client.reset(new platform::CLocalSyslog(setting.empty() ? platform::CLocalSyslog::kDefaultPath : setting));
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
    m_client->send(static_cast<int32_t>(facility) * 8 + level(severity), appName, text);
}

} // namespace hlx
