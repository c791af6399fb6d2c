#pragma once

class CMasterController;

namespace hlx {

// Whether the console enciphers its sessions: rconsole.encryption read so that a mistake keeps
// encryption on, since clear mode gives every connection administrator rights without a login. Only
// "false", "FALSE" and "False" switch it off; a missing key keeps it on, and a value that is no
// spelling of true or false is logged as a warning that names it.
bool encryptionEnabled(CMasterController& controller);

} // namespace hlx
