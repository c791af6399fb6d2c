#include "engine_harness.h"
#include "tftp_server/CDatagramSendBatch.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace hlx::test;

namespace {

using options_t = std::vector<std::pair<std::string, std::string>>;

std::string text(const std::vector<std::string>& parts) {
    std::string bytes;
    for (const std::string& part : parts) {
        bytes += part;
        bytes += '\0';
    }
    return bytes;
}

std::string oack(const std::vector<std::string>& parts) {
    return std::string{0, 6} + text(parts);
}

std::string errorPacket(uint16_t code, const std::string& message) {
    return CRawClient::error(code, message);
}

// Sends a write request without options; the transfer port of its acknowledgement, or 0 without one.
uint16_t acceptedUpload(CRawClient& client, uint16_t port, const std::string& name) {
    client.send(CRawClient::request(2, name), port);
    std::optional<CDatagram> answer = client.receive();
    if (!answer || answer->opcode() != 4 || answer->block() != 0)
        return 0;
    return answer->from;
}

// Uploads the content packet by packet, waiting for each acknowledgement.
bool upload(CRawClient& client, uint16_t port, const std::string& name, const std::string& content,
            uint32_t blksize = 512) {
    const uint16_t tid = acceptedUpload(client, port, name);
    if (tid == 0)
        return false;
    for (size_t offset = 0, block = 1;; offset += blksize, ++block) {
        const std::string piece = offset < content.size() ? content.substr(offset, blksize) : std::string();
        client.send(CRawClient::data(static_cast<uint16_t>(block), piece), tid);
        const std::optional<CDatagram> answer = client.receive();
        if (!answer || answer->opcode() != 4 || answer->block() != static_cast<uint16_t>(block))
            return false;
        if (piece.size() < blksize)
            return true;
    }
}

// Batched sends of the transfer socket fail while failures are left, with the chosen error; the sends
// that go out one by one (admission, re-transmissions) are not touched.
std::atomic<int> s_batchFailuresLeft{0};
std::atomic<int> s_batchFailure{0};

int failingBatchSend(int handle, mmsghdr* messages, unsigned int count, int flags) {
    if (s_batchFailuresLeft.fetch_sub(1) > 0) {
        errno = s_batchFailure;
        return -1;
    }
    return ::sendmmsg(handle, messages, count, flags);
}

struct CFailingBatchSends {
    CFailingBatchSends(int error, int count) {
        s_batchFailure = error;
        s_batchFailuresLeft = count;
        CDatagramSendBatch::replaceSendCall(&failingBatchSend);
    }
    ~CFailingBatchSends() { CDatagramSendBatch::replaceSendCall(nullptr); }
};

} // namespace

TEST(CTFTPServerProtocol, OptionNegotiationAnswersExactly) {
    CEngineHarness harness({{"tftp.max_blocksize", "65464"}});
    harness.setFile("f.bin", testBytes(100000));
    ASSERT_EQ(harness.start(), 0);

    struct CCase {
        uint16_t opcode;
        options_t options;
        // The first packet's bytes, or empty for a plain start (DATA 1 of 512 bytes, or ACK 0).
        std::string first;
    };
    const std::vector<CCase> cases = {
        {1, {{"blksize", "1468"}}, oack({"blksize", "1468"})},
        {1, {{"blksize", "65464"}}, oack({"blksize", "65464"})},
        {1, {{"blksize", "70000"}}, oack({"blksize", "65464"})},
        {1, {{"blksize", "7"}}, ""},
        {1, {{"blksize", "0"}}, ""},
        {1, {{"timeout", "0"}}, ""},
        {1, {{"timeout", "1"}}, oack({"timeout", "1"})},
        {1, {{"timeout", "300"}}, ""},
        {1, {{"tsize", "0"}}, oack({"tsize", "100000"})},
        {1,
         {{"timeout", "2"}, {"tsize", "0"}, {"blksize", "1024"}},
         oack({"blksize", "1024", "tsize", "100000", "timeout", "2"})},
        {2, {{"tsize", "1234"}}, oack({"tsize", "1234"})},
        {2, {{"blksize", "8192"}, {"timeout", "300"}}, oack({"blksize", "8192"})},
    };
    for (const CCase& c : cases) {
        CRawClient client;
        client.send(CRawClient::request(c.opcode, c.opcode == 1 ? "f.bin" : "up.bin", "octet", c.options),
                    harness.requestPort());
        std::optional<CDatagram> first = client.receive();
        ASSERT_TRUE(first) << c.options.front().first << "=" << c.options.front().second;
        if (c.first.empty()) {
            if (c.opcode == 1) {
                EXPECT_EQ(first->opcode(), 3) << c.options.front().first << "=" << c.options.front().second;
                EXPECT_EQ(first->block(), 1);
                EXPECT_EQ(first->bytes.size(), 516u);
            } else {
                EXPECT_EQ(first->bytes, CRawClient::ack(0));
            }
        } else {
            EXPECT_EQ(first->bytes, c.first) << c.options.front().first << "=" << c.options.front().second;
        }
        EXPECT_NE(first->from, harness.requestPort());
        client.send(errorPacket(0, "done"), first->from);
    }
    EXPECT_TRUE(harness.waitIdle());
    EXPECT_TRUE(harness.log().has("Requested timeout of 0 seconds is too low; using minimum timeout of 1 seconds."));
    EXPECT_TRUE(
        harness.log().has("Requested timeout of 300 seconds is too high; using maximum timeout of 255 seconds."));
}

