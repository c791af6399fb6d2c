#include "kestrel_admin/CTFTPRConsoleHandler.h"

#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <gtest/gtest.h>

namespace {

TEST(CTFTPRConsoleHandler, RegistersTheTFTPTableBesideTheBuiltInCommands) {
    hlx::test::CFakeTFTPController controller;
    hlx::CBlowfish cipher;
    CTFTPRConsoleHandler handler(&controller, ACE_INVALID_HANDLE, nullptr, cipher, true);
    const hlx::CStringMap names = handler.commandNames();
    // 103 of the TFTP table and the six built-in commands other than "info", which it replaces.
    EXPECT_EQ(names.size(), 109u);
    for (const char* name : {"help", "abort", "dump", "id", "snxda", "cp", "disable_encryption", "admin_password"})
        EXPECT_TRUE(names.exists(name)) << name;
}

} // namespace
