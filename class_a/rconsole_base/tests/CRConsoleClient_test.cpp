/*
 * Runs the console client against a fake server that answers the UDP port query, sends the login
 * challenge and replies to requests. Each test shapes the server through its settings, connects a
 * client that records what it is shown, and then compares both sides: what the client returned and
 * what the server received. The tests follow the order of a session: port query, login, requests,
 * and last the change to clear text and the reconnect. The expected results are 0 for no message,
 * 1 for an ack, 2 for a nak and kClosed for a connection that ended early.
 */
#include "rconsole_base/CExNoResponse.h"
#include "rconsole_base/CRConsoleClient.h"
#include "rconsole_base/blank_password.h"
#include "test_support/CFakeConsoleServer.h"
#include "test_support/hlx_test.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using hlx::test::caught;
using hlx::test::CFakeConsoleServer;

namespace {

using Settings = CFakeConsoleServer::CSettings;
using Reply = CFakeConsoleServer::CReply;

// Keeps what the server shows instead of writing it out.
class CTestClient : public CRConsoleClient {
public:
    // Uses one query port for both address families. Tests that name the port in the text for
    // connect() pass 9 here, which is then not the port asked.
    explicit CTestClient(uint16_t queryPort, uint32_t queryTimeout = 3)
        : CRConsoleClient("HL TFTP", queryPort, queryPort, queryTimeout, 10) {}
    // Separate query ports for each family, so that a test can tell which of them was asked.
    struct CPorts {
        uint16_t ipv4;
        uint16_t ipv6;
    };
    explicit CTestClient(CPorts ports) : CRConsoleClient("HL TFTP", ports.ipv4, ports.ipv6, 3, 10) {}

    std::string pass;
    std::string name;
    // Stays 0 when the console turns out to be clear, as no password is asked for then.
    int passwordAsked = 0;
    std::string header;
    // The bytes as they were shown, including the zero bytes that pad an enciphered reply.
    std::string data;
    int reads = 0;
    std::vector<std::string> records;
    bool reconnect = false;

protected:
    void showHeader(const std::string& text) override { header += text; }
    bool password(std::string& password) override {
        ++passwordAsked;
        password = pass;
        return true;
    }
    bool user(std::string& user) override {
        user = name;
        return true;
    }
    void showData(const char* bytes, size_t count) override {
        ++reads;
        data.append(bytes, count);
    }
    // Gets each record as it is cut from the reply, without the dash that separates it from the
    // next.
    void onRecord(const std::string& record) override { records.push_back(record); }
    // The answer is fixed before the request is sent; by default the client does not want to
    // reconnect.
    bool reconnectWanted() override { return reconnect; }
};

// The header a client shows after a successful connect: the server's banner followed by an empty
// line.
std::string banner() {
    return Settings().banner + "\n\n";
}

Settings clearServer() {
    Settings settings;
    settings.secure = false;
    return settings;
}

// Takes the settings by value, so the caller's own settings keep their replier.
Settings replying(Settings settings, CFakeConsoleServer::replier_t replier) {
    settings.replier = std::move(replier);
    return settings;
}

} // namespace

TEST(CRConsoleClientPortQuery, TheAnswerGivesThePortAndWhetherTheConsoleRunsInClear) {
    struct Case {
        const char* name;
        bool secureServer;
        CFakeConsoleServer::answer_t answer;
        bool encrypted;
    };
    // Only the exact word "clear" in the second field means a clear console: "Clear" or an empty
    // field keeps encryption on, and further fields are ignored. The number is read leniently, so
    // " 5000x" gives port 5000.
    const std::vector<Case> cases{
        {"port", true, [](uint16_t port) { return std::to_string(port); }, true},
        {"port,clear", false, [](uint16_t port) { return std::to_string(port) + ",clear"; }, false},
        {"port,Clear", true, [](uint16_t port) { return std::to_string(port) + ",Clear"; }, true},
        {"port,clear,more", false, [](uint16_t port) { return std::to_string(port) + ",clear,more"; }, false},
        {"port,", true, [](uint16_t port) { return std::to_string(port) + ","; }, true},
        {" port as atoi reads it", true, [](uint16_t port) { return " " + std::to_string(port) + "x"; }, true},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.secure = c.secureServer;
        settings.portAnswer = c.answer;
        CFakeConsoleServer server(settings);
        CTestClient client(9);
        ASSERT_TRUE(client.connect(server.queryText())) << c.name;
        EXPECT_EQ(client.isEncrypted(), c.encrypted) << c.name;
        // A clear console is entered without asking for a password; an enciphered one asks exactly
        // once.
        EXPECT_EQ(client.passwordAsked, c.encrypted ? 1 : 0) << c.name;
        EXPECT_EQ(client.header, banner()) << c.name;
        EXPECT_EQ(client.serverText(), server.queryText());
    }
}

