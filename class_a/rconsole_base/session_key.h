#pragma once

#include <cstddef>
#include <string>

namespace hlx {

class CBlowfish;

// Only so many bytes of a password make a console session's key, however long the password is.
constexpr size_t kSessionKeyLength = 7;

// Keys the cipher of a console session, on either side: the first 7 bytes of the password, the blank
// password for an empty one.
void keySessionCipher(CBlowfish& cipher, const std::string& password);

} // namespace hlx