TEST(CTFTPServerProtocol, TimeOutBeyondWhatARequestHoldsIsNotEchoed) {
    CEngineHarness harness({{"tftp.max_timeout", "4294s"}});
    harness.setFile("f.bin", testBytes(3000));
    ASSERT_EQ(harness.start(), 0);
    // 5000 s reads as the largest count that fits, 4294 s: the client must not hear a value it did not ask for.
    for (const auto& [asked, first] :
         std::vector<std::pair<std::string, std::string>>{{"4293", oack({"timeout", "4293"})}, {"5000", ""}}) {
        CRawClient client;
        client.send(CRawClient::request(1, "f.bin", "octet", {{"timeout", asked}}), harness.requestPort());
        std::optional<CDatagram> answer = client.receive();
        ASSERT_TRUE(answer) << asked;
        if (first.empty())
            EXPECT_EQ(answer->opcode(), 3) << asked;
        else
            EXPECT_EQ(answer->bytes, first) << asked;
        client.send(errorPacket(0, "done"), answer->from);
    }
    EXPECT_TRUE(harness.waitIdle());
}

TEST(CTFTPServerProtocol, OptionsThatAreNotAllowedAreNotAcknowledged) {
    CEngineHarness harness({{"tftp.allow_blocksize_option", "false"},
                            {"tftp.allow_timeout_option", "false"},
                            {"tftp.allow_tsize_option", "false"}});
    harness.setFile("f.bin", testBytes(3000));
    ASSERT_EQ(harness.start(), 0);
    {
        CRawClient client;
        client.send(CRawClient::request(1, "f.bin", "octet", {{"blksize", "1024"}, {"timeout", "2"}, {"tsize", "0"}}),
                    harness.requestPort());
        std::optional<CDatagram> first = client.receive();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->opcode(), 3);
        EXPECT_EQ(first->bytes.size(), 516u);
        client.send(errorPacket(0, "done"), first->from);
    }
    {
        // An upload's transfer size is echoed all the same.
        CRawClient client;
        client.send(CRawClient::request(2, "up.bin", "octet", {{"tsize", "77"}, {"blksize", "1024"}}),
                    harness.requestPort());
        std::optional<CDatagram> first = client.receive();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->bytes, oack({"tsize", "77"}));
        client.send(errorPacket(0, "done"), first->from);
    }
    EXPECT_TRUE(harness.waitIdle());
}

