#include "extended/CLostLines.h"

#include "standard/CException.h"

namespace hlx {

void CLostLines::lose(const CThrowSite& site, const CMessage& failure, uint32_t error) {
    // Only the first loss is reported: the report itself is a line that this target would lose.
    if (m_count++ > 0)
        return;
    m_keepsEnabled = true;
    raise(site, failure, CMessage(), error);
}

CMessage CLostLines::notice(const char* text, const char* module) const {
    CMessage message(text, module);
    message.push(static_cast<unsigned long long>(m_count));
    return message;
}

} // namespace hlx
