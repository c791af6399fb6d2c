#include "console_harness.h"
#include "rconsole_base/blank_password.h"
#include "standard/CIPAddress.h"

#include <gtest/gtest.h>

using namespace hlx::test;

namespace {
class Login : public testing::Test {
protected:
    CConsoleHarness harness;

    // The next connection's password, stored as admin_password stores it.
    void storePassword(const std::string& password) {
        hlx::CHexStore bytes(16, "-");
        harness.keyFileCipher().encrypt_string(password, bytes);
        harness.controller().set("rconsole.password", bytes.string());
    }

    // Whether a fresh connection with this password (keyed with so many of its bytes) gets the banner.
    bool logsIn(const std::string& password, size_t keyLength = 7) {
        CRawConsoleClient client;
        client.setKeyLength(keyLength);
        return harness.session(client, password);
    }
};

bool zeroHead(const std::string& challenge) {
    return challenge.size() == CRawConsoleClient::kChallengeSize &&
           challenge.find_first_not_of('\0') >= CRawConsoleClient::kNameSize;
}
} // namespace

TEST_F(Login, TheChallengeIs1024BytesWithAZeroHeadAndDiffersBetweenConnections) {
    CRawConsoleClient first;
    CRawConsoleClient second;
    ASSERT_EQ(harness.open(first), 0);
    ASSERT_EQ(harness.open(second), 0);
    const std::string a = first.readChallenge();
    const std::string b = second.readChallenge();
    EXPECT_TRUE(zeroHead(a));
    EXPECT_TRUE(zeroHead(b));
    EXPECT_NE(a.substr(256), b.substr(256));
    // Nothing else comes before the response.
    EXPECT_EQ(first.readSome(200), "");
}

TEST_F(Login, TheBlankPasswordLogsInWhenNoneIsSetOrTheStoredOneDeciphersToNothing) {
    EXPECT_TRUE(logsIn(""));
    EXPECT_TRUE(logsIn(" "));
    EXPECT_FALSE(logsIn("secret"));
    storePassword("");
    EXPECT_TRUE(logsIn(""));
    storePassword("secret");
    EXPECT_FALSE(logsIn(""));
    EXPECT_TRUE(logsIn("secret"));
}

