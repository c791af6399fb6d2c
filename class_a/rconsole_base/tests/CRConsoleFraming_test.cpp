#include "console_harness.h"

#include <gtest/gtest.h>

using namespace hlx::test;
using namespace std::string_literals;

namespace {
// Every case runs on a fresh session, in clear and in secure mode.
class Framing : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!GetParam())
            harness.setClear();
        ASSERT_TRUE(harness.session(client));
    }

    CConsoleHarness harness;
    CRawConsoleClient client;
};

std::string secureName(const testing::TestParamInfo<bool>& info) {
    return info.param ? "Secure" : "Clear";
}

struct CFramingCase {
    const char* name;
    // Each a transmission of its own, with a pause between them.
    std::vector<std::string> writes;
    std::vector<std::string> replies;
    bool closes;
};

const CFramingCase kCases[] = {
    {"one reply ends in exactly one empty line", {"echo=a\n\n"}, {"echo=a\ncode=ack\n\n"}, false},
    {"a request split inside a line runs once", {"ec", "ho=a\n", "\n"}, {"echo=a\ncode=ack\n\n"}, false},
    {"of two requests in one write the first runs",
     {"echo=1\n\necho=2\n\n", "echo=3\n\n"},
     {"echo=1\ncode=ack\n\n", "echo=3\ncode=ack\n\n"},
     false},
    {"an empty request repeats the last one",
     {"echo=5\nx=y\n\n", "\n"},
     {"echo=5\nx=y\ncode=ack\n\n", "echo=5\nx=y\ncode=ack\n\n"},
     false},
    {"a first empty request has nothing to repeat", {"\n"}, {"code=nak\nmessage=No command specified.\n\n"}, false},
    {"exit", {"exit\n\n"}, {}, true},
    {"bye", {"bye\n\n"}, {}, true},
    {"quit after a request", {"echo=1\n\n", "quit\nmore\n\n"}, {"echo=1\ncode=ack\n\n"}, true},
    {"a blank before exit", {" exit\n\n"}, {"code=nak\nmessage=Unrecognized command.\n\n"}, false},
    {"exit in capitals", {"EXIT\n\n"}, {"code=nak\nmessage=Unrecognized command.\n\n"}, false},
    {"a carriage return stays in the value", {"echo=abc\r\n\n"}, {"echo=abc\r\ncode=ack\n\n"}, false},
    {"a zero byte inside a request refuses it whole and the next one runs",
     {"echo=1\0x\nmore=2\n\n"s, "echo=2\n\n"},
     {"code=nak\nmessage=A request may not hold a NUL byte.\n\n", "echo=2\ncode=ack\n\n"},
     false},
    {"a refused request is not the one an empty request repeats",
     {"echo=1\n\n", "echo=9\0z\n\n"s, "\n"},
     {"echo=1\ncode=ack\n\n", "code=nak\nmessage=A request may not hold a NUL byte.\n\n", "echo=1\ncode=ack\n\n"},
     false},
    {"zero bytes before a request are dropped", {"\0\0echo=1\n\n"s}, {"echo=1\ncode=ack\n\n"}, false},
    {"the name is the key of the first line", {"echo=1\n\n"}, {"echo=1\ncode=ack\n\n"}, false},
    {"an exception naks with message and reason",
     {"fail\n\n"},
     {"code=nak\nmessage=Cannot run the test command. (It broke.)\n\n"},
     false},
    {"any other exception naks too", {"fail=std\n\n"}, {"code=nak\nmessage=Not a console failure.\n\n"}, false},
    {"line feeds in a reason stay on the message line",
     {"fail=lines\n\n"},
     {"code=nak\nmessage=Cannot run the test command. (first\\nsecond\\nthird)\n\n"},
     false},
};
} // namespace

TEST_P(Framing, Requests) {
    for (const CFramingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CRawConsoleClient fresh;
        ASSERT_TRUE(harness.session(fresh));
        for (const std::string& write : c.writes) {
            ASSERT_TRUE(fresh.send(write));
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        for (const std::string& expected : c.replies)
            EXPECT_EQ(fresh.readReply(), expected);
        if (c.closes)
            EXPECT_TRUE(fresh.closedWithoutData());
        else
            EXPECT_EQ(fresh.readSome(150), "");
    }
}

TEST_P(Framing, InfoRunsFromAFirstLineWithAValue) {
    const std::string reply = client.request("info=1\n\n");
    EXPECT_NE(reply.find("version=1.2.3\n"), std::string::npos) << reply;
    EXPECT_EQ(reply.substr(reply.size() - 11), "\ncode=ack\n\n");
}

TEST_P(Framing, ANonFinalReplySendsWholeBlocksAndTheFinalOneTheRest) {
    ASSERT_TRUE(client.send("split\n\n"));
    const std::string first = client.readSome(200);
    ASSERT_EQ(first.size(), 16u);
    EXPECT_EQ(client.readSome(100), "") << "the last 4 bytes waited for the next reply";
    const std::string rest = client.readRaw(GetParam() ? 8 : 7, 2000);
    if (GetParam()) {
        EXPECT_EQ(client.decipher(first), "0123456789abcdef");
        EXPECT_EQ(client.decipher(rest), std::string("ghijx\n\n") + '\0');
    } else {
        EXPECT_EQ(first, "0123456789abcdef");
        EXPECT_EQ(rest, "ghijx\n\n");
    }
}

TEST_P(Framing, AFinalReplyOfFiveBytesTravelsAsOneBlock) {
    ASSERT_TRUE(client.send("short\n\n"));
    const std::string raw = client.readRaw(GetParam() ? 8 : 5, 2000);
    EXPECT_EQ(GetParam() ? client.decipher(raw) : raw, GetParam() ? std::string("abc\n\n\0\0\0", 8) : "abc\n\n");
    EXPECT_EQ(client.readSome(150), "");
}

TEST_P(Framing, AnEmptyFinalReplySendsOneLineFeedAndAWarning) {
    ASSERT_TRUE(client.send("empty\n\n"));
    const std::string raw = client.readRaw(GetParam() ? 8 : 1, 2000);
    EXPECT_EQ(GetParam() ? client.decipher(raw) : raw, GetParam() ? std::string("\n\0\0\0\0\0\0\0", 8) : "\n");
    EXPECT_TRUE(harness.log().waitFor(
        "RConsole reply with no data at end-of-transmission. This can confuse stateless clients."));
    EXPECT_EQ(client.request("echo=1\n\n"), "echo=1\ncode=ack\n\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, Framing, testing::Bool(), secureName);
