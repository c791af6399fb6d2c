#include "kestreld_process.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using kestreld::test::clientCommand;
using kestreld::test::CServedRoot;
using kestreld::test::CTFTPClient;
using kestreld::test::haveProgram;
using kestreld::test::runCommand;
using kestreld::test::startServing;
using kestreld::test::stopServing;
using kestreld::test::testBytes;
using kestreld::test::waitForContent;
using namespace std::chrono_literals;
using namespace std::string_literals;
using hlx::test::client_t;
using hlx::test::programOf;
using hlx::test::readFile;

namespace {

// One transfer between the served root and the client's folder; both ends must hold the same bytes.
void transfer(CServedRoot& served, client_t client, bool download, uint32_t blksize, size_t size, int number,
              int maxTimeSeconds = 25) {
    const std::string remote = "f" + std::to_string(number) + ".bin";
    const std::string content = testBytes(size, static_cast<uint32_t>(number));
    const std::string local = served.daemon.folder().file("local_" + remote);
    if (download)
        served.daemon.folder().write("root/" + remote, content);
    else
        served.daemon.folder().write("local_" + remote, content);
    const auto result = runCommand(
        clientCommand({client, download, blksize, "octet", false, true, maxTimeSeconds}, served.port, remote, local),
        maxTimeSeconds + 30 * hlx::test::kSlowdown);
    const std::string what = std::string(programOf(client)) + (download ? " get " : " put ") + std::to_string(size) +
                             " bytes at blksize " + std::to_string(blksize) + ": " + result.output;
    EXPECT_EQ(result.status, 0) << what;
    if (download) {
        const std::string arrived = readFile(local);
        EXPECT_EQ(arrived.size(), content.size()) << what;
        EXPECT_TRUE(arrived == content) << what;
    } else {
        EXPECT_TRUE(waitForContent(served.root + "/" + remote, content, 10s))
            << what << " (" << readFile(served.root + "/" + remote).size() << " bytes arrived)";
    }
}

class CKestreldClients : public ::testing::TestWithParam<client_t> {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(KESTREL_FILES_PLUGIN))
            GTEST_SKIP() << "the local file plug-in is not built";
        if (!haveProgram(programOf(GetParam())))
            GTEST_SKIP() << programOf(GetParam()) << " is not installed (scripts/deps installs it)";
    }
};

} // namespace

TEST_P(CKestreldClients, TransfersAreByteIdenticalAtEveryBlockSize) {
    const client_t client = GetParam();
    CServedRoot served("tftp.max_blocksize=65464\n");
    ASSERT_NO_FATAL_FAILURE(startServing(served));
    // tftp-hpa's client asks for no options: its blocks are 512 bytes.
    const std::vector<uint32_t> blockSizes =
        client == client_t::hpa ? std::vector<uint32_t>{0} : std::vector<uint32_t>{512, 1428, 8192, 65464};
    int number = 0;
    for (const uint32_t blksize : blockSizes) {
        const size_t block = blksize == 0 ? 512 : blksize;
        // curl refuses a transfer size of 0 that the server acknowledged.
        std::vector<size_t> sizes{1, block, 3 * block, 300 * 1024 + 77};
        if (client != client_t::curl && blksize == blockSizes.front())
            sizes.insert(sizes.begin(), 0);
        for (const size_t size : sizes)
            for (const bool download : {true, false})
                transfer(served, client, download, blksize, size, ++number);
    }
    stopServing(served);
}

INSTANTIATE_TEST_SUITE_P(, CKestreldClients, ::testing::Values(client_t::curl, client_t::hpa, client_t::atftp),
                         [](const ::testing::TestParamInfo<client_t>& info) {
                             return std::string(info.param == client_t::curl  ? "curl"
                                                : info.param == client_t::hpa ? "tftp_hpa"
                                                                              : "atftp");
                         });

