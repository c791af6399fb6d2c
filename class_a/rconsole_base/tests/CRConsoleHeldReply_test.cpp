#include "console_harness.h"

#include "extended/CTextCommand.h"
#include "rconsole_base/CRConsoleHandler.h"
#include "standard/CStringMap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

using namespace hlx::test;

namespace {

// Record i of a listing: a few lines of a length that changes from record to record, so that the
// records fall across block and batch ends at every offset.
std::string record(uint32_t i) {
    return "name=record-" + std::to_string(i) + "\nvalue=" + std::string(i % 23, 'v') + "\n-\n";
}

std::string records(uint32_t count) {
    std::string text;
    for (uint32_t i = 0; i < count; ++i)
        text += record(i);
    return text;
}

// "held=N": N records through replyHeld, then after "pause" milliseconds the ack.
CHandlerOptions heldCommand() {
    CHandlerOptions options;
    options.setUp = [](CRConsoleHandler& handler) {
        handler.addCommand("held", [](CRConsoleHandler& session, const hlx::CStringMap& arguments) {
            const uint32_t count = arguments.getULong("held", 0);
            for (uint32_t i = 0; i < count; ++i)
                session.replyHeld(record(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(arguments.getULong("pause", 0)));
            session.reply(CTextCommand(CTextCommand::kAck), true);
        });
    };
    return options;
}

class HeldReply : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!GetParam())
            harness.setClear();
        ASSERT_TRUE(harness.session(client, std::string(), nullptr, heldCommand()));
    }

    CConsoleHarness harness;
    CRawConsoleClient client;
};

std::string modeName(const testing::TestParamInfo<bool>& info) {
    return info.param ? "Secure" : "Clear";
}

// The smallest count of records that holds at least this many bytes.
uint32_t countFor(size_t bytes) {
    uint32_t count = 0;
    for (size_t size = 0; size < bytes; ++count)
        size += record(count).size();
    return count;
}

} // namespace

TEST_P(HeldReply, TheRecordsArriveAsOneReplyWhateverTheirTotalAgainstTheBatch) {
    const size_t batch = CRConsoleHandler::kHeldReplySize;
    for (const uint32_t count : {0u, 1u, 3u, countFor(batch) - 1, countFor(batch), countFor(batch) + 1,
                                 countFor(3 * batch + 5), 5000u}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(client.request("held=" + std::to_string(count) + "\n\n"), records(count) + "code=ack\n\n");
    }
    EXPECT_EQ(client.request("echo=1\n\n"), "echo=1\ncode=ack\n\n");
}

TEST_P(HeldReply, AFullBatchTravelsBeforeTheReplyEnds) {
    const uint32_t count = countFor(2 * CRConsoleHandler::kHeldReplySize + 100);
    ASSERT_TRUE(client.send("held=" + std::to_string(count) + "\npause=600\n\n"));
    std::string early;
    for (int i = 0; i < 20 && early.size() < CRConsoleHandler::kHeldReplySize; ++i)
        early += client.readSome(20);
    EXPECT_GE(early.size(), CRConsoleHandler::kHeldReplySize) << "the held records waited for the ack";
    const auto plain = [this](const std::string& bytes) {
        std::string text = GetParam() ? client.decipher(bytes) : bytes;
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    };
    std::string all = early;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (plain(all).find("code=ack") == std::string::npos && std::chrono::steady_clock::now() < until)
        all += client.readSome(100);
    EXPECT_TRUE(plain(all) == records(count) + "code=ack\n\n");
}

TEST_P(HeldReply, AReaderThatWaitsGetsAPageOfSeveralMebibytesWhole) {
    const uint32_t count = countFor(3 * 1024 * 1024);
    ASSERT_TRUE(client.send("held=" + std::to_string(count) + "\n\n"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(client.readReply(30000) == records(count) + "code=ack\n\n");
    EXPECT_EQ(client.request("echo=2\n\n"), "echo=2\ncode=ack\n\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, HeldReply, testing::Bool(), modeName);
