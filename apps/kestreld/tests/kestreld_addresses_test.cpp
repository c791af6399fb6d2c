#include "kestreld_process.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using kestreld::test::CNetNamespace;
using kestreld::test::CServedRoot;
using kestreld::test::runCommand;
using kestreld::test::startServing;
using kestreld::test::stopServing;
using kestreld::test::testBytes;
using kestreld::test::word;
using namespace kestreld::test::opcodes;
using namespace std::chrono_literals;

// A namespace of its own: the test files are compiled together.
namespace kestreld_addresses {
namespace {

constexpr uint16_t kRequestPort = 69;
constexpr int kWaitMs = 3000 * hlx::test::kSlowdown;

// An address of the namespace and a port, as the socket calls take them.
struct CAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    CAddress(const std::string& ip, uint16_t port) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        if (::inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(port);
            length = sizeof *v4;
        } else if (::inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(port);
            length = sizeof *v6;
        }
    }
    const sockaddr* name() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// The endpoint's text as the daemon's log writes it.
std::string shown(const std::string& ip, uint16_t port) {
    return (ip.find(':') != std::string::npos ? "[" + ip + "]" : ip) + ":" + std::to_string(port);
}

std::vector<uint8_t> packet(uint16_t opcode, const std::string& body) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(opcode >> 8), static_cast<uint8_t>(opcode)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::vector<uint8_t> readRequest(const std::string& name) {
    return packet(kRrq, name + std::string(1, '\0') + "octet" + std::string(1, '\0'));
}

std::vector<uint8_t> ack(uint16_t block) {
    return packet(kAck, std::string{static_cast<char>(block >> 8), static_cast<char>(block & 0xff)});
}

// A UDP client on the address of the namespace given. Connected to an endpoint, it receives only what
// comes from there: an answer from any other address or port is never seen.
class CClient {
public:
    CClient(const CNetNamespace& network, const std::string& ip) {
        const CAddress local(ip, 0);
        m_fd = network.socket(local.storage.ss_family, SOCK_DGRAM);
        if (::bind(m_fd, local.name(), local.length) != 0)
            ADD_FAILURE() << "cannot bind the client to " << ip << ": " << std::strerror(errno);
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&bound), &length);
        m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                                   : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    }
    ~CClient() { ::close(m_fd); }
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;

    uint16_t port() const { return m_port; }
    void connectTo(const CAddress& to) { ASSERT_EQ(::connect(m_fd, to.name(), to.length), 0) << std::strerror(errno); }
    void sendTo(const std::vector<uint8_t>& bytes, const CAddress& to) {
        ASSERT_EQ(::sendto(m_fd, bytes.data(), bytes.size(), 0, to.name(), to.length),
                  static_cast<ssize_t>(bytes.size()))
            << std::strerror(errno);
    }
    // The next datagram and where it came from, within the time.
    std::optional<std::vector<uint8_t>> receive(int milliseconds, std::string* from = nullptr) {
        pollfd wait{m_fd, POLLIN, 0};
        if (::poll(&wait, 1, milliseconds) != 1)
            return std::nullopt;
        std::vector<uint8_t> bytes(2048);
        sockaddr_storage sender{};
        socklen_t length = sizeof sender;
        const ssize_t got =
            ::recvfrom(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sender), &length);
        if (got < 0)
            return std::nullopt;
        bytes.resize(static_cast<size_t>(got));
        if (from != nullptr) {
            char text[INET6_ADDRSTRLEN] = {};
            if (sender.ss_family == AF_INET6) {
                const auto& v6 = reinterpret_cast<const sockaddr_in6&>(sender);
                ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
                *from = shown(text, ntohs(v6.sin6_port));
            } else {
                const auto& v4 = reinterpret_cast<const sockaddr_in&>(sender);
                ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
                *from = shown(text, ntohs(v4.sin_port));
            }
        }
        return bytes;
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// Two addresses of the daemon on one interface and the client's on a third, with the daemon's sockets on
// the settings of the case.
struct CAddressCase {
    std::string name;
    std::string a;
    std::string b;
    std::string client;
    // Empty: the request sockets are on every address.
    std::string listenOn;
    uint16_t transferPort;
};

void PrintTo(const CAddressCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<CAddressCase> addressCases() {
    const std::string a4 = "127.0.0.2", b4 = "127.0.0.3", c4 = "127.0.0.4";
    const std::string a6 = "fd00:6b65::a", b6 = "fd00:6b65::b", c6 = "fd00:6b65::c";
    return {
        // The request socket and the transfer socket are dual-stack: the client is an IPv4 one on them.
        {"IPv4ClientOnDualStackSockets", a4, b4, c4, "", 6969},
        {"IPv4RequestSocket", a4, b4, c4, "0.0.0.0", 6969},
        {"RequestSocketsOnBothAddresses", a4, b4, c4, a4 + "," + b4, 6969},
        {"IPv6", a6, b6, c6, "", 6969},
        // The transfer socket takes the requests on every address.
        {"IPv4TransferPortIsTheRequestPort", a4, b4, c4, "", kRequestPort},
        {"IPv6TransferPortIsTheRequestPort", a6, b6, c6, "", kRequestPort},
    };
}

class CKestreldAddresses : public ::testing::TestWithParam<CAddressCase> {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(KESTREL_FILES_PLUGIN))
            GTEST_SKIP() << "the local file plug-in is not built";
        const std::string reason = CNetNamespace::unusableReason();
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }

    void addAddresses(const CNetNamespace& network, const CAddressCase& c) {
        for (const std::string& ip : {c.a, c.b, c.client}) {
            const bool v6 = ip.find(':') != std::string::npos;
            const auto added = runCommand(network.inside(std::string("ip ") + (v6 ? "-6 " : "") + "addr add " + ip +
                                                         (v6 ? "/128 dev lo nodad" : "/32 dev lo")));
            ASSERT_EQ(added.status, 0) << ip << ": " << added.output;
        }
    }
};

