#include "CTFTPController.h"
#include "extended/CShutdownNotifier.h"
#include "test_support/hlx_test.h"
#include "tftp_server/CTFTPServer.h"

#include <ace/Init_ACE.h>
#include <ace/Reactor.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The controller of kestreld in the test's own process, with the plug-ins of the build.
class CBuildController : public CTFTPController {
public:
    explicit CBuildController(const std::string& configPath)
        : CTFTPController(configPath, "Halcyra Labs", "4.4", "ec13125") {}
    std::string pluginDirectory() override { return KESTRELD_PLUGIN_DIR; }
};

// A configuration in the folder that serves its "root" through kestrel_files on loopback, logging to a file.
std::string servingConfig(const hlx::test::CTempDir& folder) {
    return folder.write("kestreld.conf", "system.plugins=kestrel_files\nsystem.log.targets=file\nsystem.log.target.file=" +
                                             folder.file("kestreld.log") +
                                             "\ntftp.engine.listen_on=127.0.0.1\ntftp.engine.port=" +
                                             std::to_string(hlx::test::freeUdpPort()) +
                                             "\ntftp.virtual_root=" + folder.mkdir("root") + "\n");
}

// ACE initialised around the test as the program's entry does, so that the plug-ins' own release of
// ACE does not finalise it under the controller.
class KestreldController : public ::testing::Test {
protected:
    KestreldController() { ACE::init(); }
    ~KestreldController() override { ACE::fini(); }
};

} // namespace

TEST_F(KestreldController, AStopIsNotLostWhenTheEngineCannotBeWoken) {
    if (!std::filesystem::exists(KESTRELD_PLUGIN_DIR "/kestrel_files.so"))
        GTEST_SKIP() << "the local file plug-in is not built";
    const hlx::test::CTempDir folder;
    CBuildController controller(servingConfig(folder));
    ASSERT_EQ(controller.start(), 0) << hlx::test::readFile(folder.file("kestreld.log"));

    // The engine's loop does not run yet, so nothing drains its notification pipe: as when stop requests
    // pile up while the engine is busy.
    ACE_Reactor* reactor = controller.server()->reactor();
    int queued = 0;
    try {
        for (; queued < 1000000; ++queued)
            reactor->notify(nullptr, ACE_Event_Handler::EXCEPT_MASK, nullptr);
    } catch (const hlx::CException&) {
    }
    ASSERT_LT(queued, 1000000) << "the pipe never filled";

    std::future<int32_t> stopped = std::async(std::launch::async, [&] { return controller.stop(); });
    CShutdownNotifier* notifier = controller.shutdownNotifier();
    for (int waited = 0; !notifier->isShutdown() && waited < 1000; ++waited)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(notifier->isShutdown());

    // The stop waits for the run, which sees the flag and shuts down.
    EXPECT_EQ(controller.run(), 0);
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready);
    int32_t code = -1;
    EXPECT_NO_THROW(code = stopped.get());
    EXPECT_EQ(code, 0);
    EXPECT_NE(hlx::test::readFile(folder.file("kestreld.log")).find("The TFTP Kestrel daemon has shut down."),
              std::string::npos);
}

TEST_F(KestreldController, CallsFromOtherThreadsMeetARunThatEndsOnItsOwn) {
    if (!std::filesystem::exists(KESTRELD_PLUGIN_DIR "/kestrel_files.so"))
        GTEST_SKIP() << "the local file plug-in is not built";
    const hlx::test::CTempDir folder;
    CBuildController controller(servingConfig(folder));
    ASSERT_EQ(controller.start(), 0) << hlx::test::readFile(folder.file("kestreld.log"));
    controller.setAutoShutdown(1);

    // The service's thread and console sessions keep calling in while the run shuts down and deletes
    // the engine.
    std::atomic<bool> ran{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i)
        callers.emplace_back([&, i] {
            while (!ran.load()) {
                if (i == 0) {
                    controller.pause();
                    controller.resume();
                } else if (i == 1) {
                    controller.abortTransfer(7);
                } else {
                    controller.shutdownNotifier();
                }
            }
        });
    std::future<int32_t> stopped = std::async(std::launch::async, [&] { return controller.stop(); });
    EXPECT_EQ(controller.run(), 0);
    ran = true;
    for (std::thread& caller : callers)
        caller.join();
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(stopped.get(), 0);
    EXPECT_EQ(controller.shutdownNotifier(), nullptr);
}