TEST(CTFTPServerProtocol, AClientThatNeverAcknowledgesGetsTheBlockAtDoublingGaps) {
    CEngineHarness harness({{"tftp.max_retransmits", "5"}, {"tftp.timeout", "60ms"}});
    harness.setFile("f.bin", testBytes(2000));
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    client.send(CRawClient::request(1, "f.bin"), harness.requestPort());
    ASSERT_TRUE(harness.waitForLog("timed out, re-transmitted 5 times.", 3000));
    const std::vector<CDatagram> packets = client.receiveAll(200);
    // The block, then its copies at the 1st, 2nd and 4th time-out; the 6th gives up.
    ASSERT_EQ(packets.size(), 4u);
    for (const CDatagram& packet : packets) {
        EXPECT_EQ(packet.opcode(), 3);
        EXPECT_EQ(packet.block(), 1);
    }
    EXPECT_EQ(harness.log().count("Timeout waiting for ack from client on 127.0.0.1:"), 5u);
    EXPECT_EQ(harness.log().count("; re-transmitting."), 3u);
    EXPECT_TRUE(harness.log().has("Client on 127.0.0.1:" + std::to_string(client.port()) +
                                  " timed out, re-transmitted 5 times."));
    EXPECT_TRUE(harness.waitIdle());
    EXPECT_EQ(harness.openFiles(), 0u);
}

// atftp acknowledges one repeated block only, and otherwise re-sends its acknowledgement when its own
// timer runs out, which every datagram it receives starts anew. Its acknowledgement and the one for the
// repeated block are lost: a quiet stretch must let its timer fire within the daemon's patience.
TEST(CTFTPServerProtocol, AClientThatAcknowledgesOneRepeatThenWaitsForQuietGetsThrough) {
    CEngineHarness harness({{"tftp.max_retransmits", "20"}, {"tftp.timeout", "200ms"}});
    harness.setFile("f.bin", testBytes(700));
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    client.send(CRawClient::request(1, "f.bin"), harness.requestPort());
    std::optional<CDatagram> one = client.receive();
    ASSERT_TRUE(one);
    ASSERT_EQ(one->block(), 1);
    // Its acknowledgement of block 1 is lost, and so is the one for the first copy.
    std::optional<CDatagram> copy = client.receive(1000);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->block(), 1);
    constexpr int kQuiet = 1150;
    while (std::optional<CDatagram> more = client.receive(kQuiet))
        ASSERT_EQ(more->block(), 1);
    client.send(CRawClient::ack(1), one->from);
    std::optional<CDatagram> two = client.receive(1000);
    ASSERT_TRUE(two) << "the daemon gave up before the client's timer fired";
    EXPECT_EQ(two->block(), 2);
}

// Every copy of a block that the daemon sends on its own timer is lost. A client that re-sends its
// acknowledgement of the block before on a timer of its own (curl after five seconds, tftp-hpa after a
// quiet second) does so once the daemon has stopped sending copies: that repeat must bring the block
// again, once for a repeat and its network duplicate, or the transfer dies with both ends alive.
TEST(CTFTPServerProtocol, ARepeatedAckInAQuietStretchBringsTheLostBlockAgain) {
    // Copies at the 1st, 2nd, 4th and 8th time-out; from the 9th to the give-up at the 21st all are quiet.
    CEngineHarness harness({{"tftp.max_retransmits", "20"}, {"tftp.timeout", "100ms"}});
    const std::string content = testBytes(700);
    harness.setFile("f.bin", content);
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    client.send(CRawClient::request(1, "f.bin"), harness.requestPort());
    std::optional<CDatagram> one = client.receive();
    ASSERT_TRUE(one);
    ASSERT_EQ(one->block(), 1);
    client.send(CRawClient::ack(1), one->from);
    // Block 2 and its copies are "lost"; the 9th time-out, the fifth to stay quiet, starts the last stretch.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (harness.log().count("; waiting for it to re-send.") < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(harness.log().count("; waiting for it to re-send."), 5u);
    ASSERT_EQ(harness.log().count("; re-transmitting."), 4u);
    for (const CDatagram& copy : client.receiveAll(20))
        ASSERT_EQ(copy.block(), 2);
    // The client repeats its acknowledgement, and the network doubles it.
    client.send(CRawClient::ack(1), one->from);
    client.send(CRawClient::ack(1), one->from);
    const std::vector<CDatagram> answers = client.receiveAll(300);
    ASSERT_EQ(answers.size(), 1u) << "the repeated acknowledgement was not answered once";
    EXPECT_EQ(answers[0].block(), 2);
    EXPECT_EQ(one->payload() + answers[0].payload(), content);
    EXPECT_TRUE(harness.log().has("acked block 1 again while I was waiting for it to re-send; re-sending block 2."));
    EXPECT_TRUE(harness.log().has("acked for block 1, but I was expecting block 2. This datagram is being discarded."));
    client.send(CRawClient::ack(2), answers[0].from);
    EXPECT_TRUE(harness.waitForLog("successfully downloaded file '/srv/f.bin'"));
    EXPECT_TRUE(harness.waitIdle());
    EXPECT_EQ(harness.openFiles(), 0u);
}

