#include "kestreld_process.h"
#include "kestreld_relay.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

using hlx::test::client_t;
using hlx::test::programOf;
using hlx::test::readFile;
using kestreld::test::clientCommand;
using kestreld::test::CNetNamespace;
using kestreld::test::CServedRoot;
using kestreld::test::CUdpRelay;
using kestreld::test::haveProgram;
using kestreld::test::runCommand;
using kestreld::test::startServing;
using kestreld::test::stopServing;
using kestreld::test::testBytes;
using kestreld::test::waitForContent;
using namespace kestreld::test::opcodes;
using namespace std::chrono_literals;

namespace {

// No client run takes longer than this: 65 537 blocks of 8 bytes, one round trip each, take atftp about
// 8 s in a release build on an idle machine and three times that on a loaded one.
constexpr int kRunLimitSeconds = 60 * hlx::test::kSlowdown;

std::string clientName(client_t client) {
    return client == client_t::curl ? "curl" : client == client_t::hpa ? "tftp_hpa" : "atftp";
}

std::string tail(const std::string& text, size_t length) {
    return text.size() <= length ? text : text.substr(text.size() - length);
}

uint64_t blockCount(size_t size, uint32_t blksize) {
    return size / (blksize == 0 ? 512 : blksize) + 1;
}

// One transfer by a real client; both ends must then hold the same bytes. The client talks to port,
// through the shell command wrapper when one is given.
void transfer(CServedRoot& served, const kestreld::test::CClientRun& run, size_t size, const std::string& remote,
              uint16_t port, const std::function<std::string(const std::string&)>& wrap = {}) {
    const std::string content = testBytes(size, static_cast<uint32_t>(std::hash<std::string>()(remote)));
    const std::string local = served.daemon.folder().file("local_" + remote);
    if (run.download)
        served.daemon.folder().write("root/" + remote, content);
    else
        served.daemon.folder().write("local_" + remote, content);
    const std::string command = clientCommand(run, port, remote, local);
    const auto result = runCommand(wrap ? wrap(command) : command, kRunLimitSeconds);
    const std::string what = std::string(programOf(run.client)) + (run.download ? " get " : " put ") + remote + " (" +
                             std::to_string(size) + " bytes): " + result.output;
    EXPECT_EQ(result.status, 0) << what;
    if (run.download) {
        const std::string arrived = readFile(local);
        EXPECT_EQ(arrived.size(), content.size()) << what;
        EXPECT_TRUE(arrived == content) << what;
    } else {
        EXPECT_TRUE(waitForContent(served.root + "/" + remote, content, 10s))
            << what << " (" << readFile(served.root + "/" + remote).size() << " bytes arrived)";
    }
}

enum class fault_t { loss, duplication };

void PrintTo(fault_t fault, std::ostream* os) {
    *os << (fault == fault_t::loss ? "loss" : "duplication");
}

// The daemon and the client in a private network namespace whose UDP datagrams are lost (on the way in) or
// duplicated (on the way out) at random. The daemon's DATA datagrams are counted before any is duplicated.
// The clients ask for no options: curl and atftp take a repeated OACK, which a lost first answer or the
// network can bring, for an acknowledgement (curl then sends its second block as the first, atftp ends a
// download). The relayed cases below lose the OACK and its acknowledgement with clients that recover.
class CKestreldNetworkFaults : public ::testing::TestWithParam<std::tuple<client_t, fault_t>> {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(KESTREL_FILES_PLUGIN))
            GTEST_SKIP() << "the local file plug-in is not built";
        if (!haveProgram(programOf(std::get<0>(GetParam()))))
            GTEST_SKIP() << programOf(std::get<0>(GetParam())) << " is not installed (scripts/deps installs it)";
        const std::string reason = CNetNamespace::unusableReason();
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }
};