// The blank administrator password logs in from these peers only.
TEST(LoginPeers, OnlyLoopbackAddressesAreLocal) {
    struct {
        const char* address;
        bool local;
    } cases[] = {
        {"127.0.0.1", true},         {"127.255.255.254", true}, {"127.0.1.1", true},    {"::1", true},
        {"::ffff:127.0.0.1", true},  {"::ffff:127.9.9.9", true}, {"126.255.255.255", false},
        {"128.0.0.1", false},        {"10.77.0.1", false},      {"0.0.0.0", false},     {"::", false},
        {"::2", false},              {"::127.0.0.1", false},    {"::ffff:10.0.0.1", false},
        {"fe80::1", false},          {"2001:db8::1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hlx::isLocalPeer(hlx::CIPAddress(c.address)), c.local) << c.address;
    EXPECT_FALSE(hlx::isLocalPeer(hlx::CIPAddress()));
}

TEST_F(Login, AFailedLoginClosesWithNothingSentEndsTheThreadAndRunsOnClose) {
    storePassword("secret");
    struct {
        const char* name;
        std::function<void(CRawConsoleClient&, const std::string&)> answer;
        const char* logged;
    } cases[] = {
        {"byte 17 changed",
         [](CRawConsoleClient& c, const std::string& challenge) {
             std::string response = CRawConsoleClient::response(challenge, "secret");
             response[17] = 1;
             c.sendRaw(response);
         },
         "Login failure from "},
        {"byte 0 not zero",
         [](CRawConsoleClient& c, const std::string& challenge) {
             std::string response = CRawConsoleClient::response(challenge, "secret");
             response[0] = 'x';
             c.sendRaw(response);
         },
         "Login failure from "},
        {"wrong password",
         [](CRawConsoleClient& c, const std::string& challenge) {
             c.sendRaw(CRawConsoleClient::response(challenge, "secreT"));
         },
         "Login failure from "},
        {"cut short",
         [](CRawConsoleClient& c, const std::string& challenge) {
             c.sendRaw(CRawConsoleClient::response(challenge, "secret").substr(0, 1000));
             c.shutdownWrite();
         },
         "Failed to authorize login."},
        {"trickled past the deadline",
         [](CRawConsoleClient& c, const std::string& challenge) {
             // Each byte comes well within any per-read limit; together they pass the one deadline.
             const std::string response = CRawConsoleClient::response(challenge, "secret");
             for (size_t i = 0; i < 30 && c.sendRaw(response.substr(i, 1)); ++i)
                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
         },
         "Failed to authorize login."},
    };
    CHandlerOptions options;
    options.loginMicroseconds = 1500000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness.log().clear();
        CRawConsoleClient client;
        std::shared_ptr<CHandlerRecord> record;
        ASSERT_EQ(harness.open(client, &record, options), 0);
        const std::string challenge = client.readChallenge();
        ASSERT_FALSE(challenge.empty());
        c.answer(client, challenge);
        EXPECT_TRUE(client.closedWithoutData());
        ASSERT_TRUE(waitUntil([&] { return record->destroyed.load(); }));
        EXPECT_TRUE(record->closed);
        EXPECT_TRUE(record->ended);
        EXPECT_TRUE(harness.log().waitFor(c.logged));
        if (std::string(c.logged) == "Login failure from ") {
            EXPECT_EQ(harness.log().matching("Login failure from ")[0], "Login failure from " + client.peerText() + ".");
        }
        EXPECT_EQ(harness.log().count("Connect from"), 0u);
        EXPECT_EQ(harness.log().count("Disconnect from"), 0u);
    }
    EXPECT_EQ(CRConsoleHandler::kLoginMicroseconds, 15 * 1000000LL);
}

TEST_F(Login, OnlyTheFirstSevenCharactersOfAStoredPasswordTakePart) {
    CRawConsoleClient admin;
    ASSERT_TRUE(harness.session(admin));
    EXPECT_EQ(admin.request("admin_password=0123456789\n\n"), "code=ack\n\n");
    EXPECT_TRUE(logsIn("0123456", 10));
    EXPECT_TRUE(logsIn("0123456789", 7));
    EXPECT_FALSE(logsIn("0123456789", 10));
    EXPECT_FALSE(logsIn(""));
}

TEST_F(Login, TheBannerAndEveryLaterReplyAreEncipheredBlockByBlock) {
    CRawConsoleClient client;
    ASSERT_EQ(harness.open(client), 0);
    ASSERT_TRUE(client.login(""));
    const std::string banner = "Connected to this server.\n\n";
    const std::string raw = client.readRaw(32);
    ASSERT_EQ(raw.size(), 32u);
    EXPECT_EQ(raw.find("Connected"), std::string::npos);
    // Each block deciphers on its own from the zero vector.
    std::string text;
    for (size_t at = 0; at < raw.size(); at += 8)
        text += client.decipher(raw.substr(at, 8));
    EXPECT_EQ(text, banner + std::string(5, '\0'));
    EXPECT_EQ(client.readSome(200), "");

    ASSERT_TRUE(client.send("echo=12345678\n\n"));
    const std::string reply = client.readRaw(24);
    EXPECT_EQ(client.decipher(reply), "echo=12345678\ncode=ack\n\n");
    EXPECT_EQ(reply.substr(0, 8), client.encipher("echo=123"));
}

TEST_F(Login, InClearModeTheBannerComesFirstWithoutAChallenge) {
    harness.setClear();
    CRawConsoleClient client;
    ASSERT_EQ(harness.open(client), 0);
    EXPECT_EQ(client.readRaw(27), "Connected to this server.\n\n");
    EXPECT_EQ(client.request("echo=1\n\n"), "echo=1\ncode=ack\n\n");
}

TEST_F(Login, AValueOfEncryptionThatIsNoBooleanKeepsTheLoginAndIsNamedInAWarning) {
    harness.controller().set("rconsole.encryption", "no");
    CRawConsoleClient client;
    ASSERT_EQ(harness.open(client), 0);
    EXPECT_FALSE(client.readChallenge().empty());
    EXPECT_EQ(harness.log().count("The value 'no' of rconsole.encryption is not a boolean; the console stays encrypted."), 1u);
}