// A client that re-sends on a repeated acknowledgement and otherwise on a timer longer than the daemon's
// patience (curl waits five seconds) would be given up should a single repeated acknowledgement be lost.
TEST(CTFTPServerProtocol, AnUploadWithoutDataRepeatsItsAckAtDoublingGapsUntilItGivesUp) {
    CEngineHarness harness({{"tftp.max_retransmits", "8"}, {"tftp.timeout", "60ms"}});
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    const uint16_t tid = acceptedUpload(client, harness.requestPort(), "up.bin");
    ASSERT_NE(tid, 0);
    client.send(CRawClient::data(1, testBytes(512)), tid);
    ASSERT_TRUE(harness.waitForLog("timed out, re-transmitted 8 times.", 5000));
    const std::vector<CDatagram> packets = client.receiveAll(200);
    // The acknowledgement of block 1, then its repeats at the 1st, 2nd and 4th time-out: one at the 8th
    // would leave a single time-out of silence before the give-up, after four before it.
    ASSERT_EQ(packets.size(), 4u);
    for (const CDatagram& packet : packets) {
        EXPECT_EQ(packet.opcode(), 4);
        EXPECT_EQ(packet.block(), 1);
    }
    EXPECT_EQ(harness.log().count("; re-transmitting."), 3u);
    EXPECT_EQ(harness.log().count("; waiting for it to re-send."), 5u);
    EXPECT_TRUE(harness.waitIdle());
    EXPECT_EQ(harness.openFiles(), 0u);
}

// tftp-hpa re-sends a block only when its own timer runs out, and every datagram it receives, a repeated
// acknowledgement too, starts that timer anew. Its block and its first re-send are lost: its second
// re-send must still fall within the daemon's patience (4.2 s: repeats at 0.2, 0.4, 0.8 and 1.6 s, the
// client's re-sends at 2.75 and 3.9 s; a repeat at 3.2 s would push the second past the patience).
TEST(CTFTPServerProtocol, AClientThatResendsOnlyAfterQuietGetsThroughTwoLosses) {
    CEngineHarness harness({{"tftp.max_retransmits", "20"}, {"tftp.timeout", "200ms"}});
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    const uint16_t tid = acceptedUpload(client, harness.requestPort(), "up.bin");
    ASSERT_NE(tid, 0);
    constexpr int kQuiet = 1150;
    int lost = 0;
    std::optional<CDatagram> answer;
    // DATA 1 is "sent" and lost; each quiet stretch sends it again, the first of those lost as well.
    while (lost < 2) {
        answer = client.receive(kQuiet);
        if (answer) {
            ASSERT_EQ(answer->opcode(), 4);
            ASSERT_EQ(answer->block(), 0);
            continue;
        }
        ++lost;
    }
    client.send(CRawClient::data(1, testBytes(100)), tid);
    do
        answer = client.receive(1000);
    while (answer && answer->opcode() == 4 && answer->block() == 0);
    ASSERT_TRUE(answer) << "the daemon gave up before the client's second re-send";
    EXPECT_EQ(answer->opcode(), 4);
    EXPECT_EQ(answer->block(), 1);
    EXPECT_TRUE(harness.waitForLog("successfully uploaded file '/srv/up.bin'", 2000));
}

