#include "console_harness.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace hlx::test;

TEST(Hostile, ARequestPastTheLimitIsRefusedAndEndsOnlyItsSession) {
    CConsoleHarness harness;
    harness.setClear();
    CRawConsoleClient other;
    ASSERT_TRUE(harness.session(other));
    CRawConsoleClient flood;
    std::shared_ptr<CHandlerRecord> record;
    ASSERT_TRUE(harness.session(flood, "", &record));

    // 2 MiB of lines and no empty line; the server stops reading long before the end.
    std::thread sender([&] {
        const std::string line = std::string(1023, 'a') + "\n";
        std::string request;
        for (int i = 0; i < 2048; ++i)
            request += line;
        flood.sendRaw(request);
    });
    EXPECT_EQ(flood.readReply(10000), "code=nak\nmessage=Request too large.\n\n");
    EXPECT_TRUE(waitUntil([&] { return record->destroyed.load(); }, 10000));
    sender.join();
    EXPECT_TRUE(record->closed);
    EXPECT_EQ(other.request("echo=1\n\n"), "echo=1\ncode=ack\n\n");
}

TEST(Hostile, AHugeReplyToAPeerThatStopsReadingArrivesWhole) {
    CConsoleHarness harness;
    CRawConsoleClient secure;
    ASSERT_TRUE(harness.session(secure));
    harness.setClear();
    CRawConsoleClient clear;
    ASSERT_TRUE(harness.session(clear));

    constexpr uint32_t kSize = 4 * 1024 * 1024;
    std::string expected(kSize, '\0');
    for (uint32_t i = 0; i < kSize; ++i)
        expected[i] = static_cast<char>('a' + i % 26);
    expected += "\n\n";

    const std::string request = "big=" + std::to_string(kSize) + "\n\n";
    ASSERT_TRUE(secure.send(request));
    ASSERT_TRUE(clear.send(request));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_TRUE(secure.readReply(30000) == expected);
    EXPECT_TRUE(clear.readReply(30000) == expected);
    EXPECT_EQ(secure.request("echo=1\n\n"), "echo=1\ncode=ack\n\n");
    EXPECT_EQ(clear.request("echo=1\n\n"), "echo=1\ncode=ack\n\n");
}

TEST(Hostile, PeersThatLeaveRightAfterTheirRequestEndTheirSessionsOnly) {
    // A send to a peer that has gone must fail, never raise SIGPIPE.
    struct sigaction previous {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ASSERT_EQ(::sigaction(SIGPIPE, &fallback, &previous), 0);
    {
        CConsoleHarness harness;
        harness.setClear();
        constexpr int kPeers = 200;
        std::vector<std::shared_ptr<CHandlerRecord>> records(kPeers);
        for (int i = 0; i < kPeers; ++i) {
            CRawConsoleClient client;
            ASSERT_EQ(harness.open(client, &records[i]), 0);
            client.sendRaw("big=262144\n\n");
            if (i % 2 == 0)
                client.abort();
            else
                client.close();
        }
        EXPECT_TRUE(harness.master().waitDeactivated(kPeers, 60000));
        for (const auto& record : records) {
            EXPECT_TRUE(record->destroyed);
            EXPECT_TRUE(record->closed);
        }
        CRawConsoleClient after;
        ASSERT_TRUE(harness.session(after));
        EXPECT_EQ(after.request("echo=1\n\n"), "echo=1\ncode=ack\n\n");
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
}