TEST_P(CKestreldNetworkFaults, TransfersAreByteIdentical) {
    const auto [client, fault] = GetParam();
    const bool loss = fault == fault_t::loss;
    // Loss is slow to recover from, the more so on atftp's longer timer (below); duplicates are cheap and a
    // long run shows any amplification.
    const size_t size = !loss ? 1024 * 1024 + 77 : client == client_t::atftp ? 8 * 1024 + 77 : 16 * 1024 + 77;
    const uint64_t blocks = blockCount(size, 512);
    char lastAck[16];
    std::snprintf(lastAck, sizeof lastAck, "0x0004%04x", static_cast<unsigned>(blocks));
    CNetNamespace network;
    // Requests are not lost: a lost request is the client's to repeat, and curl sends only two in its
    // connect time-out of 3 s, so two lost in a row (one transfer in 400) failed the run. The last
    // acknowledgement of an upload is not lost either: the daemon keeps a finished upload one time-out,
    // and these clients re-send later (curl after five seconds). The relayed cases lose both with clients
    // that re-send in time. A duplicate passes the output hook again, marked: it is neither counted nor
    // duplicated once more.
    network.loadRules(
        std::string("table ip kestrel_faults {\n"
                    "  counter data_sent {}\n"
                    "  chain input {\n"
                    "    type filter hook input priority 0; policy accept;\n") +
        (loss ? std::string("    meta l4proto udp @th,64,16 3-6 @th,64,32 != ") + lastAck +
                    " numgen random mod 100 < 5 drop\n"
              : "") +
        "  }\n"
        "  chain output {\n"
        "    type filter hook output priority 0; policy accept;\n"
        "    meta mark 0x4b accept\n"
        "    meta l4proto udp @th,64,16 3 counter name data_sent\n" +
        (loss ? ""
              : "    meta l4proto udp numgen random mod 100 < 10 meta mark set 0x4b dup to 127.0.0.1 "
                "device \"lo\"\n") +
        "  }\n"
        "}");
    // Lost datagrams are recovered on the daemon's short timer. atftp acknowledges one repeated block only
    // and tftp-hpa re-sends only after a quiet second of its own; curl re-sends on its timer after five:
    // 30 time-outs leave each several tries. Without loss no timer may fire.
    const std::string timeout = !loss ? "2s" : "200ms";
    CServedRoot served("tftp.max_retransmits=30\ntftp.timeout=" + timeout + "\n");
    served.daemon.setLauncher(network.launcher());
    ASSERT_NO_FATAL_FAILURE(startServing(served));
    const auto inside = [&network](const std::string& command) { return network.inside(command); };
    int number = 0;
    for (const bool download : {true, false}) {
        const uint64_t before = network.counterPackets("ip", "kestrel_faults", "data_sent");
        const std::string remote = "f" + std::to_string(++number) + ".bin";
        transfer(served, {client, download, 0, "octet", true, false}, size, remote, served.port, inside);
        const uint64_t sent = network.counterPackets("ip", "kestrel_faults", "data_sent") - before;
        // Neither a repeated acknowledgement nor a repeated request is answered at once: a duplicate costs
        // no DATA datagram.
        if (download && !loss) {
            EXPECT_LE(static_cast<double>(sent), 1.05 * static_cast<double>(blocks))
                << sent << " DATA datagrams for " << blocks << " blocks";
        }
    }
    if (HasFailure())
        ADD_FAILURE() << "the daemon's log ends: " << tail(served.daemon.log(), 6000);
    stopServing(served);
}

INSTANTIATE_TEST_SUITE_P(, CKestreldNetworkFaults,
                         ::testing::Combine(::testing::Values(client_t::curl, client_t::hpa, client_t::atftp),
                                            ::testing::Values(fault_t::loss, fault_t::duplication)),
                         [](const ::testing::TestParamInfo<std::tuple<client_t, fault_t>>& info) {
                             return clientName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == fault_t::loss ? "_loss5" : "_duplication10");
                         });

using direction_t = CUdpRelay::direction_t;
using CRule = CUdpRelay::CRule;
constexpr direction_t kToServer = direction_t::toServer;
constexpr direction_t kToClient = direction_t::toClient;

// One transfer through the relay, which drops or reorders the datagrams its rules name.
struct CRelayCase {
    std::string name;
    client_t client;
    bool download;
    uint32_t blksize;
    size_t size;
    std::vector<CRule> rules;
    // The daemon's retransmit time where the client asks for none (curl asks for one second).
    std::string timeout = "500ms";
    int randomDropPercent = 0;
};

void PrintTo(const CRelayCase& c, std::ostream* os) {
    *os << c.name;
}

// The block number of the last block of a transfer.
uint16_t lastBlock(size_t size, uint32_t blksize) {
    return static_cast<uint16_t>(blockCount(size, blksize));
}

// 65 536 blocks of 8 bytes and a short one: the block number wraps to 0 and goes on to 1.
constexpr size_t kRolloverSize = 65536 * 8 + 5;