// The client answers in time for the engine's last time-out, but the engine is busy (here: held under its
// lock) when the answer arrives and the time-out passes, as a loaded engine reads its sockets late. The
// answer waiting on the socket is read before the transfer is given up, in both directions.
TEST(CTFTPServerProtocol, AnAnswerWaitingOnTheSocketIsReadBeforeItsTransferIsGivenUp) {
    using clock = std::chrono::steady_clock;
    constexpr auto kTimeout = std::chrono::milliseconds(300);
    for (const bool download : {true, false}) {
        SCOPED_TRACE(download ? "download" : "upload");
        CEngineHarness harness({{"tftp.max_retransmits", "0"}, {"tftp.timeout", "300ms"}});
        harness.setFile("f.bin", testBytes(700));
        ASSERT_EQ(harness.start(), 0);
        CRawClient client;
        client.send(CRawClient::request(download ? 1 : 2, download ? "f.bin" : "up.bin"), harness.requestPort());
        const std::optional<CDatagram> first = client.receive();
        ASSERT_TRUE(first);
        const auto sent = clock::now();
        const std::string answer = download ? CRawClient::ack(1) : CRawClient::data(1, testBytes(100));
        // The engine waits for its sockets until the time-out has passed, then for its lock.
        harness.locked([&] {
            std::this_thread::sleep_until(sent + 2 * kTimeout);
            client.send(answer, first->from);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        const std::optional<CDatagram> next = client.receive(2000);
        ASSERT_TRUE(next) << "the transfer was given up while its answer waited";
        EXPECT_EQ(next->opcode(), download ? 3 : 4);
        EXPECT_EQ(next->block(), download ? 2 : 1);
        EXPECT_FALSE(harness.log().has(" timed out, re-transmitted 0 times."));
        if (download)
            client.send(CRawClient::ack(2), next->from);
        EXPECT_TRUE(harness.waitForLog(download ? "successfully downloaded file '/srv/f.bin'"
                                                : "successfully uploaded file '/srv/up.bin'"));
        EXPECT_TRUE(harness.waitIdle());
    }
}

TEST(CTFTPServerProtocol, ALostFinalBlockIsSentAgainAndSucceedsOnlyWithItsAck) {
    CEngineHarness harness({{"tftp.timeout", "80ms"}});
    harness.setFile("f.bin", testBytes(700));
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    client.send(CRawClient::request(1, "f.bin"), harness.requestPort());
    std::optional<CDatagram> one = client.receive();
    ASSERT_TRUE(one);
    client.send(CRawClient::ack(1), one->from);
    std::optional<CDatagram> last = client.receive();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->block(), 2);
    EXPECT_EQ(last->bytes.size(), 4u + 188u);
    // The final block is "lost": it comes again at the deadline, and nothing is a success yet.
    std::optional<CDatagram> again = client.receive(1000);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bytes, last->bytes);
    EXPECT_FALSE(harness.log().has("successfully downloaded"));
    EXPECT_EQ(harness.engine().transferCount(), 1u);
    client.send(CRawClient::ack(2), again->from);
    EXPECT_TRUE(harness.waitForLog("successfully downloaded file '/srv/f.bin'"));
    EXPECT_TRUE(harness.waitIdle());
}

TEST(CTFTPServerProtocol, ADuplicateAckSendsNothingMore) {
    CEngineHarness harness({{"tftp.timeout", "2s"}});
    harness.setFile("f.bin", testBytes(1500));
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    client.send(CRawClient::request(1, "f.bin"), harness.requestPort());
    std::optional<CDatagram> one = client.receive();
    ASSERT_TRUE(one);
    client.send(CRawClient::ack(1), one->from);
    client.send(CRawClient::ack(1), one->from);
    client.send(CRawClient::ack(1), one->from);
    const std::vector<CDatagram> packets = client.receiveAll(300);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].block(), 2);
    EXPECT_TRUE(harness.waitForLog("acked for block 1, but I was expecting block 2."));
    client.send(errorPacket(0, "done"), one->from);
    EXPECT_TRUE(harness.waitIdle());
}

