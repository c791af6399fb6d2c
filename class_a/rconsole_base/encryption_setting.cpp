/*
 * Turns one text setting into a yes or no, with yes as the result for whatever is not a listed
 * spelling of false.
 */
#include "rconsole_base/encryption_setting.h"

#include "extended/CConfig.h"
#include "extended/CLog.h"
#include "extended/CMasterController.h"
#include "standard/hlx_text.h"

namespace hlx {

bool encryptionEnabled(CMasterController& controller) {
    static const char* const kKey = "rconsole.encryption";
    std::string value;
    bool present = false;
    {
        // The block ends the life of the config pointer before the logger is used; only the copied
        // text outlives it.
        CMasterController::config_ptr_t config = controller.config();
        present = config->exists(kKey);
        if (present)
            value = config->get(kKey);
    }
    // Missing or empty, the default holds.
    if (!present || value.empty())
        return true;
    if (value == "false" || value == "FALSE" || value == "False")
        return false;
    // A value such as "no" or "fAlse" gets here: it is logged if there is a logger, and the result
    // is still true.
    if (value != "true" && value != "TRUE" && value != "True" && controller.logger() != nullptr)
        controller.logger()->log(
            CException::warning,
            HLX_MSG("The value '%1' of rconsole.encryption is not a boolean; the console stays encrypted.")
                .push(escape_control_chars(value)),
            0);
    return true;
}

} // namespace hlx
