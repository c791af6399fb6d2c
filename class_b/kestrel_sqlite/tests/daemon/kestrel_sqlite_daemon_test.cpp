#include "kestreld_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

// kestreld with the database plug-in loaded beside the local file plug-in, from its plugins folder.
using namespace std::chrono_literals;
using kestreld::test::CDaemon;

TEST(KestrelSqliteDaemon, LoadsBesideTheFilePluginAndEndsInOrder) {
    if (std::system("curl --version 2>/dev/null | grep -q tftp") != 0)
        GTEST_SKIP() << "needs curl with TFTP";
    CDaemon daemon({KESTREL_FILES_PLUGIN, KESTREL_SQLITE_PLUGIN});
    // The database's spec files lie in the daemon's database folder, as the build put them beside kestreld.
    EXPECT_NE(hlx::test::readFile(daemon.folder().file("sql_statements.spec")).find("spec_name=sql_statements\n"),
              std::string::npos);
    EXPECT_NE(hlx::test::readFile(daemon.folder().file("sql_table_groups.spec")).find("group=all_tables\n"),
              std::string::npos);
    const std::string root = daemon.folder().mkdir("root");
    daemon.folder().write("root/sample.txt", "served beside the database plug-in\n");
    const uint16_t port = kestreld::test::freeUdpPort();
    daemon.writeConfig("system.plugins=kestrel_files,kestrel_sqlite\ntftp.virtual_root=" + root +
                           "\ntftp.access.allow=[true]\n",
                       port);
    daemon.start({"--nodaemon"});
    ASSERT_TRUE(daemon.waitForLog("has started", 20s)) << daemon.log() << daemon.err();
    const std::string log = daemon.log();
    const size_t loaded = log.find("Loaded 2 plugins: ");
    ASSERT_NE(loaded, std::string::npos) << log;
    const std::string line = log.substr(loaded, log.find('\n', loaded) - loaded);
    EXPECT_NE(line.find("SQLite DB"), std::string::npos) << line;
    EXPECT_NE(line.find("Local FS Handler"), std::string::npos) << line;

    const std::string fetched = daemon.folder().file("fetched.txt");
    const auto result = kestreld::test::runCommand("curl -s -m 10 -o " + fetched + " tftp://127.0.0.1:" +
                                                   std::to_string(port) + "/sample.txt");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(hlx::test::readFile(fetched), "served beside the database plug-in\n");

    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.waitExit(20s), 0) << daemon.err() << daemon.log();
}
