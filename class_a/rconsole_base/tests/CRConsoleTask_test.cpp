#include "console_harness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace hlx::test;

TEST(ConsoleTask, ASecondRunOfARunningHandlerThrows) {
    CConsoleHarness harness;
    CRawConsoleClient client;
    ASSERT_EQ(harness.open(client), 0);
    hlx::CException e = caught([&] { harness.lastHandler()->run(); });
    EXPECT_EQ(e.text(), "Failed to start task. (Task is already running.)");
    EXPECT_EQ(e.where(), "CTask::run");
    ASSERT_TRUE(client.login(""));
    EXPECT_EQ(client.readReply(), "Connected to this server.\n\n");
}

TEST(ConsoleTask, AFailedStartReturnsOnlyAfterTheThreadHasEndedAndSendsNothing) {
    CConsoleHarness harness;
    CRawConsoleClient client;
    std::shared_ptr<CHandlerRecord> record;
    CHandlerOptions unkeyed;
    unkeyed.keyed = false;
    EXPECT_EQ(harness.open(client, &record, unkeyed), 1);
    EXPECT_TRUE(record->ended);
    EXPECT_TRUE(record->destroyed);
    EXPECT_FALSE(record->closed) << "a session that never started has nothing to close";
    EXPECT_TRUE(client.closedWithoutData());
}

TEST(ConsoleTask, AFailedHostCheckEndsTheConnectionBeforeTheBanner) {
    CConsoleHarness harness;
    harness.setClear();
    CRawConsoleClient client;
    std::shared_ptr<CHandlerRecord> record;
    CHandlerOptions options;
    options.hostCheck = false;
    ASSERT_EQ(harness.open(client, &record, options), 0);
    EXPECT_TRUE(client.closedWithoutData());
    ASSERT_TRUE(waitUntil([&] { return record->destroyed.load(); }));
    EXPECT_TRUE(record->closed);
    EXPECT_EQ(harness.log().count("Failed to initialize a remote console connection while servicing " +
                                  client.peerText() + "."),
              1u);
}

TEST(ConsoleTask, ASessionLeavesNoThreadAndNoExceptionStackBehind) {
    CConsoleHarness harness;
    harness.controller().exceptionFacade();
    const size_t before = harness.controller().exceptionFacadeCount();
    CRawConsoleClient client;
    std::shared_ptr<CHandlerRecord> record;
    ASSERT_TRUE(harness.session(client, "", &record));
    // A failing listing passes the thread's exception stack.
    EXPECT_EQ(client.request("get_memtrack\nwait=x\n\n").substr(0, 17), "code=nak\nmessage=");
    EXPECT_EQ(harness.controller().exceptionFacadeCount(), before + 1);
    EXPECT_TRUE(harness.log().chains().empty()) << "the stack is emptied without being logged";

    ASSERT_TRUE(client.send("exit\n\n"));
    EXPECT_TRUE(client.closedWithoutData());
    ASSERT_TRUE(waitUntil([&] { return record->destroyed.load(); }));
    EXPECT_TRUE(record->closed);
    EXPECT_TRUE(record->ended);
    EXPECT_EQ(harness.controller().exceptionFacadeCount(), before);
    EXPECT_EQ(harness.log().count("Connect from " + client.peerText() + "."), 1u);
    EXPECT_EQ(harness.log().count("Disconnect from " + client.peerText() + "."), 1u);
    harness.controller().releaseExceptionFacade();
}

TEST(ConsoleTask, TheKeyFileIsCreatedOnceAndAFailureIsReported) {
    CConsoleHarness harness;
    const std::string path = harness.folder().file("private_key.bin");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 1024);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string key = readFile(path);

    hlx::CBlowfish again;
    EXPECT_TRUE(CRConsoleHandler::loadKeyFileCipher(harness.controller(), "private_key.bin", again));
    EXPECT_EQ(readFile(path), key);
    unsigned char a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    again.encrypt(a, 8, hlx::CBlowfish::CBC);
    harness.keyFileCipher().encrypt(b, 8, hlx::CBlowfish::CBC);
    EXPECT_EQ(std::string(a, a + 8), std::string(b, b + 8));

    harness.controller().set("rconsole.private_key_file", "missing/folder/key.bin");
    hlx::CBlowfish failed;
    EXPECT_FALSE(CRConsoleHandler::loadKeyFileCipher(harness.controller(), "private_key.bin", failed));
    EXPECT_FALSE(failed.isKeyed());
    EXPECT_TRUE(harness.log().chainsHold("Failed to create blowfish key file"));
}
