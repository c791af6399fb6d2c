/*
 * Sends request text to a console handler run by the harness and compares the exact replies, the
 * stored settings and the log lines. The fixture logs one administrator session in before each of
 * its tests and opens further connections to find out which password the server now takes. The
 * tests without the fixture pass handler options, so they build the harness themselves and log in
 * with those options. Replies end in an empty line, which is why the expected texts end in two
 * line breaks.
 */
#include "console_harness.h"

#include "extended/CTextCommand.h"
#include "security/CSecurityException.h"
#include "standard/hlx_text.h"

#include <gtest/gtest.h>
#include <mutex>
#include <regex>

using namespace hlx::test;

namespace {
// Holds a running console and one session logged in with the default password argument, which the
// tests use to change the server's state.
class Builtins : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on admin being
    // logged in.
    void SetUp() override { ASSERT_TRUE(harness.session(admin)); }

    // Tries the password on a connection of its own, which leaves the admin session and its keys
    // untouched.
    bool logsIn(const std::string& password) {
        CRawConsoleClient client;
        return harness.session(client, password);
    }

    // The stored text deciphered with the key-file cipher.
    std::string storedPassword() {
        // The separator is the dash that stands between the byte pairs of the stored text.
        hlx::CHexStore bytes(16, "-");
        bytes.fromString(harness.controller().get("rconsole.password"));
        std::string text;
        harness.keyFileCipher().decrypt_string(bytes, text);
        return text;
    }

    // Declared before the client so that it is destroyed after it: members go in reverse order,
    // and the client's connection ends while the harness still exists.
    CConsoleHarness harness;
    CRawConsoleClient admin;
};
} // namespace

TEST_F(Builtins, InfoRepliesTheHostsInformation) {
    // Parsed into a map, the reply can be checked key by key without depending on the order of its
    // lines.
    const hlx::CStringMap reply(admin.request("info\n\n"));
    for (const char* key : {"name", "version", "build", "platform", "index"})
        EXPECT_TRUE(reply.exists(key)) << key;
    EXPECT_EQ(reply.get("version"), "1.2.3");
    EXPECT_EQ(reply.get("build"), "456");
    EXPECT_EQ(reply.get("code"), "ack");
}

TEST_F(Builtins, AdminPasswordStoresTheCipheredBytesAndTheNextConnectionNeedsIt) {
    EXPECT_EQ(admin.request("admin_password=new secret\n\n"), "code=ack\n\n");
    const std::string stored = harness.controller().get("rconsole.password");
    // The whole text must match: at least two upper-case hex pairs joined by dashes, never the
    // password as typed.
    EXPECT_TRUE(std::regex_match(stored, std::regex("[0-9A-F]{2}(-[0-9A-F]{2})+"))) << stored;
    EXPECT_EQ(storedPassword(), "new secret");
    // The setting has to be in the saved file as well as in memory, with the same text in both.
    EXPECT_NE(harness.controller().fileText().find("rconsole.password=" + stored + "\n"), std::string::npos);
    EXPECT_EQ(harness.log().count("Password successfully changed."), 1u);

    EXPECT_FALSE(logsIn(""));
    EXPECT_TRUE(logsIn("new secret"));
    // The running session keeps its keys.
    EXPECT_EQ(admin.request("echo=1\n\n"), "echo=1\ncode=ack\n\n");

    // An empty value removes the key from memory and file instead of storing an enciphered empty
    // text, and the empty password logs in again.
    EXPECT_EQ(admin.request("admin_password=\n\n"), "code=ack\n\n");
    EXPECT_FALSE(harness.controller().has("rconsole.password"));
    EXPECT_EQ(harness.controller().fileText().find("rconsole.password"), std::string::npos);
    EXPECT_TRUE(logsIn(""));
    EXPECT_FALSE(logsIn("new secret"));
}

