// A request's bytes through a running daemon with its database: a request holding a zero byte is
// refused whole and stores nothing, whatever comes after it is framed as sent, and kestrelctl never
// sends such a request; a command file with CRLF line ends stores its values without the CR.
#include "admin_daemon.h"

#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using hlx::test::CRawConsoleClient;
using kestrel_admin::test::acked;
using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::everyRecord;
using kestrel_admin::test::valueOf;
using ploverctl::test::CRun;
using namespace std::string_literals;

namespace {

const char* const kZeroNak = "code=nak\nmessage=A request may not hold a NUL byte.\n\n";
const char* const kZeroRefusal = "A request may not hold a NUL byte.\n";

struct CZeroCase {
    const char* name;
    std::string request;
};

// Each zero stands before a non-zero byte of its 8-byte block, so that an enciphered stream tells it
// from padding too.
const CZeroCase kZeroCases[] = {
    {"inside a value, lines after it", "ia\nname=n2\0t\ndescription=x\n\n"s},
    {"in the last value, before the request's end", "ia\nname=n3\0\n\n"s},
    {"at the start of a line", "ia\n\0name=n4\n\n"s},
};

std::string modeName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Enciphered" : "Clear";
}

class ConsoleZeroBytes : public ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(ConsoleZeroBytes, ARequestHoldingOneIsRefusedWholeAndTheNextIsServed) {
    const bool secure = GetParam();
    CAdminDaemon admin(secure ? "rconsole.listen_on=127.0.0.1\n" : "rconsole.encryption=false\n");
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient client;
    ASSERT_TRUE(admin.session(client, secure)) << admin.daemon.log();
    const int accounts = std::stoi("0" + valueOf(client.request("ca\n\n"), "count"));
    int stored = 0;
    for (const CZeroCase& c : kZeroCases) {
        SCOPED_TRACE(c.name);
        const std::string before = everyRecord(admin.databaseFile());
        EXPECT_EQ(client.request(c.request), kZeroNak);
        EXPECT_EQ(client.readSome(200), "");
        EXPECT_EQ(everyRecord(admin.databaseFile()), before);
        // Framed on its own: stored with exactly its name.
        const std::string name = "next-" + std::to_string(++stored);
        const std::string reply = client.request("ia\nname=" + name + "\n\n");
        EXPECT_TRUE(acked(reply)) << reply;
        EXPECT_NE(everyRecord(admin.databaseFile()).find("|" + name + "|"), std::string::npos);
    }
    EXPECT_EQ(client.request("ca\n\n"), "count=" + std::to_string(accounts + stored) + "\ncode=ack\n\n");
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

INSTANTIATE_TEST_SUITE_P(Modes, ConsoleZeroBytes, ::testing::Bool(), modeName);

// kestrelctl ends with 1 at a request holding a NUL byte and sends nothing of it, from an -e escape, a
// file or standard input; lines of a file or of standard input lose the CR before their line end.
TEST(ConsoleClientRequests, NoNulByteIsSentAndCarriageReturnsBeforeLineEndsGo) {
    CAdminDaemon admin;
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    ASSERT_TRUE(acked(admin.ctl({"-p=", "-e", "ia\\nname=first"}).out));
    const std::string before = everyRecord(admin.databaseFile());
    const std::string file = admin.daemon.folder().write("nul.txt", "ia\nname=file-nul\0tail\n"s);
    struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
    } cases[] = {
        {"an -e escape", {"-p=", "-e", "ia\\nname=esc-nul\\x00tail"}, ""},
        {"a file", {"-p=", "--file", file}, ""},
        {"standard input", {"-p="}, "ia\nname=stdin-nul\0tail\n"s},
    };
    for (const auto& c : cases) {
        const CRun run = admin.ctl(c.arguments, c.input);
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.out;
        EXPECT_EQ(run.err, kZeroRefusal) << c.name;
        EXPECT_EQ(run.out.find("code="), std::string::npos) << c.name << "\n" << run.out;
    }
    EXPECT_EQ(everyRecord(admin.databaseFile()), before);

    const std::string crlf =
        admin.daemon.folder().write("crlf.txt", "ia\r\nname=crlf-one\r\n\r\nia\r\nname=crlf-two\r\n");
    const CRun run = admin.ctl({"-p=", "--file", crlf});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string records = everyRecord(admin.databaseFile());
    EXPECT_NE(records.find("|crlf-one|"), std::string::npos) << records;
    EXPECT_NE(records.find("|crlf-two|"), std::string::npos) << records;
    EXPECT_EQ(records.find('\r'), std::string::npos) << records;
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}
