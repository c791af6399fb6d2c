#pragma once

#include <string>

namespace hlx {

// The password of a console login when none is set or given: server and client must agree on it.
const std::string& blankPassword();

}  // namespace hlx