TEST_F(Builtins, AFailedSaveOfThePasswordChangesNothing) {
    ASSERT_EQ(admin.request("admin_password=first\n\n"), "code=ack\n\n");
    const std::string stored = harness.controller().get("rconsole.password");
    // Put in place after the first password is saved, so there is an old value that the failed
    // saves must leave alone.
    harness.controller().setFileReplacer(std::make_shared<CFailingReplacer>());
    harness.log().clear();

    EXPECT_EQ(admin.request("admin_password=second\n\n"), "code=nak\nmessage=Failed to change the password.\n\n");
    EXPECT_EQ(harness.controller().get("rconsole.password"), stored);
    // Removing the password goes through a save too, so it must fail in the same way and keep the
    // old value.
    EXPECT_EQ(admin.request("admin_password=\n\n"), "code=nak\nmessage=Failed to change the password.\n\n");
    EXPECT_EQ(harness.controller().get("rconsole.password"), stored);
    bool withErrorCode = false;
    // Both failed requests log this text; each match sets the flag anew, so the last one decides.
    for (const auto& line : harness.log().lines())
        if (line.text == "Failed to change the password.")
            withErrorCode = line.severity == hlx::CException::error && line.code == EACCES;
    EXPECT_TRUE(withErrorCode);
    EXPECT_EQ(harness.log().count("Password successfully changed."), 0u);
    // New connections show that the password in force is still the old one, not just that the
    // setting's text is unchanged.
    EXPECT_TRUE(logsIn("first"));
    EXPECT_FALSE(logsIn("second"));
}

TEST_F(Builtins, MemoryTrackingStaysOffAndItsListingsAreEmpty) {
    // The reply states the resulting setting, not the requested one: asked for true, it still says
    // false.
    EXPECT_EQ(admin.request("set_memtrack=true\n\n"), "memtrack=false\ncode=ack\n\n");
    // Logged after the reply.
    EXPECT_TRUE(harness.log().waitFor("Memory tracking set to 'false'."));
    EXPECT_EQ(harness.log().count("Memory tracking set to 'false'."), 1u);
    for (const char* command : {"get_memtrack", "get_untracked", "count_memtrack", "total_memtrack"})
        EXPECT_EQ(admin.request(std::string(command) + "\ntasks=rconsole-handler\n\n"), "code=ack\n\n") << command;
    // With wait=1 the reply is held back for a second. The bound is 990 ms instead of 1000 to
    // allow for small timing differences.
    for (const char* command : {"get_memtrack", "get_untracked", "count_memtrack"}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(admin.request(std::string(command) + "\nwait=1\n\n"), "code=ack\n\n") << command;
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(990)) << command;
    }
    // The first 17 characters are "code=nak", a line break and "message="; the wording of the
    // error after them is left open.
    EXPECT_EQ(admin.request("get_memtrack\nwait=soon\n\n").substr(0, 17), "code=nak\nmessage=");
}

TEST(BuiltinsRegistry, ReplacingACommandIsLoggedOnceWithVerboseLoggingOnAndNamesStayUnique) {
    CConsoleHarness harness;
    CHandlerOptions options;
    // Registers "info" a second time on the handler, which already has a command of that name.
    options.setUp = [](CRConsoleHandler& handler) {
        handler.addCommand("info", [](CRConsoleHandler& h, const hlx::CStringMap&) { h.reply("replaced", true); });
    };
    CRawConsoleClient client;
    ASSERT_TRUE(harness.session(client, "", nullptr, options));
    EXPECT_EQ(client.request("info\n\n"), "replaced\n\n");
    EXPECT_EQ(harness.log().count("Overriding an existing handler for remote console command 'info'."), 1u);
    // The shorter text would also count an override of another command, so 1 here means that
    // "info" was the sole one.
    EXPECT_EQ(harness.log().count("Overriding an existing handler"), 1u);

    const hlx::CStringMap names = harness.lastHandler()->commandNames();
    std::vector<std::string> keys;
    for (const auto& pair : names)
        keys.push_back(pair.first);
    // "info" appears once although it was registered twice: the new function takes the old one's
    // place under the same name.
    EXPECT_EQ(keys, (std::vector<std::string>{"admin_password", "big", "clear", "count_memtrack", "echo", "empty", "fail",
                                              "get_memtrack", "get_untracked", "info", "set_memtrack", "short", "split",
                                              "total_memtrack"}));

    // The second session replaces the command in the same way, but without verbose logging no line
    // is written about it.
    harness.log().verbose = false;
    harness.log().clear();
    CRawConsoleClient quiet;
    ASSERT_TRUE(harness.session(quiet, "", nullptr, options));
    EXPECT_EQ(harness.log().count("Overriding an existing handler"), 0u);
}