TEST(CRConsoleClientPortQuery, AnAnswerThatIsNoPortFails) {
    // 0 and 65536 lie just outside the range of ports, the last number does not fit in 32 bits,
    // and "abc" and the empty answer hold no digits.
    for (const std::string answer : {"abc", "", "0", "-5", "65536", "99999999999"}) {
        Settings settings;
        settings.portAnswer = [answer](uint16_t) { return answer; };
        CFakeConsoleServer server(settings);
        CTestClient client(9);
        const hlx::CException e = caught([&] { client.connect(server.queryText()); });
        EXPECT_EQ(e.text(), "Cannot connect to server '" + server.queryText() + "'. (Invalid port.)") << answer;
        EXPECT_EQ(e.where(), "CRConsoleClient::connect");
        EXPECT_EQ(e.module(), "rconsole_base");
        EXPECT_EQ(e.severity(), hlx::CException::error);
        // The answer is rejected before any connection to the console is tried.
        EXPECT_EQ(server.connections(), 0u);
    }
}

TEST(CRConsoleClientPortQuery, WithoutAPortTheQueryPortOfTheFamilyIsAsked) {
    {
        CFakeConsoleServer server;
        // The port of the other family is 9, so a query sent to the wrong one would not be counted
        // by this server.
        CTestClient client(CTestClient::CPorts{server.udpPort(), 9});
        EXPECT_TRUE(client.connect("127.0.0.1"));
        EXPECT_EQ(server.queries(), 1u);
    }
    // The skip stands after the IPv4 half, which therefore runs on hosts without IPv6 too.
    if (!hlx::test::haveIPv6Loopback())
        GTEST_SKIP() << "no ::1 here";
    Settings settings;
    settings.address = "::1";
    CFakeConsoleServer server(settings);
    CTestClient client(CTestClient::CPorts{9, server.udpPort()});
    EXPECT_TRUE(client.connect("::1"));
    EXPECT_EQ(client.header, banner());
    EXPECT_EQ(server.queries(), 1u);
}

TEST(CRConsoleClientPortQuery, NoAnswerWithinTheTimeOutIsNoResponse) {
    Settings settings;
    settings.answerQuery = false;
    CFakeConsoleServer server(settings);
    // The time-out is in seconds: with 1, the wait must last at least 900 ms and stay under 3
    // seconds.
    CTestClient client(9, 1);
    const auto started = std::chrono::steady_clock::now();
    const CExNoResponse e = caught<CExNoResponse>([&] { client.connect(server.queryText()); });
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(e.text(), "Cannot connect. (The HL TFTP service is not running on the remote server.)");
    EXPECT_EQ(e.where(), "CRConsoleClient::_queryPort");
    EXPECT_EQ(e.module(), "rconsole_base");
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(3));
    // The query is sent once and not repeated while the client waits.
    EXPECT_EQ(server.queries(), 1u);
    // A clone must keep the derived type: a copy cut down to the base class would make the cast
    // give null.
    const std::unique_ptr<hlx::CException> copy(e.clone());
    EXPECT_NE(dynamic_cast<CExNoResponse*>(copy.get()), nullptr);
}

TEST(CRConsoleClientPortQuery, AnAnswerFromAnotherAddressIsIgnored) {
    // A real clear console, so that a client that followed the forged answer would show up in its
    // count of connections.
    CFakeConsoleServer elsewhere(clearServer());
    Settings settings;
    // Sent first, it would take the login to a clear console elsewhere.
    settings.forgedAnswer = [&elsewhere](uint16_t) { return std::to_string(elsewhere.tcpPort()) + ",clear"; };
    CFakeConsoleServer server(settings);
    CTestClient client(9);
    ASSERT_TRUE(client.connect(server.queryText()));
    // The forged answer said "clear"; an enciphered session with one password request shows that
    // the true answer was used.
    EXPECT_TRUE(client.isEncrypted());
    EXPECT_EQ(client.passwordAsked, 1);
    EXPECT_EQ(server.connections(), 1u);
    EXPECT_EQ(elsewhere.connections(), 0u);
}