TEST(CTFTPServerProtocol, ARepeatedRequestDoesNotDisturbTheTransfer) {
    // A long time-out gives the "right behind" copy a wide window on a loaded machine.
    CEngineHarness harness({{"tftp.timeout", "4s"}});
    const std::string content = testBytes(2000);
    harness.setFile("f.bin", content);
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    const std::string request = CRawClient::request(1, "f.bin", "octet", {{"blksize", "512"}});
    client.send(request, harness.requestPort());
    std::optional<CDatagram> first = client.receive();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->opcode(), 6);
    // A copy right behind the request is not answered: the client has the answer on its way.
    client.send(request, harness.requestPort());
    EXPECT_TRUE(client.receiveAll(200).empty());
    EXPECT_TRUE(harness.waitForLog("repeated its request right after my answer; the transfer goes on."));
    // Later, before the client answered, a repeated request hears the first packet again, from the same port.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    client.send(request, harness.requestPort());
    std::optional<CDatagram> repeated = client.receive();
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->bytes, first->bytes);
    EXPECT_EQ(repeated->from, first->from);

    client.send(CRawClient::ack(0), first->from);
    std::optional<CDatagram> one = client.receive();
    ASSERT_TRUE(one);
    ASSERT_EQ(one->block(), 1);
    client.send(CRawClient::ack(1), first->from);
    // After it: ignored.
    client.send(request, harness.requestPort());
    ASSERT_TRUE(harness.waitForLog("repeated its request for file 'f.bin'; the transfer goes on."));
    std::string received = one->payload();
    for (uint16_t block = 2;; ++block) {
        std::optional<CDatagram> packet = client.receive();
        ASSERT_TRUE(packet);
        ASSERT_EQ(packet->opcode(), 3);
        ASSERT_EQ(packet->block(), block);
        received += packet->payload();
        client.send(CRawClient::ack(block), packet->from);
        if (packet->bytes.size() < 516)
            break;
    }
    EXPECT_EQ(received, content);
    EXPECT_TRUE(harness.waitIdle());
    EXPECT_TRUE(client.receiveAll(100).empty());
}

TEST(CTFTPServerProtocol, OnlyAnAdmittedRequestReplacesTheRunningTransfer) {
    CEngineHarness harness({{"tftp.timeout", "2s"}});
    harness.setFile("a.bin", testBytes(2000, 1));
    harness.setFile("b.bin", testBytes(100, 2));
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    client.send(CRawClient::request(1, "a.bin"), harness.requestPort());
    std::optional<CDatagram> one = client.receive();
    ASSERT_TRUE(one);

    // Refused: the running transfer goes on.
    client.send(CRawClient::request(1, "missing.bin"), harness.requestPort());
    std::optional<CDatagram> refusal = client.receive();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->opcode(), 5);
    EXPECT_EQ(refusal->block(), 1);
    EXPECT_EQ(refusal->from, harness.requestPort());
    client.send(CRawClient::ack(1), one->from);
    std::optional<CDatagram> two = client.receive();
    ASSERT_TRUE(two);
    EXPECT_EQ(two->block(), 2);

    // Admitted: the new transfer takes the client's place.
    client.send(CRawClient::request(1, "b.bin"), harness.requestPort());
    std::optional<CDatagram> other = client.receive();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->block(), 1);
    EXPECT_EQ(other->payload(), testBytes(100, 2));
    client.send(CRawClient::ack(1), other->from);
    EXPECT_TRUE(harness.waitIdle());
    EXPECT_EQ(harness.openFiles(), 0u);
}

TEST(CTFTPServerProtocol, UploadsWriteEveryBlockAndEndWithTheFinalAck) {
    CEngineHarness harness({{"tftp.timeout", "50ms"}});
    ASSERT_EQ(harness.start(), 0);
    for (size_t size : {size_t(0), size_t(1), size_t(512), size_t(1024), size_t(5000)}) {
        CRawClient client;
        const std::string name = "up" + std::to_string(size) + ".bin";
        const std::string content = testBytes(size, static_cast<uint32_t>(size));
        ASSERT_TRUE(upload(client, harness.requestPort(), name, content)) << size;
        EXPECT_TRUE(harness.waitIdle()) << size;
        EXPECT_TRUE(harness.hasFile(name));
        EXPECT_EQ(harness.file(name), content) << size;
    }
    EXPECT_EQ(harness.openFiles(), 0u);
    EXPECT_TRUE(harness.log().has("successfully uploaded file '/srv/up5000.bin'"));
}

