#include "engine_harness.h"
#include "test_support/hlx_test.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace hlx::test;

namespace {

// One transfer with a real client. blksize 0 asks for no block size.
struct CClientRun {
    client_t client;
    bool download;
    uint32_t blksize;
    std::string remote;
    // Lossy runs: the client's own retransmission time is short.
    bool lossy = false;
};

CProgramResult run(const CClientRun& r, uint16_t port, const std::string& local) {
    const std::string host = "127.0.0.1";
    const std::string portText = std::to_string(port);
    // A 40 MiB transfer takes some 40 s through a ThreadSanitizer engine on two idle cores, and three
    // times that when other work shares them: the clients' limits are stretched as the build is slowed.
    const std::string limit = std::to_string(120 * kSlowdown);
    std::vector<std::string> argv;
    std::string input;
    switch (r.client) {
    case client_t::curl:
        argv = {"curl", "-s", "-S", "--max-time", limit};
        if (r.blksize != 0) {
            argv.push_back("--tftp-blksize");
            argv.push_back(std::to_string(r.blksize));
        }
        if (r.download) {
            argv.push_back("-o");
            argv.push_back(local);
        } else {
            argv.push_back("-T");
            argv.push_back(local);
        }
        argv.push_back("tftp://" + host + ":" + portText + "/" + r.remote);
        break;
    case client_t::hpa:
        argv = {"tftp", host, portText};
        input = "binary\nrexmt 1\ntimeout " + limit + "\n" + std::string(r.download ? "get " : "put ") +
                (r.download ? r.remote + " " + local : local + " " + r.remote) + "\nquit\n";
        break;
    case client_t::atftp:
        argv = {"atftp", r.download ? "--get" : "--put", "-r", r.remote, "-l", local, "--tftp-timeout", "1"};
        if (r.blksize != 0) {
            argv.push_back("--option");
            argv.push_back("blksize " + std::to_string(r.blksize));
        }
        argv.push_back(host);
        argv.push_back(portText);
        break;
    }
    return runProgram(argv, 150 * kSlowdown, input);
}

// The engine's log, for a failure message.
std::string engineLines(CEngineHarness& harness) {
    std::string text;
    for (const auto& line : harness.log().lines())
        text += line.text + "\n";
    return text;
}

// Runs the transfer and checks that both ends hold the same bytes.
void transfer(CEngineHarness& harness, const CTempDir& folder, const CClientRun& r, size_t size, uint16_t port = 0) {
    const std::string content = testBytes(size, static_cast<uint32_t>(size) + r.blksize);
    const std::string local = folder.file(r.remote);
    std::remove(local.c_str());
    if (r.download)
        harness.setFile(r.remote, content);
    else
        folder.write(r.remote, content);
    const CProgramResult result = run(r, port != 0 ? port : harness.requestPort(), local);
    const std::string what = std::string(programOf(r.client)) + (r.download ? " get " : " put ") + r.remote;
    EXPECT_FALSE(result.timedOut) << what;
    // An upload lingers one time-out after its last block, for a lost final acknowledgement; the file is
    // whole as soon as that block was written.
    ASSERT_TRUE(harness.waitForLog(std::string("successfully ") + (r.download ? "downloaded" : "uploaded") +
                                       " file '/srv/" + r.remote + "'",
                                   20000))
        << what << "\n"
        << result.output << "\nengine:\n"
        << engineLines(harness);
    const std::string arrived = r.download ? readFile(local) : harness.file(r.remote);
    EXPECT_EQ(arrived.size(), content.size()) << what << "\n" << result.output;
    EXPECT_TRUE(arrived == content) << what << "\n" << result.output;
}

class CTFTPServerClients : public ::testing::TestWithParam<client_t> {
protected:
    void SetUp() override {
        if (!haveProgram(programOf(GetParam())))
            GTEST_SKIP() << programOf(GetParam()) << " is not installed (scripts/deps installs it)";
    }
};

} // namespace