TEST_F(Builtins, TheDebugLogMasksSecretsAndEscapesControlBytes) {
    admin.request("admin_password=hunter2\n\n");
    // Covers a key with a blank before its equals sign, a whole-name match in upper case, and a
    // secret key without a value, which has nothing to mask and is logged as it is.
    admin.request("echo=1\nsystem.db.password = hunter2\nSHARED_SERVER_KEY=k\nmy_Password\n\n");
    admin.request("echo=a\x1b[2J\tb\n\n");
    const std::vector<std::string> received = harness.log().matching("RConsole command received: ");
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], "RConsole command received: admin_password=**********\\n.");
    EXPECT_EQ(received[1], "RConsole command received: echo=1\\nsystem.db.password =**********\\n"
                           "SHARED_SERVER_KEY=**********\\nmy_Password\\n.");
    // The expected text comes from the escaping function itself, so the next check pins down that
    // the escape byte really shows as \x1B.
    EXPECT_EQ(received[2], "RConsole command received: " + hlx::escape_control_chars("echo=a\x1b[2J\tb") + "\\n.");
    EXPECT_NE(received[2].find("\\x1B"), std::string::npos) << received[2];
    EXPECT_EQ(harness.log().count("RConsole command 'admin_password=**********\\n' completed."), 1u);
    // Searches every line of the log, not just the two kinds checked above, for the password.
    for (const auto& line : harness.log().lines())
        EXPECT_EQ(line.text.find("hunter2"), std::string::npos) << line.text;
}

TEST(BuiltinsHooks, TheRightsHookIsAskedBeforeACommandAndItsRefusalIsTheReply) {
    CConsoleHarness harness;
    std::vector<std::string> asked;
    std::mutex lock;
    CHandlerOptions options;
    options.rights = [&](const std::string& command, const hlx::CStringMap& arguments) {
        // The mutex guards the list, which the hook fills while requests are handled and the test
        // body reads at the end.
        std::lock_guard<std::mutex> guard(lock);
        // The value of the command's own line is looked up under the command's name, so "echo=2"
        // is noted as "echo:2".
        asked.push_back(command + ":" + arguments.get(command));
        // Raising the exception is how the hook refuses: its two texts become the nak's message,
        // the second one in brackets.
        if (command == "admin_password")
            hlx::raise<CSecurityException>(HLX_STATIC_SITE("test"), HLX_MSG("Unable to change the password."),
                                           HLX_MSG("Access denied."));
    };
    options.unknown = [](CRConsoleHandler& handler, const std::vector<std::string>& lines) {
        // False hands the request back, and the handler then gives its standard reply for an
        // unrecognized command.
        if (lines.front() != "custom")
            return false;
        handler.reply("handled", true);
        return true;
    };
    CRawConsoleClient client;
    ASSERT_TRUE(harness.session(client, "", nullptr, options));
    EXPECT_EQ(client.request("admin_password=new\n\n"),
              "code=nak\nmessage=Unable to change the password. (Access denied.)\n\n");
    EXPECT_FALSE(harness.controller().has("rconsole.password"));
    EXPECT_EQ(client.request("echo=2\n\n"), "echo=2\ncode=ack\n\n");
    EXPECT_EQ(client.request("custom\n\n"), "handled\n\n");
    EXPECT_EQ(client.request("other\n\n"), "code=nak\nmessage=Unrecognized command.\n\n");
    std::lock_guard<std::mutex> guard(lock);
    // "custom" and "other" are missing from the list: the rights hook was asked about the
    // registered commands but not about those left to the unknown hook.
    EXPECT_EQ(asked, (std::vector<std::string>{"admin_password:new", "echo:2"}));
}

TEST(BuiltinsHooks, AfterDisablingEncryptionBothDirectionsAreClear) {
    CConsoleHarness harness;
    CRawConsoleClient client;
    ASSERT_TRUE(harness.session(client));
    // The command's own reply is still enciphered.
    EXPECT_EQ(client.request("clear\n\n"), "code=ack\n\n");
    // Switched after the reply has been read, since that reply still needs deciphering.
    client.useClear();
    EXPECT_EQ(client.request("echo=3\n\n"), "echo=3\ncode=ack\n\n");
    EXPECT_TRUE(client.sendRaw("echo=4\n\n"));
    // The reply is 17 bytes long: "echo=4" and "code=ack" with three line breaks. Read raw, it
    // shows that the server neither enciphers nor pads.
    EXPECT_EQ(client.readRaw(17), "echo=4\ncode=ack\n\n");
}