// A client that re-sends its block on every repeated acknowledgement, fed the duplicates of a network that
// doubles datagrams, would double every later block if each copy were acknowledged again.
TEST(CTFTPServerProtocol, ABlockRepeatedRightAfterItsAckIsNotAnsweredButALaterOneIs) {
    CEngineHarness harness({{"tftp.timeout", "2s"}});
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    const uint16_t tid = acceptedUpload(client, harness.requestPort(), "dup.bin");
    ASSERT_NE(tid, 0);
    const std::string one = testBytes(512, 1);
    client.send(CRawClient::data(1, one), tid);
    client.send(CRawClient::data(1, one), tid);
    client.send(CRawClient::data(1, one), tid);
    std::vector<CDatagram> acks = client.receiveAll(200);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].block(), 1);
    EXPECT_TRUE(harness.waitForLog("sent block 1 again right after its ack. This datagram is being discarded."));
    // The client missed the acknowledgement and re-sends after its own time-out: it hears it again.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    client.send(CRawClient::data(1, one), tid);
    acks = client.receiveAll(200);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].block(), 1);
    // So does a repeated last block.
    client.send(CRawClient::data(2, "end"), tid);
    client.send(CRawClient::data(2, "end"), tid);
    acks = client.receiveAll(200);
    ASSERT_EQ(acks.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    client.send(CRawClient::data(2, "end"), tid);
    acks = client.receiveAll(200);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].block(), 2);
    EXPECT_TRUE(harness.waitIdle());
    EXPECT_EQ(harness.file("dup.bin"), one + "end");
}

TEST(CTFTPServerProtocol, DataBlocksThatDoNotFitAreRefusedAndNeverWritten) {
    CEngineHarness harness({{"tftp.timeout", "2s"}});
    ASSERT_EQ(harness.start(), 0);
    {
        CRawClient client;
        client.send(CRawClient::request(2, "big.bin"), harness.requestPort());
        std::optional<CDatagram> ack = client.receive();
        ASSERT_TRUE(ack);
        // Shorter than a header: ignored; the transfer waits on.
        client.send(std::string{0, 3, 0}, ack->from);
        client.send(CRawClient::data(1, std::string(513, 'x')), ack->from);
        std::optional<CDatagram> error = client.receive();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->opcode(), 5);
        EXPECT_EQ(error->block(), 4);
        EXPECT_TRUE(harness.waitIdle());
        EXPECT_FALSE(harness.hasFile("big.bin"));
    }
    {
        // Larger than the receive buffer: cut by the receive, refused as well.
        CRawClient client;
        client.send(CRawClient::request(2, "huge.bin"), harness.requestPort());
        std::optional<CDatagram> ack = client.receive();
        ASSERT_TRUE(ack);
        client.send(CRawClient::data(1, std::string(512, 'a')), ack->from);
        ASSERT_TRUE(client.receive());
        client.send(CRawClient::data(2, std::string(9000, 'b')), ack->from);
        std::optional<CDatagram> error = client.receive();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->opcode(), 5);
        EXPECT_EQ(error->block(), 4);
        EXPECT_TRUE(harness.waitIdle());
        EXPECT_EQ(harness.file("huge.bin"), std::string(512, 'a'));
    }
}

TEST(CTFTPServerProtocol, AClientErrorEndsTheTransferWithoutAnAnswer) {
    CEngineHarness harness({{"tftp.timeout", "2s"}});
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    const uint16_t tid = acceptedUpload(client, harness.requestPort(), "part.bin");
    ASSERT_NE(tid, 0);
    client.send(CRawClient::data(1, std::string(512, 'p')), tid);
    ASSERT_TRUE(client.receive());
    client.send(errorPacket(3, "Disk full"), tid);
    EXPECT_TRUE(harness.waitIdle());
    EXPECT_TRUE(client.receiveAll(200).empty());
    EXPECT_EQ(harness.openFiles(), 0u);
    EXPECT_TRUE(harness.log().has(
        "has aborted upload of file '/srv/part.bin' with error code disk full, message 'Disk full'."));
}

