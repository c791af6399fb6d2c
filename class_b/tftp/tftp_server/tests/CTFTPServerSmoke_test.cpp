#include "engine_harness.h"

#include <gtest/gtest.h>

using namespace hlx::test;

TEST(CTFTPServerSmoke, DownloadsAFileWithARawClient) {
    CEngineHarness harness;
    harness.setFile("a.bin", testBytes(1000));
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    client.send(CRawClient::request(1, "a.bin"), harness.requestPort());
    std::string received;
    for (uint16_t block = 1;; ++block) {
        auto packet = client.receive();
        ASSERT_TRUE(packet);
        ASSERT_EQ(packet->opcode(), 3);
        ASSERT_EQ(packet->block(), block);
        received += packet->payload();
        client.send(CRawClient::ack(block), packet->from);
        if (packet->bytes.size() < 516)
            break;
    }
    EXPECT_EQ(received, testBytes(1000));
    EXPECT_TRUE(harness.waitIdle());
}
