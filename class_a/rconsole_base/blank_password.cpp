#include "rconsole_base/blank_password.h"

namespace hlx {

const std::string& blankPassword() {
    static const std::string blank(" ");
    return blank;
}

}  // namespace hlx
