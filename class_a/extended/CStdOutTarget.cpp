#include "extended/CStdOutTarget.h"

#include "platform/system_error.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

namespace hlx {

CStdOutTarget::~CStdOutTarget() = default;

bool CStdOutTarget::showsOnStandardOutput() const {
    return m_stream == nullptr || m_stream == stdout;
}

void CStdOutTarget::reconfigure(std::string setting) {
    m_raw = equalsNoCase(setting, "raw=true");
}

void CStdOutTarget::output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName,
                           std::string module, uint32_t facility, uint32_t severity, int32_t number,
                           int32_t reasonNumber, std::string text) {
    std::FILE* stream = m_stream != nullptr ? m_stream : stdout;
    const std::string line = m_raw ? text + "\n" : commonLine(severity, taskName, threadId, module, text);
    const bool written = std::fwrite(line.data(), 1, line.size(), stream) == line.size();
    if (std::fflush(stream) == 0 && written)
        return;
    const int32_t error = platform::lastError();
    std::clearerr(stream);
    HLX_THROW_SYS("CStdOutTarget::output", HLX_MSG("Cannot write to the standard output."), error);
}

} // namespace hlx