TEST_P(CTFTPServerClients, TransfersAreByteIdenticalAtEveryBlockSize) {
    const client_t client = GetParam();
    CEngineHarness harness({{"tftp.max_blocksize", "65464"}});
    ASSERT_EQ(harness.start(), 0);
    CTempDir folder;
    // tftp-hpa knows no options: it transfers with 512-byte blocks only.
    const std::vector<uint32_t> sizes =
        client == client_t::hpa ? std::vector<uint32_t>{0} : std::vector<uint32_t>{0, 512, 1428, 8192, 65464};
    int number = 0;
    for (const uint32_t blksize : sizes) {
        const uint32_t block = blksize == 0 ? 512 : blksize;
        std::vector<size_t> lengths = {1, block, 3u * block};
        if (client != client_t::curl)
            lengths.insert(lengths.begin(), 0);
        for (const size_t length : lengths)
            for (const bool download : {true, false}) {
                const CClientRun r{client, download, blksize, "f" + std::to_string(++number) + ".bin"};
                transfer(harness, folder, r, length);
                if (::testing::Test::HasFatalFailure())
                    return;
            }
    }
    EXPECT_EQ(harness.openFiles(), 0u);
}

TEST_P(CTFTPServerClients, FortyMebibytesRollTheBlockNumberOver) {
    const client_t client = GetParam();
    CEngineHarness harness;
    ASSERT_EQ(harness.start(), 0);
    CTempDir folder;
    const size_t size = 40u * 1024u * 1024u;
    transfer(harness, folder, CClientRun{client, true, 0, "big.bin"}, size);
    if (client != client_t::curl)
        transfer(harness, folder, CClientRun{client, false, 0, "up.bin"}, size);
}

namespace {

// One transfer through the lossy relay, with the server's timer at 200 ms.
void lossy(client_t client, double loss, double dup, size_t size, bool download, int seed) {
    // tftp-hpa has 512-byte blocks only; the others use larger blocks to keep the runs short.
    const uint32_t blksize = client == client_t::hpa ? 0 : size > 200 * 1024 ? 8192 : 1428;
    // A client's requested time-out above 200 ms is not taken (nor acknowledged): the server's timer
    // stays at 200 ms. tftp-hpa re-sends a lost block only after a quiet second of its own: 6 s of
    // patience leave it four tries.
    CEngineHarness harness({{"tftp.timeout", "200ms"},
                            {"tftp.min_timeout", "100ms"},
                            {"tftp.max_timeout", "200ms"},
                            {"tftp.max_retransmits", "30"},
                            {"tftp.max_blocksize", "65464"}});
    ASSERT_EQ(harness.start(), 0);
    const uint16_t relayPort = freePort();
    CBackgroundProgram relay({hlx::test::python3(), testSource("lossy_relay.py"), "--port", std::to_string(relayPort),
                              "--server-port", std::to_string(harness.requestPort()), "--loss", std::to_string(loss),
                              "--dup", std::to_string(dup), "--reorder", std::to_string(dup), "--seed",
                              std::to_string(seed), "--idle", "60"});
    ASSERT_EQ(relay.readLine(30000 * hlx::test::kSlowdown), "ready");
    CTempDir folder;
    transfer(harness, folder, CClientRun{client, download, blksize, "lossy.bin", true}, size, relayPort);
    const std::string counts = relay.stop();
    if (download) {
        // Every block went out once, and once more for each time-out that re-transmitted or repeated
        // request: never for a duplicate acknowledgement.
        const uint32_t block = blksize == 0 ? 512 : blksize;
        const uint64_t blocks = size / block + 1;
        const uint64_t again = harness.log().count("Timeout waiting for ack from client on 127.0.0.1:") -
                               harness.log().count("; waiting for it to re-send.") +
                               harness.log().count("repeated its request; sending the first packet again.");
        EXPECT_EQ(harness.engine().dataPacketsSent(), blocks + again) << counts;
    }
}

} // namespace

TEST_P(CTFTPServerClients, FivePercentLossAndDuplicationDownload) {
    lossy(GetParam(), 0.05, 0.05, 100 * 1024, true, 1);
}

TEST_P(CTFTPServerClients, FivePercentLossAndDuplicationUpload) {
    lossy(GetParam(), 0.05, 0.05, 100 * 1024, false, 2);
}

TEST_P(CTFTPServerClients, OnePercentLossDownload) {
    lossy(GetParam(), 0.01, 0.0, 1024 * 1024, true, 3);
}

TEST_P(CTFTPServerClients, OnePercentLossUpload) {
    lossy(GetParam(), 0.01, 0.0, 1024 * 1024, false, 4);
}

INSTANTIATE_TEST_SUITE_P(, CTFTPServerClients, ::testing::Values(client_t::curl, client_t::hpa, client_t::atftp),
                         [](const ::testing::TestParamInfo<client_t>& info) {
                             return std::string(info.param == client_t::curl  ? "curl"
                                                : info.param == client_t::hpa ? "tftp_hpa"
                                                                              : "atftp");
                         });