TEST(CRConsoleClientPortQuery, OnlyForgedAnswersEndInNoResponse) {
    CFakeConsoleServer elsewhere(clearServer());
    Settings settings;
    // Without a true answer the client must go on waiting after the forged one, until its own
    // time-out ends the query.
    settings.answerQuery = false;
    settings.forgedAnswer = [&elsewhere](uint16_t) { return std::to_string(elsewhere.tcpPort()) + ",clear"; };
    CFakeConsoleServer server(settings);
    CTestClient client(9, 1);
    caught<CExNoResponse>([&] { client.connect(server.queryText()); });
    EXPECT_EQ(elsewhere.connections(), 0u);
}

TEST(CRConsoleClientLogin, TheChallengeBlockCarriesTheUserAndTheEncipheredChallenge) {
    struct Case {
        std::string user;
        size_t nameBytes;
    };
    // A name of 300 bytes is cut to the 256 bytes of its field, "bob" fills 3 of them, and an
    // empty name leaves the whole field as it came.
    const std::vector<Case> cases{{std::string(300, 'u'), 256}, {"bob", 3}, {"", 0}};
    for (const Case& c : cases) {
        Settings settings;
        settings.password = "abcdefg";
        CFakeConsoleServer server(settings);
        CTestClient client(9);
        // Ten characters against the server's seven: the login succeeds because the key uses just
        // the first 7 bytes of a password.
        client.pass = "abcdefghij";
        client.name = c.user;
        ASSERT_TRUE(client.connect(server.queryText())) << c.user.size();
        ASSERT_EQ(server.responses().size(), 1u);
        const std::string challenge = server.challenges().front();
        const std::string response = server.responses().front();
        // The response has the size of the challenge: 256 bytes with the user's name in front,
        // then 768 enciphered bytes.
        ASSERT_EQ(response.size(), 1024u);
        EXPECT_EQ(response.substr(0, c.nameBytes), c.user.substr(0, c.nameBytes));
        // The rest of the first 256 bytes keeps the challenge's values.
        EXPECT_EQ(response.substr(c.nameBytes, 256 - c.nameBytes), challenge.substr(c.nameBytes, 256 - c.nameBytes));

        // One chain: each block deciphers to the challenge once the previous enciphered block is taken off.
        const hlx::CBlowfish cipher = CFakeConsoleServer::cipherOf("abcdefg");
        // The first block has no predecessor, so it is combined with zeros, which leave it
        // unchanged.
        std::string previous(8, '\0');
        for (size_t at = 256; at < 1024; at += 8) {
            std::string block = response.substr(at, 8);
            // Each call gets a single block and knows nothing of the one before it, so the loop
            // undoes the chaining across blocks by hand.
            cipher.decrypt(reinterpret_cast<unsigned char*>(block.data()), 8, hlx::CBlowfish::CBC);
            for (size_t i = 0; i < 8; ++i)
                block[i] = static_cast<char>(block[i] ^ previous[i]);
            ASSERT_EQ(block, challenge.substr(at, 8)) << "block at " << at;
            // The next block was chained to the enciphered bytes, not to the plain ones, so those
            // are kept.
            previous = response.substr(at, 8);
        }
    }
}

TEST(CRConsoleClientLogin, AnEmptyPasswordKeysWithTheBlankPassword) {
    CFakeConsoleServer server;
    CTestClient client(9);
    ASSERT_TRUE(client.connect(server.queryText()));
    EXPECT_EQ(hlx::blankPassword(), " ");
    EXPECT_EQ(server.refusedLogins(), 0u);
    // The login alone is not the end of the check: a result of 1 needs a request and a reply that
    // both sides can decipher.
    EXPECT_EQ(client.sendCommand("info"), 1);
}

TEST(CRConsoleClientLogin, AWrongPasswordIsReportedAsSuch) {
    Settings settings;
    settings.password = "secret1";
    CFakeConsoleServer server(settings);
    CTestClient client(9);
    client.pass = "nope";
    const hlx::CException e = caught([&] { client.connect(server.queryText()); });
    EXPECT_EQ(e.text(), "Failed to login to remote server. (The password is incorrect.)");
    EXPECT_EQ(e.where(), "CRConsoleClient::connect");
    EXPECT_EQ(server.refusedLogins(), 1u);
    // The banner is not shown when the login fails.
    EXPECT_TRUE(client.header.empty());
}