// One download by a client connected to (asked, transfer port): every packet must come from there.
void downloadFrom(const CNetNamespace& network, const CAddressCase& c, const std::string& asked,
                  const std::string& content) {
    CClient client(network, c.client);
    const CAddress transfer(asked, c.transferPort);
    client.connectTo(transfer);
    client.sendTo(readRequest("f.bin"), CAddress(asked, kRequestPort));
    std::string arrived;
    for (uint16_t block = 1;; ++block) {
        const auto data = client.receive(kWaitMs);
        ASSERT_TRUE(data) << "no block " << block << " from " << shown(asked, c.transferPort);
        ASSERT_EQ(word(*data, 0), kData);
        ASSERT_EQ(word(*data, 2), block);
        arrived.append(data->begin() + 4, data->end());
        client.sendTo(ack(block), transfer);
        if (data->size() < 4 + 512)
            break;
    }
    EXPECT_TRUE(arrived == content) << arrived.size() << " bytes arrived";
}

} // namespace

TEST_P(CKestreldAddresses, EveryAnswerLeavesFromTheAddressAsked) {
    const CAddressCase& c = GetParam();
    CNetNamespace network;
    ASSERT_NO_FATAL_FAILURE(addAddresses(network, c));
    CServedRoot served("tftp.transfer_port=" + std::to_string(c.transferPort) + "\ntftp.timeout=10s\n", true,
                       kRequestPort);
    // The first line of a key counts: the served root's loopback address gives way to the case's.
    const std::string config = served.daemon.folder().file("kestreld.conf");
    std::string lines = hlx::test::readFile(config);
    const std::string loopback = "tftp.engine.listen_on=127.0.0.1\n";
    ASSERT_NE(lines.find(loopback), std::string::npos) << lines;
    lines.replace(lines.find(loopback), loopback.size(), "tftp.engine.listen_on=" + c.listenOn + "\n");
    served.daemon.folder().write("kestreld.conf", lines);
    const std::string content = testBytes(3 * 512 + 100, 7);
    served.daemon.folder().write("root/f.bin", content);
    served.daemon.setLauncher(network.launcher());
    ASSERT_NO_FATAL_FAILURE(startServing(served));

    for (const std::string& asked : {c.a, c.b}) {
        SCOPED_TRACE("asked on " + asked);
        downloadFrom(network, c, asked, content);
    }

    {
        // Admission's refusals come back from the address asked too, and so do the request port's own.
        SCOPED_TRACE("refused on " + c.b);
        CClient client(network, c.client);
        const CAddress requestPort(c.b, kRequestPort);
        client.connectTo(requestPort);
        client.sendTo(readRequest("missing.bin"), requestPort);
        const auto refusal = client.receive(kWaitMs);
        ASSERT_TRUE(refusal) << "no answer from " << shown(c.b, kRequestPort);
        EXPECT_EQ(word(*refusal, 0), kError);
        EXPECT_EQ(word(*refusal, 2), 1) << "file not found";
        // The request port's own answer; with the transfer port 69, no request is taken for a transfer's.
        if (c.transferPort != kRequestPort) {
            client.sendTo(ack(1), requestPort);
            const auto refused = client.receive(kWaitMs);
            ASSERT_TRUE(refused) << "no answer from " << shown(c.b, kRequestPort);
            EXPECT_EQ(std::string(refused->begin() + 4, refused->end()), std::string("Invalid opcode.") + '\0');
        }
    }

    {
        // The client's acknowledgement to the other address is none of the transfer's: only the one to the
        // address asked brings the next block.
        SCOPED_TRACE("acknowledged on " + c.b);
        CClient client(network, c.client);
        const CAddress onA(c.a, c.transferPort);
        client.sendTo(readRequest("f.bin"), CAddress(c.a, kRequestPort));
        std::string from;
        const auto first = client.receive(kWaitMs, &from);
        ASSERT_TRUE(first);
        EXPECT_EQ(from, shown(c.a, c.transferPort));
        ASSERT_EQ(word(*first, 0), kData);
        client.sendTo(ack(1), CAddress(c.b, c.transferPort));
        EXPECT_TRUE(served.daemon.waitForLog("Discarding ack from client on " + shown(c.client, client.port()) + ".",
                                             std::chrono::milliseconds(kWaitMs)));
        EXPECT_FALSE(client.receive(0)) << "the acknowledgement to " << c.b << " was taken";
        client.sendTo(ack(1), onA);
        const auto second = client.receive(kWaitMs, &from);
        ASSERT_TRUE(second);
        EXPECT_EQ(from, shown(c.a, c.transferPort));
        EXPECT_EQ(word(*second, 0), kData);
        EXPECT_EQ(word(*second, 2), 2);
    }
    if (HasFailure())
        ADD_FAILURE() << "the daemon's log: " << served.daemon.log();
    stopServing(served);
}

INSTANTIATE_TEST_SUITE_P(, CKestreldAddresses, ::testing::ValuesIn(addressCases()),
                         [](const ::testing::TestParamInfo<CAddressCase>& info) { return info.param.name; });

} // namespace kestreld_addresses