TEST(KestreldClients, FortyMebibytesAtFiveHundredTwelveRollTheBlockNumberOver) {
    if (!std::filesystem::exists(KESTREL_FILES_PLUGIN) || !haveProgram("curl"))
        GTEST_SKIP() << "needs the local file plug-in and curl";
    CServedRoot served;
    ASSERT_NO_FATAL_FAILURE(startServing(served));
    // 81921 blocks: the block number wraps past 65535 once. As many round trips take a sanitizer build
    // on two busy cores well over curl's usual limit.
    transfer(served, client_t::curl, true, 512, 40u * 1024u * 1024u, 1, 60 * hlx::test::kSlowdown);
    stopServing(served);
}

// A download sends every LF as CR LF and every CR as CR NUL, so that a client that stores netascii with LF
// line ends writes the file byte for byte, whatever line ends it holds; what such a client sends back is
// stored as the file was.
TEST(KestreldClients, NetasciiDownloadsAndUploadsKeepTheFileByteForByte) {
    if (!std::filesystem::exists(KESTREL_FILES_PLUGIN) || !haveProgram("tftp") || !haveProgram("atftp"))
        GTEST_SKIP() << "needs the local file plug-in, tftp-hpa and atftp";
    CServedRoot served;
    ASSERT_NO_FATAL_FAILURE(startServing(served));
    const auto& folder = served.daemon.folder();
    struct CCase {
        std::string name;
        std::string stored;
        std::string onTheWire;
    };
    // Long enough that lines and CR NUL pairs cross block edges.
    std::string lines;
    std::string wireLines;
    std::string dosLines;
    std::string wireDosLines;
    for (int i = 0; i < 200; ++i) {
        lines += "line " + std::to_string(i) + "\n";
        wireLines += "line " + std::to_string(i) + "\r\n";
        dosLines += "line " + std::to_string(i) + "\r\n";
        wireDosLines += "line " + std::to_string(i) + "\r\0\r\n"s;
    }
    // The 512-byte blocks of the clients: a CR as the first block's last byte, its NUL or LF in the next.
    const std::string x511(511, 'x');
    const std::vector<CCase> cases{
        {"lines.txt", lines, wireLines},
        {"dos_lines.txt", dosLines, wireDosLines},
        {"lone_cr.txt", "one\rtwo\n", "one\r\0two\r\n"s},
        {"empty_lines.txt", "\n\n\n", "\r\n\r\n\r\n"},
        {"cr_at_block_end.txt", x511 + "\rafter\n", x511 + "\r\0after\r\n"s},
        {"cr_lf_at_block_end.txt", x511 + "\r\nafter", x511 + "\r\0\r\nafter"s},
        {"lf_at_block_end.txt", x511 + "\nafter", x511 + "\r\nafter"},
        {"cr_at_file_end.txt", "last\r", "last\r\0"s},
        // A stream of exactly one block, ended by an empty one.
        {"cr_fills_the_block.txt", std::string(510, 'x') + "\r", std::string(510, 'x') + "\r\0"s},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("root/" + c.name, c.stored);
        std::string wire;
        std::string error;
        CTFTPClient raw(served.port);
        raw.setMode("netascii");
        EXPECT_TRUE(raw.get(c.name, wire, error)) << error;
        EXPECT_EQ(wire, c.onTheWire);

        for (const client_t client : {client_t::hpa, client_t::atftp}) {
            SCOPED_TRACE(programOf(client));
            const std::string tag = std::string(programOf(client)) + "_";
            const std::string local = folder.file(tag + c.name);
            auto result = runCommand(clientCommand({client, true, 0, "netascii"}, served.port, c.name, local));
            EXPECT_EQ(readFile(local), c.stored) << result.output;

            // The client sends its file back with CR LF and CR NUL; it must land as it was.
            const std::string back = "back_" + tag + c.name;
            result = runCommand(clientCommand({client, false, 0, "netascii"}, served.port, back, local));
            EXPECT_TRUE(waitForContent(served.root + "/" + back, c.stored, 10s))
                << result.output << " stored: " << readFile(served.root + "/" + back);
        }

        // Text from the wire as it is.
        const std::string rawName = "raw_" + c.name;
        CTFTPClient rawUp(served.port);
        rawUp.setMode("netascii");
        EXPECT_TRUE(rawUp.put(rawName, c.onTheWire, error)) << error;
        EXPECT_TRUE(waitForContent(served.root + "/" + rawName, c.stored, 10s))
            << "stored: " << readFile(served.root + "/" + rawName);
    }
    stopServing(served);
}

