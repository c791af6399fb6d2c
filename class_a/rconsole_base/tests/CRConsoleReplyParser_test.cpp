#include "rconsole_base/CRConsoleReplyParser.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::vector<std::string> records;
    bool done = false;
    int32_t result = 0;
    std::string lastMessage;

    bool operator==(const Outcome& other) const {
        return records == other.records && done == other.done && result == other.result &&
               lastMessage == other.lastMessage;
    }
};

// Feeds the reply in pieces of the size given (0: all at once) until it is complete.
Outcome feed(CRConsoleReplyParser& parser, const std::string& reply, size_t piece) {
    Outcome outcome;
    const size_t step = piece == 0 ? reply.size() : piece;
    for (size_t at = 0; at < reply.size() && !parser.done(); at += step)
        parser.add(reply.data() + at, std::min(step, reply.size() - at),
                   [&outcome](const std::string& record) { outcome.records.push_back(record); });
    outcome.done = parser.done();
    outcome.result = parser.result();
    outcome.lastMessage = parser.lastMessage();
    return outcome;
}

} // namespace

TEST(CRConsoleReplyParser, TheRecordsDoNotDependOnHowTheReadsCutTheReply) {
    const std::vector<std::string> replies{
        "code=ack\nmessage=done\n-\ncode=nak\nmessage=bad\n\n",
        "a=1\n-\n-\nb=2\n\ncode=ack\nmessage=after the end\n\n",
        std::string("code=ack\nmessage=x\n\n\0\0\0\0\0", 25),
        "no end\n-",
        "\n\n",
        "x\n-y=1\n\n",
    };
    for (const std::string& reply : replies) {
        CRConsoleReplyParser whole;
        const Outcome expected = feed(whole, reply, 0);
        for (size_t piece = 1; piece < 8; ++piece) {
            CRConsoleReplyParser cut;
            EXPECT_EQ(feed(cut, reply, piece), expected) << reply << " in pieces of " << piece;
        }
    }
}

TEST(CRConsoleReplyParser, TheReplyEndsAtItsEmptyLine) {
    CRConsoleReplyParser parser;
    const Outcome first = feed(parser, "a=1\n-\n-\nb=2\n\ncode=nak\n\n", 0);
    EXPECT_TRUE(first.done);
    EXPECT_EQ(first.records, (std::vector<std::string>{"a=1\n", "\n", "\nb=2\n"}));
    EXPECT_EQ(first.result, 0);

    // Incomplete: nothing is cut until the character after a line end is there.
    parser.reset();
    const Outcome open = feed(parser, "code=ack\nmessage=x\n", 1);
    EXPECT_FALSE(open.done);
    EXPECT_TRUE(open.records.empty());
    parser.add("\n", 1, [](const std::string&) {});
    EXPECT_TRUE(parser.done());
    EXPECT_EQ(parser.result(), 1);
    EXPECT_TRUE(parser.lastCodeWasAck());
}
