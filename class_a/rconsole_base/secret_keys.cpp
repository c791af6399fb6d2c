/*
 * Matches key names without regard to letter case, by their ending or as a whole.
 */
#include "rconsole_base/secret_keys.h"

#include "standard/hlx_text.h"

namespace hlx {

bool isSecretKey(const std::string& key) {
    static const std::string kSuffix = "password";
    // The size test comes first because the subtraction would wrap for a key shorter than 8
    // characters.
    if (key.size() >= kSuffix.size() && equalsNoCase(key.substr(key.size() - kSuffix.size()), kSuffix))
        return true;
    return equalsNoCase(key, "system.shared_key") || equalsNoCase(key, "shared_server_key");
}

} // namespace hlx
