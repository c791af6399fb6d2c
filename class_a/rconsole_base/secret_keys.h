#pragma once

#include <string>

namespace hlx {

// Whether a console argument or a setting holds a secret whose value is shown only as
// passwordMask(): every key that ends in "password" in any letter case, and system.shared_key and
// shared_server_key.
bool isSecretKey(const std::string& key);

} // namespace hlx
