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

    // The scope is the interface of a link-local IPv6 address.
    CAddress(const std::string& ip, uint16_t port, uint32_t scope = 0) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        if (::inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(port);
            length = sizeof *v4;
        } else if (::inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(port);
            v6->sin6_scope_id = scope;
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
    CClient(const CNetNamespace& network, const std::string& ip, uint32_t scope = 0) {
        const CAddress local(ip, 0, scope);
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
    void allowBroadcast() {
        const int on = 1;
        ASSERT_EQ(::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
    }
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

// One download of f.bin by a client connected to the transfer's endpoint, which therefore receives nothing
// from anywhere else.
void download(CClient& client, const CAddress& request, const CAddress& transfer, const std::string& where,
              const std::string& content) {
    client.connectTo(transfer);
    client.sendTo(readRequest("f.bin"), request);
    std::string arrived;
    for (uint16_t block = 1;; ++block) {
        const auto data = client.receive(kWaitMs);
        ASSERT_TRUE(data) << "no block " << block << " from " << where;
        ASSERT_EQ(word(*data, 0), kData);
        ASSERT_EQ(word(*data, 2), block);
        arrived.append(data->begin() + 4, data->end());
        client.sendTo(ack(block), transfer);
        if (data->size() < 4 + 512)
            break;
    }
    EXPECT_TRUE(arrived == content) << arrived.size() << " bytes arrived";
}

// The daemon in its namespace, serving f.bin with the request port 69, the transfer port and the request
// sockets given.
struct CServed {
    CServed(const CNetNamespace& network, uint16_t transferPort, const std::string& listenOn)
        : root("tftp.transfer_port=" + std::to_string(transferPort) + "\ntftp.timeout=10s\n", true, kRequestPort),
          content(testBytes(3 * 512 + 100, 7)) {
        // The first line of a key counts: the served root's loopback address gives way to the case's.
        const std::string config = root.daemon.folder().file("kestreld.conf");
        std::string lines = hlx::test::readFile(config);
        const std::string loopback = "tftp.engine.listen_on=127.0.0.1\n";
        const size_t at = lines.find(loopback);
        if (at != std::string::npos)
            lines.replace(at, loopback.size(), "tftp.engine.listen_on=" + listenOn + "\n");
        root.daemon.folder().write("kestreld.conf", lines);
        root.daemon.folder().write("root/f.bin", content);
        root.daemon.setLauncher(network.launcher());
    }
    CServedRoot root;
    std::string content;
};

} // namespace

TEST_P(CKestreldAddresses, EveryAnswerLeavesFromTheAddressAsked) {
    const CAddressCase& c = GetParam();
    CNetNamespace network;
    ASSERT_NO_FATAL_FAILURE(addAddresses(network, c));
    CServed served(network, c.transferPort, c.listenOn);
    ASSERT_NO_FATAL_FAILURE(startServing(served.root));

    for (const std::string& asked : {c.a, c.b}) {
        SCOPED_TRACE("asked on " + asked);
        CClient client(network, c.client);
        download(client, CAddress(asked, kRequestPort), CAddress(asked, c.transferPort), shown(asked, c.transferPort),
                 served.content);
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
        // The request port's own refusal; on the transfer port 69 an acknowledgement goes to the transfers.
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
        EXPECT_TRUE(
            served.root.daemon.waitForLog("Discarding ack from client on " + shown(c.client, client.port()) + ".",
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
        ADD_FAILURE() << "the daemon's log: " << served.root.daemon.log();
    stopServing(served.root);
}

INSTANTIATE_TEST_SUITE_P(, CKestreldAddresses, ::testing::ValuesIn(addressCases()),
                         [](const ::testing::TestParamInfo<CAddressCase>& info) { return info.param.name; });

namespace {

// The index of a network interface inside the namespace; 0 when it has none of that name.
uint32_t interfaceIndex(const CNetNamespace& network, const std::string& name) {
    const auto listed = runCommand(network.inside("cat /sys/class/net/" + name + "/ifindex"));
    return listed.status == 0 ? static_cast<uint32_t>(std::stoul(listed.output)) : 0;
}

} // namespace

// The daemon and the client in two namespaces joined by a link: a request to the link's broadcast address
// is answered from the daemon's address on the link, and one to a link-local address from that address on
// its own interface.
TEST(CKestreldAddressesOnALink, BroadcastAndLinkLocalRequestsAreAnsweredFromTheLink) {
    if (!std::filesystem::exists(KESTREL_FILES_PLUGIN))
        GTEST_SKIP() << "the local file plug-in is not built";
    const std::string reason = CNetNamespace::unusableReason();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    CNetNamespace server;
    CNetNamespace clients;
    const auto linked = runCommand(
        server.inside("ip link add kv0 type veth peer name kv1 netns " + clients.name()) + " && " +
        server.inside("ip addr add 198.18.0.1/24 brd + dev kv0") + " && " +
        server.inside("ip addr add fe80::a/64 dev kv0 nodad") + " && " + server.inside("ip link set kv0 up") + " && " +
        clients.inside("ip addr add 198.18.0.9/24 brd + dev kv1") + " && " +
        clients.inside("ip addr add fe80::c/64 dev kv1 nodad") + " && " + clients.inside("ip link set kv1 up"));
    ASSERT_EQ(linked.status, 0) << linked.output;
    const uint32_t link = interfaceIndex(clients, "kv1");
    ASSERT_NE(link, 0u);
    CServed served(server, 6969, "");
    ASSERT_NO_FATAL_FAILURE(startServing(served.root));
    {
        SCOPED_TRACE("broadcast");
        CClient client(clients, "198.18.0.9");
        client.allowBroadcast();
        download(client, CAddress("198.18.0.255", kRequestPort), CAddress("198.18.0.1", 6969), "198.18.0.1:6969",
                 served.content);
    }
    {
        SCOPED_TRACE("link-local");
        CClient client(clients, "fe80::c", link);
        download(client, CAddress("fe80::a", kRequestPort, link), CAddress("fe80::a", 6969, link), "[fe80::a]:6969",
                 served.content);
    }
    if (HasFailure())
        ADD_FAILURE() << "the daemon's log: " << served.root.daemon.log();
    stopServing(served.root);
}

} // namespace kestreld_addresses