// Which client runs a case: in a download the daemon re-sends a lost DATA or OACK on its own timer and the
// client acknowledges what it hears again; atftp ends a download on a repeated OACK, so the OACK cases use
// curl. A lost upload block is recovered when the client re-sends it: curl and tftp-hpa do so on the
// daemon's repeated acknowledgement, atftp on its own one-second timer.
std::vector<CRelayCase> relayCases() {
    const size_t size = 40 * 1024 + 33;
    const uint32_t bs = 1024;
    std::vector<CRelayCase> cases{
        {"DownloadLosesTheOack", client_t::curl, true, bs, size, {{kToClient, kOack}}},
        {"DownloadLosesAckZero", client_t::curl, true, bs, size, {{kToServer, kAck, 0}}},
        {"DownloadLosesTheFirstData", client_t::curl, true, bs, size, {{kToClient, kData, 1}}},
        {"DownloadLosesAMiddleData", client_t::atftp, true, bs, size, {{kToClient, kData, 20}}},
        {"DownloadLosesTheLastData", client_t::curl, true, bs, size, {{kToClient, kData, lastBlock(size, bs)}}},
        {"DownloadLosesAMiddleAck", client_t::hpa, true, 0, size, {{kToServer, kAck, 30}}},
        {"DownloadWithoutOptionsLosesTheFirstData", client_t::hpa, true, 0, size, {{kToClient, kData, 1}}},
        {"UploadLosesTheOack", client_t::curl, false, bs, size, {{kToClient, kOack}}},
        // Without options the daemon answers the request with ACK 0.
        {"UploadLosesAckZero", client_t::hpa, false, 0, size, {{kToClient, kAck, 0}}},
        // The daemon re-sends its OACK for a lost first block; curl takes the repeated OACK for the
        // acknowledgement of block 0 and sends its second block as block 1, so another client is used.
        {"UploadLosesTheFirstData", client_t::atftp, false, bs, size, {{kToServer, kData, 1}}},
        {"UploadLosesAMiddleData", client_t::atftp, false, bs, size, {{kToServer, kData, 20}}},
        {"UploadLosesTheLastData", client_t::curl, false, bs, size, {{kToServer, kData, lastBlock(size, bs)}}},
        // The daemon keeps the finished upload one time-out for a lost last ACK; tftp-hpa re-sends its last
        // block after one second, within the daemon's two.
        {"UploadLosesTheLastAck", client_t::hpa, false, 0, size, {{kToClient, kAck, lastBlock(size, 512)}}, "2s"},
        // atftp is the quickest client with blocks of 8 bytes. Over 65 537 round trips a loaded machine
        // once stalls the client for half a second, so the daemon waits two seconds before it sends a block
        // again: a repeat then comes from a lost datagram, which is what the test counts.
        {"DownloadLosesTheBlocksAroundTheRollover",
         client_t::atftp,
         true,
         8,
         kRolloverSize,
         // The first ACK 0 acknowledges the OACK.
         {{kToClient, kData, 65535},
          {kToClient, kData, 0},
          {kToServer, kAck, 65535},
          {kToServer, kAck, 0, 2},
          {kToClient, kData, 1, 2}},
         "2s"},
        // curl re-sends a block lost after a repeated acknowledgement only on its five-second timer; atftp
        // re-sends after one second.
        {"UploadLosesTheBlocksAroundTheRollover",
         client_t::atftp,
         false,
         8,
         kRolloverSize,
         // The upload's options are acknowledged with an OACK: the first ACK 0 is the wrapped one.
         {{kToServer, kData, 65535},
          {kToServer, kData, 0},
          {kToClient, kAck, 65535},
          {kToClient, kAck, 0, 1},
          {kToServer, kData, 1, 2}}},
        // A late copy of a block arrives after the daemon re-sent it, and a late acknowledgement after the
        // client repeated it.
        {"DownloadSwapsTwoDatagrams", client_t::curl, true, bs, size, {{kToClient, kData, 5, 1, 1}}},
        {"DownloadSwapsTwoAcks", client_t::curl, true, bs, size, {{kToServer, kAck, 5, 1, 1}}},
        {"UploadSwapsTwoDatagrams", client_t::curl, false, bs, size, {{kToServer, kData, 5, 1, 1}}},
        {"DownloadLosesSeededFivePercent", client_t::curl, true, bs, size, {}, "500ms", 5},
    };
    return cases;
}

class CKestreldRelayedFaults : public ::testing::TestWithParam<CRelayCase> {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(KESTREL_FILES_PLUGIN))
            GTEST_SKIP() << "the local file plug-in is not built";
        if (!haveProgram(programOf(GetParam().client)))
            GTEST_SKIP() << programOf(GetParam().client) << " is not installed (scripts/deps installs it)";
    }
};

} // namespace

TEST_P(CKestreldRelayedFaults, TheTransferCompletesByteIdentical) {
    const CRelayCase& c = GetParam();
    CServedRoot served("tftp.timeout=" + c.timeout + "\ntftp.max_retransmits=10\n");
    ASSERT_NO_FATAL_FAILURE(startServing(served));
    {
        CUdpRelay relay(served.port, c.rules, 7, c.randomDropPercent);
        transfer(served, {c.client, c.download, c.blksize, "octet", true}, c.size, "relayed.bin", relay.port());
        EXPECT_TRUE(relay.unusedRules().empty()) << "no datagram for: " << relay.unusedRules().front();
        const CUdpRelay::CCounts counts = relay.counts();
        if (counts.strays != 0)
            std::cout << "[ relay    ] dropped " << counts.strays << " datagrams from neither end" << std::endl;
        const uint64_t extra = counts.serverData - std::min(counts.serverData, blockCount(c.size, c.blksize));
        // Each lost or late datagram costs the daemon at most one DATA datagram more.
        if (c.download) {
            EXPECT_LE(extra, counts.dropped + counts.held) << counts.serverData << " DATA datagrams";
        }
    }
    if (HasFailure())
        ADD_FAILURE() << "the daemon's log ends: " << tail(served.daemon.log(), 6000);
    stopServing(served);
}

INSTANTIATE_TEST_SUITE_P(, CKestreldRelayedFaults, ::testing::ValuesIn(relayCases()),
                         [](const ::testing::TestParamInfo<CRelayCase>& info) { return info.param.name; });