TEST(CTFTPServerProtocol, BlockNumbersRollOver) {
    CEngineHarness harness;
    const size_t size = 512u * 65536u + 100u;
    const std::string content = testBytes(size, 9);
    harness.setFile("big.bin", content);
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    client.send(CRawClient::request(1, "big.bin"), harness.requestPort());
    std::string received;
    received.reserve(size);
    uint16_t expected = 1;
    size_t blocks = 0;
    bool wrapped = false;
    for (;;) {
        std::optional<CDatagram> packet = client.receive();
        ASSERT_TRUE(packet) << "block " << expected;
        ASSERT_EQ(packet->block(), expected);
        wrapped = wrapped || expected == 0;
        ++blocks;
        received += packet->payload();
        client.send(CRawClient::ack(expected), packet->from);
        if (packet->bytes.size() < 516)
            break;
        ++expected;
    }
    // 65535 is followed by 0, and the 65537th block is block 1 again.
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(blocks, 65537u);
    EXPECT_EQ(expected, 1);
    EXPECT_TRUE(received == content);
    EXPECT_TRUE(harness.waitIdle());
}

// An answer that went out in a batch and did not reach the system is sent again as an immediate send that
// failed so would be: at once when the socket only had no room, at the next deadline after a hard failure.
TEST(CTFTPServerProtocol, ABatchedAnswerThatDidNotGoOutIsSentAgain) {
    struct CCase {
        bool download;
        int error;
    };
    for (const CCase c : {CCase{true, EAGAIN}, CCase{true, EPERM}, CCase{false, ENOBUFS}, CCase{false, EPERM}}) {
        const bool transient = c.error != EPERM;
        const std::string label = std::string(c.download ? "download " : "upload ") + std::to_string(c.error);
        // A transient failure is retried well within the long time-out; a hard one waits for the short one.
        CEngineHarness harness({{"tftp.timeout", transient ? "3s" : "400ms"}});
        const std::string content = testBytes(1500, 3);
        harness.setFile("f.bin", content);
        CFailingBatchSends failing(c.error, 1);
        ASSERT_EQ(harness.start(), 0);
        CRawClient client;
        uint16_t tid = 0;
        if (c.download) {
            client.send(CRawClient::request(1, "f.bin"), harness.requestPort());
            std::optional<CDatagram> one = client.receive();
            ASSERT_TRUE(one) << label;
            ASSERT_EQ(one->block(), 1) << label;
            tid = one->from;
            client.send(CRawClient::ack(1), tid);
        } else {
            tid = acceptedUpload(client, harness.requestPort(), "up.bin");
            ASSERT_NE(tid, 0) << label;
            client.send(CRawClient::data(1, content.substr(0, 512)), tid);
        }
        const auto sent = std::chrono::steady_clock::now();
        std::optional<CDatagram> answer = client.receive(3000);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        ASSERT_TRUE(answer) << label;
        EXPECT_EQ(answer->opcode(), c.download ? 3 : 4) << label;
        EXPECT_EQ(answer->block(), c.download ? 2 : 1) << label;
        if (transient) {
            EXPECT_LT(waited.count(), 1500) << label << ": the retry waited for the time-out";
            EXPECT_FALSE(harness.log().has("Failed to send to client on")) << label;
        } else {
            EXPECT_GE(waited.count(), 300) << label << ": the failed block went again before its deadline";
            EXPECT_EQ(harness.log().count("Failed to send to client on 127.0.0.1:" + std::to_string(client.port())),
                      1u)
                << label;
        }
        // The rest of the transfer goes as usual.
        if (c.download) {
            client.send(CRawClient::ack(2), tid);
            std::optional<CDatagram> three = client.receive();
            ASSERT_TRUE(three) << label;
            EXPECT_EQ(three->payload(), content.substr(1024)) << label;
            client.send(CRawClient::ack(3), tid);
            EXPECT_TRUE(harness.waitForLog("successfully downloaded file '/srv/f.bin'")) << label;
        } else {
            client.send(CRawClient::data(2, content.substr(512, 100)), tid);
            std::optional<CDatagram> two = client.receive();
            ASSERT_TRUE(two) << label;
            EXPECT_EQ(two->block(), 2) << label;
            EXPECT_TRUE(harness.waitForLog("successfully uploaded file '/srv/up.bin'")) << label;
            EXPECT_EQ(harness.file("up.bin"), content.substr(0, 612)) << label;
        }
        EXPECT_TRUE(harness.waitIdle(8000)) << label;
        EXPECT_EQ(harness.openFiles(), 0u) << label;
    }
}
