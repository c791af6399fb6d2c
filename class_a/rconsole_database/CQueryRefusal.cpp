/*
 * Raises a refusal under one fixed message with the detail as its reason; quoted text is cut
 * before escaping, so the escaped form can be longer than the limit.
 */
#include "rconsole_database/CQueryRefusal.h"

#include "standard/CException.h"
#include "standard/hlx_text.h"

void CQueryRefusal::raise(const char* location, const hlx::CMessage& reason) {
    hlx::raise(HLX_STATIC_SITE(location), HLX_MSG("Cannot process query."), reason);
}

std::string CQueryRefusal::shown(const std::string& text) {
    return hlx::escape_control_chars(text.substr(0, kShownLength));
}