namespace {

// A daemon that keeps existing files, with old.txt in its root.
struct CKeptFile : CServedRoot {
    CKeptFile() : CServedRoot("", false) { daemon.folder().write("root/old.txt", "the old content\n"); }
    std::string upload() const { return daemon.folder().write("new.txt", "new content that must not land\n"); }
};

} // namespace

TEST(KestreldClients, AnOverwriteUploadIsRefusedWhenOverwritingIsNotAllowed) {
    if (!std::filesystem::exists(KESTREL_FILES_PLUGIN))
        GTEST_SKIP() << "the local file plug-in is not built";
    CKeptFile served;
    ASSERT_NO_FATAL_FAILURE(startServing(served));
    const std::string local = served.upload();
    if (haveProgram("tftp")) {
        const auto result = runCommand(clientCommand({client_t::hpa, false}, served.port, "old.txt", local));
        EXPECT_NE(result.output.find("Error code 6"), std::string::npos) << result.output;
    }
    if (haveProgram("atftp")) {
        const auto result = runCommand(clientCommand({client_t::atftp, false}, served.port, "old.txt", local));
        EXPECT_NE(result.output.find("error received from server"), std::string::npos) << result.output;
    }
    std::string error;
    EXPECT_FALSE(CTFTPClient(served.port).put("old.txt", "raw", error));
    EXPECT_EQ(readFile(served.root + "/old.txt"), "the old content\n");
    // A new name is still taken.
    EXPECT_TRUE(CTFTPClient(served.port).put("fresh.txt", "fresh", error)) << error;
    EXPECT_TRUE(waitForContent(served.root + "/fresh.txt", "fresh", 10s));
    stopServing(served);
}

// The client is told why its file failed in the text the manager gave the failure, with the name it asked
// for in place of the server's paths, which only the log shows.
TEST(KestreldClients, AFileErrorNamesTheRequestedFileAndNotTheServersPath) {
    if (!std::filesystem::exists(KESTREL_FILES_PLUGIN))
        GTEST_SKIP() << "the local file plug-in is not built";
    CServedRoot served("tftp.upload.create_paths=true\n", false);
    served.daemon.folder().write("root/old.txt", "the old content\n");
    served.daemon.folder().write("root/a", "a file, not a folder");
    ASSERT_NO_FATAL_FAILURE(startServing(served));
    struct CCase {
        bool download;
        std::string name;
        std::string answer;
        std::string logged;
    };
    const std::vector<CCase> cases = {
        {true, "missing.txt", "Cannot open file 'missing.txt'. (No such file or directory)",
         "Cannot open file '" + served.root + "/missing.txt'."},
        {false, "old.txt", "Cannot open file 'old.txt'. (File exists)",
         "Cannot open file '" + served.root + "/old.txt'."},
        {false, "a/b/f.bin",
         "Cannot create directory 'a/b/f.bin'. (Part of this path specification already exists and refers to a file.)",
         "Cannot create directory '" + served.root + "/a'."},
    };
    for (const CCase& c : cases) {
        std::string content;
        std::string error;
        CTFTPClient client(served.port);
        EXPECT_FALSE(c.download ? client.get(c.name, content, error) : client.put(c.name, "raw", error)) << c.name;
        EXPECT_EQ(error, c.answer);
        EXPECT_TRUE(served.daemon.waitForLog(c.logged, 10s)) << c.logged << "\n" << served.daemon.log();
    }
    EXPECT_EQ(readFile(served.root + "/old.txt"), "the old content\n");
    stopServing(served);
}