TEST(CRConsoleClientLogin, DirectConnectSkipsTheQueryAndLogsInEnciphered) {
    CFakeConsoleServer server;
    CTestClient client(9);
    // Takes the console's own TCP endpoint, so there is no answer that could announce a clear
    // console, and the login is enciphered.
    ASSERT_TRUE(client.directConnect(hlx::CEndpoint(server.consoleText())));
    EXPECT_EQ(server.queries(), 0u);
    EXPECT_EQ(client.passwordAsked, 1);
    EXPECT_TRUE(client.isEncrypted());
    EXPECT_EQ(client.sendCommand("x"), 1);
    // The fake server's default reply is an ack whose message repeats the command.
    EXPECT_EQ(client.lastMessage(), "x");
}

TEST(CRConsoleClientLogin, FailuresOfTheConnectionAndOfTheChallenge) {
    // Nothing listens: the connect fails with the system's reason.
    uint16_t closedPort = 0;
    {
        // The server is destroyed at the end of the block, which leaves the number of a port where
        // nothing listens any more.
        CFakeConsoleServer server;
        closedPort = server.tcpPort();
    }
    CTestClient refused(9);
    const std::string endpoint = "127.0.0.1:" + std::to_string(closedPort);
    const hlx::CException e = caught([&] { refused.directConnect(hlx::CEndpoint(endpoint)); });
    EXPECT_EQ(e.text(), "Cannot connect to server " + endpoint + ". (Connection refused)");
    EXPECT_EQ(e.where(), "CRConsoleClient::_connectServer");

    // A listener that never sends its challenge.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose a free port; getsockname then reads back which one it was.
    sockaddr_in address = hlx::test::loopbackAddress(0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes connections to a listening socket without a call to accept, so the
    // client gets through the connect and then waits in vain for the challenge.
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    CTestClient waiting(9, 1);
    const hlx::CException silent =
        caught([&] { waiting.directConnect(hlx::CEndpoint("127.0.0.1:" + std::to_string(ntohs(address.sin_port)))); });
    EXPECT_EQ(silent.message().formatted(), "Can't communicate with the server.");
    EXPECT_EQ(silent.where(), "CRConsoleClient::_authenticate");
    ::close(listener);
}

TEST(CRConsoleClientRequests, EveryRequestEndsWithExactlyOneEmptyLine) {
    struct Case {
        std::string command;
        std::string sent;
    };
    // Surplus empty lines at the end are cut to one, line breaks inside the request stay, and a
    // missing end is added.
    const std::vector<Case> cases{{"status\n\n\n", "status\n\n"}, {"a\nb", "a\nb\n\n"}, {"info", "info\n\n"}};
    for (const Case& c : cases) {
        CFakeConsoleServer server(clearServer());
        CTestClient client(9);
        ASSERT_TRUE(client.connect(server.queryText()));
        EXPECT_EQ(client.sendCommand(c.command), 1);
        // The stream holds the bytes as they arrived, so a second empty line would show here even
        // if it made no request of its own.
        EXPECT_EQ(server.stream(), c.sent);
        EXPECT_EQ(server.requests(), std::vector<std::string>{c.sent});
    }
}

TEST(CRConsoleClientRequests, AnEncipheredRequestIsPaddedToWholeBlocks) {
    CFakeConsoleServer server;
    CTestClient client(9);
    ASSERT_TRUE(client.connect(server.queryText()));
    EXPECT_EQ(client.sendCommand("abcde"), 1);
    // "abcde" and two line breaks make 7 bytes, so one zero byte fills the block of 8.
    EXPECT_EQ(server.stream(), std::string("abcde\n\n\0", 8));
    EXPECT_EQ(client.sendCommand("status"), 1);
    // "status" and its two line breaks are exactly 8 bytes, so nothing is added: a full block gets
    // no extra block of padding.
    EXPECT_EQ(server.stream(), std::string("abcde\n\n\0status\n\n", 16));
}

TEST(CRConsoleClientRequests, RepliesGiveTheirRecordsResultAndLastMessage) {
    struct Case {
        std::string reply;
        int32_t result;
        std::string lastMessage;
        std::vector<std::string> records;
    };
    // A line with a single dash separates records. The dash is dropped and the line break after it
    // begins the next record. A nak gives 2 with or without a message, in any letter case; an ack
    // gives 1 if it has a message and otherwise leaves the result as it was. Without either code
    // the result is 0.
    const std::vector<Case> cases{
        {"code=ack\nmessage=done\n-\ncode=nak\nmessage=bad\n\n",
         2,
         "bad",
         {"code=ack\nmessage=done\n", "\ncode=nak\nmessage=bad\n"}},
        {"code=nak\nmessage=bad\n-\ncode=ack\nmessage=done\n\n",
         1,
         "done",
         {"code=nak\nmessage=bad\n", "\ncode=ack\nmessage=done\n"}},
        {"code=ack\n\n", 0, "", {"code=ack\n"}},
        {"name=x\nvalue=y\n\n", 0, "", {"name=x\nvalue=y\n"}},
        {"code=NAK\n\n", 2, "", {"code=NAK\n"}},
        // An ack without a message keeps the nak's result but empties the last message.
        {"code=nak\nmessage=bad\n-\ncode=ack\n\n", 2, "", {"code=nak\nmessage=bad\n", "\ncode=ack\n"}},
        {"a=1\n-\nb=2\n-\ncode=ack\nmessage=two\n\n", 1, "two", {"a=1\n", "\nb=2\n", "\ncode=ack\nmessage=two\n"}},
    };
    struct Mode {
        const char* name;
        bool secure;
        size_t piece;
    };
    // A piece of 0 sends the reply in one write. Three bytes per write do not line up with the
    // blocks of 8, so the client has to keep a partial block until the rest arrives.
    const std::vector<Mode> modes{{"clear", false, 0},
                                  {"clear, one byte per write", false, 1},
                                  {"secure", true, 0},
                                  {"secure, three bytes per write", true, 3}};
    for (const Mode& mode : modes) {
        for (const Case& c : cases) {
            Settings settings;
            settings.secure = mode.secure;
            CFakeConsoleServer server(replying(settings, [&c, &mode](const std::string&) {
                Reply reply{c.reply};
                reply.piece = mode.piece;
                return reply;
            }));
            CTestClient client(9);
            ASSERT_TRUE(client.connect(server.queryText()));
            EXPECT_EQ(client.sendCommand("x"), c.result) << mode.name << ": " << c.reply;
            EXPECT_EQ(client.lastMessage(), c.lastMessage) << mode.name << ": " << c.reply;
            EXPECT_EQ(client.records, c.records) << mode.name << ": " << c.reply;
            // The data shown must begin with the reply; whatever follows may be nothing but zero
            // bytes. An enciphered "code=ack" with two line breaks is 10 bytes and ends in 6
            // zeros.
            EXPECT_EQ(client.data.substr(0, c.reply.size()), c.reply) << mode.name;
            EXPECT_EQ(client.data.find_first_not_of('\0', c.reply.size()), std::string::npos) << mode.name;
            // The system may join several writes into one read, so the test asks for more than one
            // read, not for one per byte.
            if (!mode.secure && mode.piece == 1) {
                EXPECT_GT(client.reads, 1) << mode.name;
            }
        }
    }
}

TEST(CRConsoleClientRequests, TheLastMessageBelongsToTheCurrentRequest) {
    CFakeConsoleServer server(replying(clearServer(), [](const std::string& request) {
        // The replier gets the request without its closing line breaks, hence the comparison with
        // plain "first".
        return Reply{request == "first" ? "code=nak\nmessage=bad\n\n" : "plain=1\n\n"};
    }));
    CTestClient client(9);
    ASSERT_TRUE(client.connect(server.queryText()));
    EXPECT_EQ(client.sendCommand("first"), 2);
    EXPECT_EQ(client.lastMessage(), "bad");
    EXPECT_EQ(client.sendCommand("second"), 0);
    // The message of the earlier nak must not survive into a reply that has none.
    EXPECT_EQ(client.lastMessage(), "");
}

TEST(CRConsoleClientRequests, AServerThatClosesInTheMiddleOfAReplyGivesThree) {
    for (const bool secure : {false, true}) {
        Settings settings;
        settings.secure = secure;
        CFakeConsoleServer server(replying(settings, [](const std::string& request) {
            // "cut" gets a reply that stops inside its second line, after which the server closes
            // the connection.
            Reply reply{request == "cut" ? "code=ack\nmess" : "code=ack\n\n"};
            reply.close = request == "cut";
            return reply;
        }));
        CTestClient client(9);
        ASSERT_TRUE(client.connect(server.queryText()));
        EXPECT_EQ(client.sendCommand("whole"), 0);
        EXPECT_EQ(client.sendCommand("cut"), CRConsoleClient::kClosed) << secure;
        // The one record comes from "whole"; the unfinished reply adds none.
        EXPECT_EQ(client.records.size(), 1u) << secure;
        // "exit" closes without a reply.
        CTestClient leaving(9);
        ASSERT_TRUE(leaving.connect(server.queryText()));
        EXPECT_EQ(leaving.sendCommand("exit"), CRConsoleClient::kClosed);
    }
}

TEST(CRConsoleClientRequests, WithoutAConnectionTheReadFails) {
    CTestClient client(9);
    // A client that was never connected raises an exception; it does not return kClosed as it does
    // for a connection that the server ended.
    const hlx::CException e = caught([&] { client.sendCommand("info"); });
    EXPECT_EQ(e.message().formatted(), "Failed to read from a socket.");
    EXPECT_EQ(e.where(), "CRConsoleClient::sendCommand");
}

TEST(CRConsoleClientRequests, AfterAnAckToDisableEncryptionBothSidesTalkInClear) {
    CFakeConsoleServer server;
    CTestClient client(9);
    ASSERT_TRUE(client.connect(server.queryText()));
    EXPECT_EQ(client.sendCommand("disable_encryption"), 1);
    EXPECT_FALSE(client.isEncrypted());
    EXPECT_EQ(client.sendCommand("info"), 1);
    EXPECT_EQ(client.lastMessage(), "info");
    // The first request is 20 bytes, padded to 24 with four zeros because it is still enciphered.
    // The second is sent as its plain 6 bytes, which makes 30.
    EXPECT_EQ(server.stream(), std::string("disable_encryption\n\n\0\0\0\0info\n\n", 30));
}

TEST(CRConsoleClientRequests, TheCommandNameDecidesAndOnlyAnAckTurnsToClear) {
    struct Case {
        std::string request;
        bool ack;
        bool encrypted;
    };
    // Blanks and tabs around the name do not count, nor does a value after it. A nak leaves
    // encryption on, and so does an ack to a longer name that merely begins the same way.
    const std::vector<Case> cases{{" disable_encryption\t=1", true, false},
                                  {"disable_encryption", false, true},
                                  {"disable_encryptions", true, true}};
    for (const Case& c : cases) {
        CFakeConsoleServer server(replying(Settings(), [&c](const std::string& request) {
            Reply reply{request == c.request && !c.ack ? "code=nak\nmessage=no\n\n" : "code=ack\nmessage=ok\n\n"};
            // The server changes to clear just where the client is expected to, so the "info" that
            // follows succeeds only if both sides made the same choice.
            reply.clearAfter = request == c.request && !c.encrypted;
            return reply;
        }));
        CTestClient client(9);
        ASSERT_TRUE(client.connect(server.queryText()));
        EXPECT_EQ(client.sendCommand(c.request), c.ack ? 1 : 2) << c.request;
        EXPECT_EQ(client.isEncrypted(), c.encrypted) << c.request;
        EXPECT_EQ(client.sendCommand("info"), 1) << c.request;
        EXPECT_EQ(client.lastMessage(), "ok");
    }
}

TEST(CRConsoleClientRequests, AWantedReconnectSendsTheRequestAgain) {
    // Counts the requests the server answers: the first reply breaks off and closes the
    // connection, the second is complete.
    int calls = 0;
    CFakeConsoleServer server(replying(clearServer(), [&calls](const std::string&) {
        Reply reply{++calls == 1 ? "code=ack\nmess" : "code=ack\nmessage=again\n\n"};
        reply.close = calls == 1;
        return reply;
    }));
    CTestClient client(9);
    // The test sets both the answer of the client's reconnect hook and the switch in the client
    // itself.
    client.reconnect = true;
    client.setReconnect(true);
    ASSERT_TRUE(client.connect(server.queryText()));
    // The caller sees just the result of the second try; the broken connection in between does not
    // appear as kClosed.
    EXPECT_EQ(client.sendCommand("x"), 1);
    EXPECT_EQ(client.lastMessage(), "again");
    EXPECT_EQ(server.connections(), 2u);
    // The same request reaches the server twice, once on each connection, so a command may be
    // received again after a lost reply.
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"x\n\n", "x\n\n"}));
    // The count is back at 0 once the repeated request has been answered.
    EXPECT_EQ(client.reconnectCount(), 0);
}
