/*
 * Decides whether a session may run a command, by the command's name alone. The handler's
 * checkRights passes the name and the session's token to checkCommandRights, which looks up the
 * needed right in a fixed table and lets CRightsThrower test it. A failed test leaves as an
 * exception, so a normal return means the command may go on.
 */
#include "kestrel_admin/CTFTPCommandRights.h"

#include "kestrel_admin/CTFTPRConsoleHandler.h"
#include "security/CAccessRights.h"
#include "security/CDomainID.h"
#include "security/CRightsThrower.h"
#include "security/CUserAccessToken.h"

#include <map>

namespace kestrel_admin {

int32_t requiredRight(const std::string& command) {
    static const std::map<std::string, int32_t> kRights = {
        {"set_properties", CAccessRights::write},  {"admin_password", CAccessRights::write},
        {"abort", CAccessRights::write},           {"subscribe", CAccessRights::write},
        {"subscribe_udp", CAccessRights::write},   {"unsubscribe", CAccessRights::write},
        {"unsubscribe_udp", CAccessRights::write}, {"clear_archive", CAccessRights::write},
        {"get_properties", CAccessRights::read},   {"get_plugins", CAccessRights::read},
        {"fd_count", CAccessRights::read},         {"archive_count", CAccessRights::read},
        {"get_memtrack", CAccessRights::read},     {"get_untracked", CAccessRights::read},
        {"count_memtrack", CAccessRights::read},   {"total_memtrack", CAccessRights::read},
    };
    const auto found = kRights.find(command);
    // A name outside the table gives 0 and skips the test here: "fd_count" needs read, while
    // "insert_domain" gives 0.
    return found == kRights.end() ? 0 : found->second;
}

void checkCommandRights(const std::string& command, const CUserAccessToken& token) {
    const int32_t right = requiredRight(command);
    if (right != 0)
        CRightsThrower(CDomainID::administrators(), token, right);
}

} // namespace kestrel_admin

void CTFTPRConsoleHandler::checkRights(const std::string& command, const hlx::CStringMap&) {
    kestrel_admin::checkCommandRights(command, sessionToken());
}
