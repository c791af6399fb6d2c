/*
 * Derives the cipher key from the password text alone, so equal passwords give both ends equal
 * keys.
 */
#include "rconsole_base/session_key.h"

#include "rconsole_base/blank_password.h"
#include "security/CBlowfish.h"

#include <algorithm>

namespace hlx {

void keySessionCipher(CBlowfish& cipher, const std::string& password) {
    const std::string& key = password.empty() ? blankPassword() : password;
    // "abcdefghij" is keyed as "abcdefg"; the blank password gives a key of one byte.
    cipher.init(reinterpret_cast<const unsigned char*>(key.data()), std::min(key.size(), kSessionKeyLength));
}

} // namespace hlx
