/*
 * Checks which console commands an access token lets through. The commands stand in three lists,
 * by whether they change something, reveal something or need no right, and a table of tokens is
 * run against all three. A refusal is caught and turned into its text, so that one comparison
 * covers both outcomes. The last test asks the same of a handler, to show that it applies the
 * check to the token of its own session.
 */
#include "kestrel_admin/CTFTPCommandRights.h"
#include "kestrel_admin/CTFTPRConsoleHandler.h"
#include "security/CAccessRights.h"
#include "security/CDomainID.h"
#include "security/CSecurityException.h"
#include "security/CUserAccessToken.h"
#include "test_support/hlx_test.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kChanging = {"set_properties", "admin_password", "abort",        "subscribe",
                                            "subscribe_udp",  "unsubscribe",    "unsubscribe_udp", "clear_archive"};
const std::vector<std::string> kRevealing = {"get_properties", "get_plugins",   "fd_count",       "archive_count",
                                             "get_memtrack",   "get_untracked", "count_memtrack", "total_memtrack"};
const std::vector<std::string> kFree = {"help", "info", "disable_encryption", "set_memtrack", "select_account", "dump"};

// The grant is added to a default token, which already holds the inherent right, and counts for
// the administrators' domain on the given table only.
CUserAccessToken tokenWith(const std::string& table, int32_t mask) {
    CUserAccessToken token;
    token.grantAccess(CDomainID::administrators(), table, mask);
    return token;
}

// Empty when the command passes the token, else the refusal's text.
std::string refusal(const std::string& command, const CUserAccessToken& token) {
    try {
        kestrel_admin::checkCommandRights(command, token);
        return std::string();
    } catch (CSecurityException& e) {
        return e.text();
    }
}

TEST(CommandRights, EachCommandNeedsItsRightOnAllTablesOfTheAdministrators) {
    const std::string denied = "Failed to pass security check. (Access denied.)";
    // The masks are sums of bits: 15 is 1 + 2 + 4 + 8. Bit 2 alone passes the changing commands
    // and bit 1 alone the revealing ones, while 12 (4 + 8) passes neither. The row for one table
    // and the row for the Observers hold all four bits and are still refused, since the right must
    // cover "*" and belong to the administrators.
    const struct {
        const char* name;
        CUserAccessToken token;
        bool changes;
        bool reveals;
    } tokens[] = {
        {"the administrator's", tokenWith("*", 15), true, true},
        {"write only", tokenWith("*", 2), true, false},
        {"read only", tokenWith("*", 1), false, true},
        {"execute and create", tokenWith("*", 12), false, false},
        {"all rights on one table", tokenWith("accounts", 15), false, false},
        {"the inherent right alone", CUserAccessToken(), false, false},
        {"all rights among the Observers", CUserAccessToken(CDomainID::observers(), "*", CAccessRights(15)), false,
         false},
    };
    for (const auto& t : tokens) {
        // The expected text is empty where the row's flag grants the list, otherwise the full
        // refusal.
        for (const std::string& command : kChanging)
            EXPECT_EQ(refusal(command, t.token), t.changes ? "" : denied) << t.name << ": " << command;
        for (const std::string& command : kRevealing)
            EXPECT_EQ(refusal(command, t.token), t.reveals ? "" : denied) << t.name << ": " << command;
        // These pass with every token of the table, the one without any grant included.
        for (const std::string& command : kFree)
            EXPECT_EQ(refusal(command, t.token), "") << t.name << ": " << command;
    }
}

// A session that has not logged in holds only the inherent right: the handler asks its own token.
class CUnloggedHandler : public CTFTPRConsoleHandler {
public:
    using CTFTPRConsoleHandler::CTFTPRConsoleHandler;
    using CTFTPRConsoleHandler::checkRights;
};

TEST(CommandRights, TheHandlerChecksItsSessionToken) {
    hlx::test::CFakeTFTPController controller;
    hlx::CBlowfish cipher;
    // The handler gets no open socket: the test calls checkRights directly and exchanges nothing
    // with a client.
    CUnloggedHandler handler(&controller, ACE_INVALID_HANDLE, nullptr, cipher, true);
    const hlx::CStringMap arguments;
    for (const std::vector<std::string>* commands : {&kChanging, &kRevealing})
        for (const std::string& command : *commands)
            EXPECT_THROW(handler.checkRights(command, arguments), CSecurityException) << command;
    for (const std::string& command : kFree)
        EXPECT_NO_THROW(handler.checkRights(command, arguments)) << command;
}

} // namespace
