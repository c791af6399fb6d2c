#include "extended/CLogTarget.h"

#include "standard/CException.h"
#include "standard/CTimeT.h"
#include "standard/hlx_text.h"

namespace hlx {

CLogTarget::~CLogTarget() = default;

bool CLogTarget::keepsEnabledAfter(const CException&) const {
    return false;
}

bool CLogTarget::showsLines() const {
    return true;
}

bool CLogTarget::showsOnStandardOutput() const {
    return false;
}

int32_t CLogTarget::giveCreatedTo(int64_t, int64_t, std::string&) {
    return 0;
}

std::string CLogTarget::escapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte != 0x7F) || c == '\t')
            out += c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += format_text("\\x%02X", byte);
    }
    return out;
}

std::string CLogTarget::commonLine(uint32_t severity, const std::string& taskName, uint32_t threadId,
                                   const std::string& module, const std::string& text) {
    std::string stamp;
    try {
        stamp = CTimeT::now().formattedTimeLocal("%x %X");
    } catch (const CException&) {
        // A clock outside the calendar's range still gets its message written.
    }
    std::string line;
    line.reserve(text.size() + 64);
    line += "[" + CException::severityText(static_cast<int32_t>(severity)) + "] ";
    line += "[" + stamp + "] ";
    line += "[" + taskName + "] ";
    line += format_text("[0x%x] ", threadId);
    line += "[" + module + "] ";
    line += text;
    line += '\n';
    return line;
}

} // namespace hlx
