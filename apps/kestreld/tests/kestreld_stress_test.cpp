// Stress of the real daemon: hostile traffic, clients that vanish, and a stop in the middle of many uploads.

#include "kestreld_process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using hlx::test::readFile;
using kestreld::test::CServedRoot;
using kestreld::test::CTFTPClient;
using kestreld::test::freeUdpPortIn;
using kestreld::test::haveFilesPlugin;
using kestreld::test::haveProgram;
using kestreld::test::openDescriptors;
using kestreld::test::residentKiB;
using kestreld::test::runCommand;
using kestreld::test::startServing;
using kestreld::test::testBytes;
using kestreld::test::word;
using namespace kestreld::test::opcodes;
using namespace std::chrono_literals;

namespace {

using bytes_t = std::vector<uint8_t>;
using clock_t_ = std::chrono::steady_clock;

constexpr uint16_t kFirstPort = 23000;
constexpr uint16_t kLastPort = 23999;
void put16(bytes_t& packet, uint32_t value) {
    packet.push_back(static_cast<uint8_t>(value >> 8));
    packet.push_back(static_cast<uint8_t>(value));
}

void putText(bytes_t& packet, const std::string& text, bool terminated = true) {
    packet.insert(packet.end(), text.begin(), text.end());
    if (terminated)
        packet.push_back(0);
}

bytes_t request(uint16_t opcode, const std::string& name, const std::vector<std::string>& options = {}) {
    bytes_t packet;
    put16(packet, opcode);
    putText(packet, name);
    putText(packet, "octet");
    for (const std::string& option : options)
        putText(packet, option);
    return packet;
}

bytes_t ack(uint16_t block) {
    bytes_t packet;
    put16(packet, kAck);
    put16(packet, block);
    return packet;
}

bytes_t data(uint16_t block, const std::string& payload) {
    bytes_t packet;
    put16(packet, kData);
    put16(packet, block);
    putText(packet, payload, false);
    return packet;
}

// A client's own UDP socket on 127.0.0.1; it never blocks.
class CPeer {
public:
    CPeer() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address = to(0);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot open a client socket");
    }
    ~CPeer() { close(); }
    CPeer(const CPeer&) = delete;
    CPeer& operator=(const CPeer&) = delete;

    int fd() const { return m_fd; }
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Gone for everyone as a closed socket is, whose datagrams the system refuses, while its port stays
    // taken: connected to itself it hears nobody, and no other program on the machine can take the port and
    // answer the daemon in its name.
    void vanish() {
        sockaddr_in self{};
        socklen_t length = sizeof self;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
            ::connect(m_fd, reinterpret_cast<sockaddr*>(&self), length) != 0)
            throw std::runtime_error("a client socket cannot vanish");
    }
    void send(const bytes_t& packet, uint16_t port) const {
        sockaddr_in address = to(port);
        ::sendto(m_fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // The next datagram waiting, if any.
    bool receive(bytes_t& packet, uint16_t& fromPort) const {
        packet.resize(65536);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got =
            ::recvfrom(m_fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0)
            return false;
        packet.resize(static_cast<size_t>(got));
        fromPort = ntohs(from.sin_port);
        return true;
    }
    // Waits for the next datagram.
    bool await(bytes_t& packet, uint16_t& fromPort, std::chrono::milliseconds limit) const {
        pollfd wait{m_fd, POLLIN, 0};
        return ::poll(&wait, 1, static_cast<int>(limit.count())) == 1 && receive(packet, fromPort);
    }

private:
    static sockaddr_in to(uint16_t port) { return hlx::test::loopbackAddress(port); }
    int m_fd = -1;
};

// Waits on many clients' sockets at once and hands each datagram that arrives to f(index, packet, port).
template <class F>
void pollAll(const std::vector<std::unique_ptr<CPeer>>& peers, std::chrono::milliseconds limit, F f) {
    std::vector<pollfd> waits;
    std::vector<size_t> owners;
    for (size_t i = 0; i < peers.size(); ++i)
        if (peers[i]->fd() >= 0) {
            waits.push_back({peers[i]->fd(), POLLIN, 0});
            owners.push_back(i);
        }
    if (::poll(waits.data(), waits.size(), static_cast<int>(limit.count())) <= 0)
        return;
    bytes_t packet;
    uint16_t from = 0;
    for (size_t w = 0; w < waits.size(); ++w)
        if ((waits[w].revents & POLLIN) != 0)
            while (peers[owners[w]]->fd() >= 0 && peers[owners[w]]->receive(packet, from))
                f(owners[w], packet, from);
}

std::vector<std::unique_ptr<CPeer>> makePeers(size_t count) {
    std::vector<std::unique_ptr<CPeer>> peers;
    for (size_t i = 0; i < count; ++i)
        peers.push_back(std::make_unique<CPeer>());
    return peers;
}

// Every path beneath the folder, relative to it.
std::set<std::string> listTree(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(std::filesystem::relative(entry.path(), folder).string());
    return names;
}

// Starts an upload from each client, to the target of its index, and sends it as many full blocks as given
// for its index, each once the one before is acknowledged, at most 50 requests unanswered at a time; the
// number of uploads whose last block sent was acknowledged. Only acknowledgements from the daemon's transfer
// port count: another program's datagrams can reach a client's port on a busy machine.
size_t sendFirstBlocks(const std::vector<std::unique_ptr<CPeer>>& peers, uint16_t port, uint16_t transferPort,
                       const std::function<std::string(size_t)>& target,
                       const std::function<uint16_t(size_t)>& blocks) {
    constexpr size_t kOutstanding = 50;
    const size_t total = peers.size();
    std::vector<int> acked(total, -1);
    std::vector<clock_t_::time_point> asked(total);
    size_t requested = 0;
    size_t started = 0;
    size_t active = 0;
    const auto end = clock_t_::now() + 20s;
    while (active < total && clock_t_::now() < end) {
        for (; requested < total && requested - started < kOutstanding; ++requested) {
            peers[requested]->send(request(kWrq, target(requested)), port);
            asked[requested] = clock_t_::now();
        }
        // A request that the daemon's socket dropped is asked again, as a client would.
        for (size_t i = 0; i < requested; ++i)
            if (acked[i] < 0 && clock_t_::now() - asked[i] > 1s) {
                peers[i]->send(request(kWrq, target(i)), port);
                asked[i] = clock_t_::now();
            }
        pollAll(peers, 10ms, [&](size_t i, const bytes_t& packet, uint16_t from) {
            const int block = word(packet, 2);
            if (from != transferPort || word(packet, 0) != kAck || block != acked[i] + 1)
                return;
            if (acked[i] < 0)
                ++started;
            acked[i] = block;
            if (block < blocks(i))
                peers[i]->send(data(static_cast<uint16_t>(block + 1), testBytes(512, static_cast<uint32_t>(i))), from);
            else
                ++active;
        });
    }
    return active;
}

// ---- Hostile traffic ------------------------------------------------------------------------------------------

// Bytes and printable text made once; a hostile datagram takes slices of them at random places, which keeps
// the flood cheap to make in a sanitizer build too.
struct CPools {
    std::string bytes;
    std::string text;
};

const CPools& pools() {
    static const CPools made = [] {
        constexpr size_t kSize = 256 * 1024;
        std::mt19937 random(7);
        CPools pools;
        pools.bytes.resize(kSize);
        pools.text.resize(kSize);
        for (size_t i = 0; i < kSize; ++i) {
            pools.bytes[i] = static_cast<char>(random());
            pools.text[i] = static_cast<char>('!' + random() % 94);
        }
        return pools;
    }();
    return made;
}

std::string randomText(std::mt19937& random, size_t size) {
    const std::string& text = pools().text;
    return text.substr(random() % (text.size() - size), size);
}

void putBytes(bytes_t& packet, std::mt19937& random, size_t size) {
    const std::string& bytes = pools().bytes;
    const size_t at = random() % (bytes.size() - size);
    packet.insert(packet.end(), bytes.begin() + static_cast<ptrdiff_t>(at),
                  bytes.begin() + static_cast<ptrdiff_t>(at + size));
}

// No hostile name reaches a served file: every one starts with "h", and no served file does.
std::string hostileName(std::mt19937& random) {
    static const std::vector<std::string> shapes{"h", "h/../../etc/passwd", "h\\..\\..\\x", "h//", "h/./.", "h%s%n"};
    return shapes[random() % shapes.size()] + randomText(random, 1 + random() % 12);
}

// Options after a request's mode or in an OACK: known names in any case, unknown ones, odd values, and now
// and then a name without its value.
void putOptions(bytes_t& packet, std::mt19937& random, size_t count) {
    static const char* const names[] = {"blksize", "BLKSIZE", "tsize", "timeout", "windowsize", "multicast", ""};
    static const char* const values[] = {"0", "1",       "7",  "8",   "65464", "65465", "4294967297",        "-1",
                                         "",  "1468abc", "00", "255", "256",   "0x10",  "999999999999999999"};
    const std::string& text = pools().text;
    for (size_t i = 0; i < count; ++i) {
        if (random() % 4 == 0) {
            const size_t size = 1 + random() % 20;
            const size_t at = random() % (text.size() - size);
            packet.insert(packet.end(), text.begin() + static_cast<ptrdiff_t>(at),
                          text.begin() + static_cast<ptrdiff_t>(at + size));
            packet.push_back(0);
        } else {
            const char* name = names[random() % std::size(names)];
            packet.insert(packet.end(), name, name + std::strlen(name) + 1);
        }
        if (random() % 16 != 0) {
            const char* value = values[random() % std::size(values)];
            packet.insert(packet.end(), value, value + std::strlen(value) + 1);
        }
    }
}

// Many options in a row, made once; a long list is a slice of them, which may begin inside an option.
const bytes_t& optionPool() {
    static const bytes_t made = [] {
        std::mt19937 random(8);
        bytes_t options;
        putOptions(options, random, 20000);
        return options;
    }();
    return made;
}

uint16_t hostileRequestOpcode(std::mt19937& random) {
    return random() % 2 == 0 ? kRrq : kWrq;
}

// One hostile datagram of the kind given, aimed at the request port.
bytes_t hostileRequest(std::mt19937& random, unsigned kind) {
    bytes_t packet;
    switch (kind) {
    case 0: { // random bytes, now and then none at all or very many
        putBytes(packet, random, random() % 64 == 0 ? random() % 65000 : random() % 600);
        break;
    }
    case 1: { // a whole request cut short
        packet = request(hostileRequestOpcode(random), hostileName(random));
        putOptions(packet, random, random() % 4);
        packet.resize(random() % packet.size());
        break;
    }
    case 2: { // a huge option list, now and then close to the largest datagram
        const bytes_t& options = optionPool();
        const size_t size = random() % 32 == 0 ? 60000 : 500 + random() % 2500;
        const size_t at = random() % (options.size() - size);
        packet = request(hostileRequestOpcode(random), hostileName(random));
        packet.insert(packet.end(), options.begin() + static_cast<ptrdiff_t>(at),
                      options.begin() + static_cast<ptrdiff_t>(at + size));
        break;
    }
    case 3: { // an over-long name, now and then without its terminator
        const size_t size = random() % 32 == 0 ? 60000 : 300 + random() % 3000;
        put16(packet, hostileRequestOpcode(random));
        putText(packet, "h" + randomText(random, size), random() % 4 != 0);
        if (random() % 2 == 0)
            putText(packet, "octet");
        break;
    }
    case 4: { // a bad mode
        static const std::vector<std::string> modes{"", "mail", "binary", "octe", "octetx", "net ascii"};
        put16(packet, hostileRequestOpcode(random));
        putText(packet, hostileName(random));
        putText(packet, random() % 3 == 0 ? randomText(random, 1 + random() % 400) : modes[random() % modes.size()],
                random() % 3 != 0);
        break;
    }
    case 5: { // every opcode, and those beyond, with any body
        const uint32_t opcode = random() % 4 == 0 ? random() % 65536 : random() % 9;
        put16(packet, opcode);
        putBytes(packet, random, random() % 40);
        break;
    }
    case 6: { // a query-shaped datagram that nothing answers
        putText(packet, (random() % 2 == 0 ? "query_" : "config_") + randomText(random, random() % 300),
                random() % 2 == 0);
        break;
    }
    default: // transfer packets at the request port
        break;
    }
    return packet;
}

// ERROR, OACK, DATA and ACK as a transfer would carry them, or garbage after their opcode.
bytes_t hostileTransferPacket(std::mt19937& random) {
    bytes_t packet;
    const uint16_t opcode = static_cast<uint16_t>(kData + random() % 4);
    put16(packet, opcode);
    switch (random() % 3) {
    case 0: // nothing after the opcode, or half a block number
        packet.resize(2 + random() % 2);
        break;
    case 1:
        put16(packet, random() % 8 == 0 ? 0xFFFF : random() % 16);
        if (opcode == kData) {
            putBytes(packet, random, random() % 8 == 0 ? 1468 + random() % 60000 : random() % 1468);
        } else if (opcode == kError) {
            putText(packet, randomText(random, random() % 200), random() % 2 == 0);
        } else if (opcode == kOack) {
            putOptions(packet, random, random() % 8);
        }
        break;
    default:
        putBytes(packet, random, random() % 600);
        break;
    }
    return packet;
}

// Sends the datagrams from a few sockets: the request sockets mostly at the request port, the others at the
// transfer port, where they have no transfer of their own. Paced to bursts of 50 a millisecond apart, so that an
// optimised daemon reads most of them rather than its socket dropping them. Returns the number of answers the
// request sockets heard.
size_t flood(uint32_t seed, size_t total, uint16_t requestPort, uint16_t transferPort) {
    std::mt19937 random(seed);
    const auto requestPeers = makePeers(3);
    const auto transferPeers = makePeers(2);
    size_t answers = 0;
    for (size_t i = 0; i < total; ++i) {
        const unsigned kind = static_cast<unsigned>(i % 9);
        if (kind < 7) {
            requestPeers[i % requestPeers.size()]->send(hostileRequest(random, kind), requestPort);
        } else if (kind == 7) {
            // At the request port, or at the transfer port from a socket that may have a hostile transfer.
            requestPeers[i % requestPeers.size()]->send(hostileTransferPacket(random),
                                                        random() % 2 == 0 ? requestPort : transferPort);
        } else {
            transferPeers[i % transferPeers.size()]->send(hostileTransferPacket(random), transferPort);
        }
        if (i % 50 == 49) {
            pollAll(requestPeers, 0ms, [&answers](size_t, const bytes_t&, uint16_t) { ++answers; });
            std::this_thread::sleep_for(1ms);
        }
    }
    pollAll(requestPeers, 100ms, [&answers](size_t, const bytes_t&, uint16_t) { ++answers; });
    return answers;
}

// Waits until the daemon has read what its sockets held: its log stands still. A request sent while its
// socket is still full of a flood would be lost, as any datagram is then.
void waitUntilQuiet(const CServedRoot& served) {
    const auto end = clock_t_::now() + 20s;
    std::error_code ignored;
    uintmax_t size = 0;
    for (int still = 0; still < 3 && clock_t_::now() < end;) {
        std::this_thread::sleep_for(100ms);
        const uintmax_t now = std::filesystem::file_size(served.daemon.logPath(), ignored);
        still = now == size ? still + 1 : 0;
        size = now;
    }
}

// The daemon's transfer port, as its log tells it; 0 when it does not.
uint16_t loggedTransferPort(const CServedRoot& served) {
    const std::string log = served.daemon.log();
    const std::string marker = "The transfer port is ";
    const size_t at = log.find(marker);
    return at == std::string::npos ? 0
                                   : static_cast<uint16_t>(std::strtoul(log.c_str() + at + marker.size(), nullptr, 10));
}

// The transfer socket's port: where the first block of a download comes from.
uint16_t transferPortOf(uint16_t requestPort, const std::string& name) {
    CPeer probe;
    probe.send(request(kRrq, name), requestPort);
    bytes_t packet;
    uint16_t from = 0;
    if (!probe.await(packet, from, 5s) || word(packet, 0) != kData)
        return 0;
    probe.send(ack(word(packet, 2)), from);
    return from;
}

// The daemon's resident memory once it has settled: the smallest of a few readings a moment apart.
int64_t settledResidentKiB(pid_t pid) {
    int64_t smallest = -1;
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(200ms);
        const int64_t now = residentKiB(pid);
        if (now >= 0 && (smallest < 0 || now < smallest))
            smallest = now;
    }
    return smallest;
}

} // namespace

// The bound on the daemon's growth over the flood (kGrowthLimitKiB): 2 MiB is crossed by a leak of 21 bytes for
// every datagram, or of about 200 bytes for every datagram of any one of the nine kinds (a request, a transfer
// record or a name kept would be far more).
using kestreld::test::kGrowthLimitKiB;

TEST(KestreldStress, HostileTrafficLeavesADownloadIntactAndTheMemoryBounded) {
    if (!haveFilesPlugin())
        GTEST_SKIP() << "the local file plug-in is not built";
    if (!haveProgram("curl"))
        GTEST_SKIP() << "curl is not installed (scripts/deps installs it)";
    constexpr size_t kDatagrams = 100000;
    const kestreld::test::CSmallQuarantine quarantine;
    // Short time-outs, which no hostile option can lengthen, so that the flood's own transfers end soon.
    CServedRoot served("tftp.max_blocksize=65464\ntftp.timeout=1s\ntftp.max_timeout=2s\ntftp.max_retransmits=1\n", true,
                       freeUdpPortIn(kFirstPort, kLastPort));
    const std::string content = testBytes(10 * 1024 * 1024, 16);
    const std::string small = "a small file\n";
    served.daemon.folder().write("root/big.bin", content);
    served.daemon.folder().write("root/small.bin", small);
    ASSERT_NO_FATAL_FAILURE(startServing(served));
    const size_t descriptors = openDescriptors(served.daemon.pid());
    const uint16_t transferPort = transferPortOf(served.port, "small.bin");
    ASSERT_NE(transferPort, 0);

    int downloads = 0;
    auto download = [&served, &content, &downloads]() {
        const std::string local = served.daemon.folder().file("download" + std::to_string(downloads++) + ".bin");
        const auto result = runCommand("curl -s -S --max-time " + std::to_string(25 * hlx::test::kSlowdown) +
                                       " --tftp-blksize 1468 -o " + local +
                                       " tftp://127.0.0.1:" + std::to_string(served.port) + "/big.bin");
        const std::string arrived = readFile(local);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(arrived.size(), content.size());
        EXPECT_TRUE(arrived == content) << "download " << downloads << " differs";
        std::filesystem::remove(local);
    };

    // The warm-up: a download and a short flood of the same kinds, so that every buffer that grows once
    // (the largest block size, the log's queue) has grown before the baseline.
    download();
    flood(1, 20000, served.port, transferPort);
    std::string got;
    std::string error;
    waitUntilQuiet(served);
    ASSERT_TRUE(CTFTPClient(served.port).get("small.bin", got, error)) << error;
    const int64_t baseline = settledResidentKiB(served.daemon.pid());
    ASSERT_GT(baseline, 0);

    // Downloads run one after another for as long as the flood lasts.
    std::atomic<bool> flooding{true};
    size_t answers = 0;
    const auto started = clock_t_::now();
    std::thread flooder([&]() {
        answers = flood(16, kDatagrams, served.port, transferPort);
        flooding = false;
    });
    int during = 0;
    do {
        download();
        ++during;
    } while (flooding);
    flooder.join();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_t_::now() - started);
    EXPECT_GT(answers, 0u) << "the daemon answered none of the malformed requests";

    waitUntilQuiet(served);
    ASSERT_TRUE(CTFTPClient(served.port).get("small.bin", got, error)) << error;
    EXPECT_EQ(got, small);
    const int64_t after = settledResidentKiB(served.daemon.pid());
    EXPECT_LE(after - baseline, kGrowthLimitKiB) << "resident memory grew from " << baseline << " KiB to " << after
                                                 << " KiB over " << kDatagrams << " datagrams";
    std::cout << "[ stress   ] " << during << " downloads during the flood of " << took.count() << " ms, " << answers
              << " answers; resident " << baseline << " KiB before, " << after << " KiB after" << std::endl;

    // Once the flood's own transfers have timed out, the daemon holds what it held at the start.
    const auto end = clock_t_::now() + 10s;
    while (openDescriptors(served.daemon.pid()) != descriptors && clock_t_::now() < end)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(openDescriptors(served.daemon.pid()), descriptors) << "descriptors of the daemon";

    // The stop comes in the middle of more of the same, and is orderly all the same.
    std::thread more([&served, transferPort]() { flood(17, 20000, served.port, transferPort); });
    std::this_thread::sleep_for(100ms);
    served.daemon.signal(SIGTERM);
    const auto signalled = clock_t_::now();
    EXPECT_EQ(served.daemon.waitExit(5s), 0) << served.daemon.err();
    std::cout << "[ stress   ] the daemon ended "
              << std::chrono::duration_cast<std::chrono::milliseconds>(clock_t_::now() - signalled).count()
              << " ms after the signal" << std::endl;
    more.join();
}

// A silent client holds its slot for the time-out and every re-transmission after it: 3 s here. The clients
// of the second round ask for a long time-out of their own, so that all of them can be held at once.
TEST(KestreldStress, ClientsThatVanishMidTransferGiveBackEverySlot) {
    if (!haveFilesPlugin())
        GTEST_SKIP() << "the local file plug-in is not built";
    constexpr size_t kClients = 1000;
    constexpr uint16_t kBlocksTaken = 3;
    constexpr size_t kOutstanding = 50;
    CServedRoot served("tftp.timeout=1s\ntftp.max_retransmits=2\ntftp.max_connections=1000\n", true,
                       freeUdpPortIn(kFirstPort, kLastPort));
    const std::string content = testBytes(16 * 512 + 100, 2);
    served.daemon.folder().write("root/v.bin", content);
    ASSERT_NO_FATAL_FAILURE(startServing(served));
    // Only the daemon's datagrams count: on a busy machine another program's stray ones reach a client's port.
    const uint16_t transferPort = loggedTransferPort(served);
    ASSERT_NE(transferPort, 0);
    const std::string timedOut = "timed out, re-transmitted 2 times.";
    const size_t descriptors = openDescriptors(served.daemon.pid());
    // Waits until the daemon has let the expected number of transfers time out in all. None of the last
    // clients' slots can come free before the time-out and both re-transmissions have passed.
    auto waitForTimeouts = [&served, &timedOut](size_t expected) {
        const auto silent = clock_t_::now();
        const auto end = silent + 15s;
        while (hlx::test::occurrences(served.daemon.log(), timedOut) < expected && clock_t_::now() < end)
            std::this_thread::sleep_for(100ms);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_t_::now() - silent);
        EXPECT_GE(took, 2500ms) << "a slot came free before the re-transmissions";
        std::cout << "[ stress   ] the last slot came free " << took.count() << " ms after the last client fell silent"
                  << std::endl;
        return hlx::test::occurrences(served.daemon.log(), timedOut);
    };

    // Each client of the first round takes from none to three blocks, a third of them after an option
    // acknowledgement, then falls silent; every other one vanishes as a closed socket does.
    {
        const auto peers = makePeers(kClients);
        const auto wanted = [](size_t i) { return static_cast<uint16_t>(i % (kBlocksTaken + 1)); };
        const auto requestOf = [](size_t i) {
            return i % 3 == 0 ? request(kRrq, "v.bin", {"blksize", "512"}) : request(kRrq, "v.bin");
        };
        std::vector<uint16_t> taken(kClients, 0);
        std::vector<bool> answered(kClients, false);
        std::vector<bool> gone(kClients, false);
        std::vector<clock_t_::time_point> asked(kClients);
        size_t requested = 0;
        size_t waiting = 0;
        size_t silent = 0;
        auto fallSilent = [&](size_t i) {
            gone[i] = true;
            ++silent;
            if (i % 2 == 1)
                peers[i]->vanish();
        };
        const auto end = clock_t_::now() + 20s;
        while (silent < kClients && clock_t_::now() < end) {
            for (; requested < kClients && waiting < kOutstanding; ++requested, ++waiting) {
                peers[requested]->send(requestOf(requested), served.port);
                asked[requested] = clock_t_::now();
            }
            // A request that the daemon's socket dropped is asked again, as a client would.
            for (size_t i = 0; i < requested; ++i)
                if (!answered[i] && clock_t_::now() - asked[i] > 1s) {
                    peers[i]->send(requestOf(i), served.port);
                    asked[i] = clock_t_::now();
                }
            pollAll(peers, 10ms, [&](size_t i, const bytes_t& packet, uint16_t from) {
                const uint16_t opcode = word(packet, 0);
                const uint16_t block = word(packet, 2);
                if (gone[i] || from != transferPort || (opcode != kOack && opcode != kData))
                    return;
                if (!answered[i]) {
                    answered[i] = true;
                    --waiting;
                }
                if (wanted(i) == 0) {
                    fallSilent(i);
                    return;
                }
                if (opcode == kOack) {
                    peers[i]->send(ack(0), from);
                    return;
                }
                if (block == taken[i] + 1)
                    taken[i] = block;
                if (block <= taken[i])
                    peers[i]->send(ack(block), from);
                if (taken[i] == wanted(i))
                    fallSilent(i);
            });
        }
        ASSERT_EQ(silent, kClients) << "clients that took the blocks they wanted";
        ASSERT_EQ(waitForTimeouts(kClients), kClients);
        EXPECT_EQ(hlx::test::occurrences(served.daemon.log(), "The administrative limit"), 0u);
        EXPECT_EQ(openDescriptors(served.daemon.pid()), descriptors) << "descriptors of the daemon";
    }

    // Uploads that vanish give their slots back too, and leave no file behind.
    {
        constexpr size_t kUploads = 100;
        const auto peers = makePeers(kUploads);
        const auto target = [](size_t i) { return "gone" + std::to_string(i) + ".bin"; };
        const auto blocks = [](size_t i) { return static_cast<uint16_t>(i % (kBlocksTaken + 1)); };
        ASSERT_EQ(sendFirstBlocks(peers, served.port, transferPort, target, blocks), kUploads);
        for (size_t i = 1; i < kUploads; i += 2)
            peers[i]->vanish();
        ASSERT_EQ(waitForTimeouts(kClients + kUploads), kClients + kUploads);
        EXPECT_EQ(listTree(served.root), std::set<std::string>{"v.bin"});
        EXPECT_EQ(openDescriptors(served.daemon.pid()), descriptors) << "descriptors of the daemon";
    }

    // The second round: every one of the slots is free again, all held at once, then every download ends.
    const auto peers = makePeers(kClients);
    // A block lost on the way (a loaded machine drops datagrams even on loopback) comes again only at the
    // daemon's time-out, since a repeated acknowledgement is rightly not answered: a short time-out brings
    // it again within seconds. The first option acknowledgements wait unanswered until every client is
    // admitted, up to three time-outs with the two re-transmissions: that is the admission's bound.
    constexpr auto kTransferTimeout = 3s * hlx::test::kSlowdown;
    const std::vector<std::string> options{"timeout", std::to_string(kTransferTimeout.count())};
    std::vector<uint16_t> transferPorts(kClients, 0);
    std::vector<clock_t_::time_point> asked(kClients);
    size_t requested = 0;
    size_t admitted = 0;
    const auto admission = clock_t_::now();
    auto end = admission + 20s;
    while (admitted < kClients && clock_t_::now() < end) {
        for (; requested < kClients && requested - admitted < kOutstanding; ++requested) {
            peers[requested]->send(request(kRrq, "v.bin", options), served.port);
            asked[requested] = clock_t_::now();
        }
        for (size_t i = 0; i < requested; ++i)
            if (transferPorts[i] == 0 && clock_t_::now() - asked[i] > 1s) {
                peers[i]->send(request(kRrq, "v.bin", options), served.port);
                asked[i] = clock_t_::now();
            }
        pollAll(peers, 10ms, [&](size_t i, const bytes_t& packet, uint16_t from) {
            if (word(packet, 0) == kOack && transferPorts[i] == 0 && from == transferPort) {
                transferPorts[i] = from;
                ++admitted;
            }
        });
    }
    ASSERT_EQ(admitted, kClients) << "clients admitted at once after the first round";
    std::cout << "[ stress   ] " << kClients << " clients admitted in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(clock_t_::now() - admission).count()
              << " ms, transfer time-out " << kTransferTimeout.count() << " s" << std::endl;

    CPeer oneTooMany;
    oneTooMany.send(request(kRrq, "v.bin", options), served.port);
    bytes_t packet;
    uint16_t from = 0;
    bool heard = false;
    for (const auto quiet = clock_t_::now() + 500ms; !heard && clock_t_::now() < quiet;)
        heard = oneTooMany.await(
                    packet, from,
                    std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(quiet - clock_t_::now()))) &&
                (from == served.port || from == transferPort);
    EXPECT_FALSE(heard) << "a client beyond the limit was answered";
    EXPECT_TRUE(served.daemon.waitForLog("The administrative limit of 1000 connections has been reached", 5s));

    std::vector<std::string> arrived(kClients);
    std::vector<bool> complete(kClients, false);
    size_t completed = 0;
    // A thousand acknowledgements at once can overflow the daemon's socket; as a real client would, one
    // that hears nothing for a second sends its last acknowledgement again.
    std::vector<clock_t_::time_point> acked(kClients);
    for (size_t i = 0; i < kClients; ++i) {
        peers[i]->send(ack(0), transferPorts[i]);
        acked[i] = clock_t_::now();
    }
    // The window holds the transfers and two losses of a block one after the other.
    const auto downloads = clock_t_::now();
    end = downloads + 20s * hlx::test::kSlowdown + 2 * kTransferTimeout;
    while (completed < kClients && clock_t_::now() < end) {
        for (size_t i = 0; i < kClients; ++i)
            if (!complete[i] && clock_t_::now() - acked[i] > 1s) {
                peers[i]->send(ack(static_cast<uint16_t>(arrived[i].size() / 512)), transferPorts[i]);
                acked[i] = clock_t_::now();
            }
        pollAll(peers, 10ms, [&](size_t i, const bytes_t& packet, uint16_t from) {
            const uint16_t block = word(packet, 2);
            if (from != transferPort || word(packet, 0) != kData || complete[i])
                return;
            if (block == arrived[i].size() / 512 + 1) {
                arrived[i].append(packet.begin() + 4, packet.end());
                if (packet.size() < 4 + 512) {
                    complete[i] = true;
                    ++completed;
                }
            }
            peers[i]->send(ack(block), from);
            acked[i] = clock_t_::now();
        });
    }
    std::cout << "[ stress   ] " << completed << " downloads done in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(clock_t_::now() - downloads).count() << " ms"
              << std::endl;
    ASSERT_EQ(completed, kClients);
    EXPECT_EQ(std::count(arrived.begin(), arrived.end(), content), static_cast<ptrdiff_t>(kClients));

    served.daemon.signal(SIGTERM);
    EXPECT_EQ(served.daemon.waitExit(20s), 0) << served.daemon.err();
}

namespace {

// Forged acknowledgements from 127.0.0.2, the address of no client, sent to a port as fast as the loopback
// takes them, from each of the threads given, until stopped or for a minute at most.
class CTransferFlood {
public:
    CTransferFlood(uint16_t port, size_t threads) {
        for (size_t i = 0; i < threads; ++i) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in from = hlx::test::loopbackAddress(0);
            from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
                if (fd >= 0)
                    ::close(fd);
                stop();
                throw std::runtime_error("cannot open a socket of the flood");
            }
            m_threads.emplace_back([this, fd, port] { _run(fd, port); });
        }
    }
    ~CTransferFlood() { stop(); }
    CTransferFlood(const CTransferFlood&) = delete;
    CTransferFlood& operator=(const CTransferFlood&) = delete;

    // The datagrams sent.
    uint64_t stop() {
        m_stopping = true;
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
        return m_sent;
    }

private:
    void _run(int fd, uint16_t port) {
        constexpr size_t kBatch = 64;
        sockaddr_in to = hlx::test::loopbackAddress(port);
        uint8_t packets[kBatch][4];
        iovec vectors[kBatch];
        mmsghdr messages[kBatch]{};
        for (size_t i = 0; i < kBatch; ++i) {
            vectors[i] = {packets[i], sizeof packets[i]};
            messages[i].msg_hdr.msg_name = &to;
            messages[i].msg_hdr.msg_namelen = sizeof to;
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        uint64_t sent = 0;
        const auto end = clock_t_::now() + 60s;
        for (uint32_t round = 0; !m_stopping && clock_t_::now() < end; ++round) {
            for (size_t i = 0; i < kBatch; ++i) {
                const uint32_t block = round * kBatch + static_cast<uint32_t>(i);
                packets[i][0] = 0;
                packets[i][1] = static_cast<uint8_t>(kAck);
                packets[i][2] = static_cast<uint8_t>(block >> 8);
                packets[i][3] = static_cast<uint8_t>(block);
            }
            const int count = ::sendmmsg(fd, messages, kBatch, 0);
            if (count > 0)
                sent += static_cast<uint64_t>(count);
        }
        ::close(fd);
        m_sent += sent;
    }

    std::atomic<bool> m_stopping{false};
    std::atomic<uint64_t> m_sent{0};
    std::vector<std::thread> m_threads;
};

// Asks the request port for the console's port every 20 ms on a thread of its own, and keeps the longest
// time that passed without an answer.
class CQueryProbe {
public:
    explicit CQueryProbe(uint16_t port) : m_peer(std::make_unique<CPeer>()) {
        m_thread = std::thread([this, port] { _run(port); });
    }
    ~CQueryProbe() { stop(); }
    CQueryProbe(const CQueryProbe&) = delete;
    CQueryProbe& operator=(const CQueryProbe&) = delete;

    // The longest silence of the request port and the answers it gave.
    std::pair<std::chrono::milliseconds, size_t> stop() {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        return {std::chrono::duration_cast<std::chrono::milliseconds>(m_longest), m_answers};
    }

private:
    void _run(uint16_t port) {
        const bytes_t query{'c', 'o', 'n', 'f', 'i', 'g', '_', 'p', 'o', 'r', 't'};
        auto answered = clock_t_::now();
        const auto end = answered + 120s;
        while (!m_stopping && clock_t_::now() < end) {
            m_peer->send(query, port);
            const auto next = clock_t_::now() + 20ms;
            bytes_t packet;
            uint16_t from = 0;
            for (auto now = clock_t_::now(); now < next; now = clock_t_::now()) {
                if (m_peer->await(packet, from, std::chrono::duration_cast<std::chrono::milliseconds>(next - now) + 1ms) &&
                    from == port) {
                    m_longest = std::max(m_longest, clock_t_::now() - answered);
                    answered = clock_t_::now();
                    ++m_answers;
                }
            }
            m_longest = std::max(m_longest, clock_t_::now() - answered);
        }
    }

    std::unique_ptr<CPeer> m_peer;
    std::atomic<bool> m_stopping{false};
    clock_t_::duration m_longest{};
    size_t m_answers = 0;
    std::thread m_thread;
};

// The descriptors of a running process open on the file.
size_t descriptorsOn(pid_t pid, const std::string& file) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ignored;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        std::error_code failed;
        if (std::filesystem::read_symlink(entry.path(), failed) == file)
            ++count;
    }
    return count;
}

} // namespace

// A flood of the transfer socket from an address of no client, at the rate the loopback takes it, while a
// hundred clients fall silent together: the request port keeps answering, and each silent client's slot
// comes back on time, at info and at debug, whose line for every datagram of the flood slows the daemon's
// reading. At info a download beside it completes; at debug the flood's datagrams may fill the socket so
// that the kernel drops the download's acknowledgements, and its outcome is only shown. A sanitizer build
// reads at info about as slowly as a release build at debug (on 2 cores one sender outran it and the
// download gave up), so there too the download is only watched.
TEST(KestreldStress, AFloodOfTheTransferSocketHoldsUpNeitherTheRequestPortNorTheGiveUps) {
    if (!haveFilesPlugin() || !std::filesystem::exists(KESTREL_ADMIN_PLUGIN))
        GTEST_SKIP() << "the local file plug-in or the console plug-in is not built";
    if (!haveProgram("curl"))
        GTEST_SKIP() << "curl is not installed (scripts/deps installs it)";
    constexpr size_t kSilent = 100;
    // A silent client's time runs out at the fourth time-out: after the time-out and three re-transmissions.
    constexpr auto kGiveUp = 4s;
    // The daemon reads at most what its socket held before it gives a client up, which a sanitizer build
    // takes several times longer to read at debug.
    constexpr auto kSlotBack = 3s * hlx::test::kSlowdown;
    // A sanitizer build beside other tests on 2 cores took up to 2.9 s to read a full socket at debug, a
    // release build a tenth of a second; reading until the flood paused kept the port silent for 11.8 s.
    constexpr auto kQuerySilence = 1s * hlx::test::kSlowdown * (hlx::test::kSlowdown > 1 ? 2 : 1);
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug" : "info");
        kestreld::test::CDaemon daemon({KESTREL_FILES_PLUGIN, KESTREL_ADMIN_PLUGIN});
        const uint16_t port = freeUdpPortIn(kFirstPort, kLastPort);
        ASSERT_NE(port, 0);
        const std::string root = daemon.folder().mkdir("root");
        daemon.writeConfig("system.plugins=kestrel_files,kestrel_admin\nrconsole.listen_on=127.0.0.1\n"
                           "system.storage.path=" +
                               daemon.folder().path() + "\ntftp.virtual_root=" + root +
                               "\ntftp.access.allow=[true]\ntftp.timeout=1s\ntftp.max_retransmits=3\n",
                           port);
        if (!debug) {
            std::string config = readFile(daemon.folder().file("kestreld.conf"));
            config = std::regex_replace(config, std::regex("system\\.log\\.levels=.*\n"),
                                        "system.log.levels=error,warning,info,audit\n");
            daemon.folder().write("kestreld.conf", config);
        }
        const std::string content = testBytes(4 * 1024 * 1024, 21);
        daemon.folder().write("root/big.bin", content);
        daemon.folder().write("root/small.bin", "small\n");
        daemon.folder().write("root/s.bin", testBytes(1000, 22));
        daemon.start({"--nodaemon"});
        ASSERT_TRUE(daemon.waitForLog("has started", 20s)) << daemon.log() << daemon.err();
        ASSERT_FALSE(kestreld::test::queryAnswer(port, "config_port").empty()) << "the console's port query";
        const uint16_t transferPort = transferPortOf(port, "small.bin");
        ASSERT_NE(transferPort, 0);

        CQueryProbe probe(port);
        CTransferFlood flood(transferPort, 1);
        const std::string local = daemon.folder().file("download.bin");
        kestreld::test::CProgramResult downloaded;
        clock_t_::time_point downloadEnded;
        std::jthread download([&] {
            downloaded = runCommand("curl -s -S --max-time " + std::to_string(20 * hlx::test::kSlowdown) +
                                    " --tftp-blksize 1468 -o " + local + " tftp://127.0.0.1:" + std::to_string(port) +
                                    "/big.bin");
            downloadEnded = clock_t_::now();
        });

        // Each silent client takes the first block and answers nothing from then on.
        const auto peers = makePeers(kSilent);
        std::vector<clock_t_::time_point> silentSince(kSilent);
        std::vector<clock_t_::time_point> asked(kSilent);
        std::vector<bool> answered(kSilent, false);
        for (size_t i = 0; i < kSilent; ++i) {
            peers[i]->send(request(kRrq, "s.bin"), port);
            asked[i] = clock_t_::now();
        }
        size_t silent = 0;
        for (const auto end = clock_t_::now() + 10s; silent < kSilent && clock_t_::now() < end;) {
            for (size_t i = 0; i < kSilent; ++i)
                if (!answered[i] && clock_t_::now() - asked[i] > 1s) {
                    peers[i]->send(request(kRrq, "s.bin"), port);
                    asked[i] = clock_t_::now();
                }
            pollAll(peers, 10ms, [&](size_t i, const bytes_t& packet, uint16_t from) {
                if (answered[i] || from != transferPort || word(packet, 0) != kData)
                    return;
                answered[i] = true;
                silentSince[i] = clock_t_::now();
                ++silent;
            });
        }
        ASSERT_EQ(silent, kSilent) << "clients that took their first block";
        const auto first = *std::min_element(silentSince.begin(), silentSince.end());
        const auto last = *std::max_element(silentSince.begin(), silentSince.end());

        // A silent transfer holds its file open until it is given up, which gives its slot back.
        const std::string held = std::filesystem::canonical(root + "/s.bin").string();
        const pid_t pid = daemon.pid();
        std::optional<clock_t_::time_point> firstBack;
        std::optional<clock_t_::time_point> allBack;
        for (const auto end = last + kGiveUp + kSlotBack + 10s; !allBack && clock_t_::now() < end;) {
            std::this_thread::sleep_for(20ms);
            const size_t open = descriptorsOn(pid, held);
            if (open < kSilent && !firstBack)
                firstBack = clock_t_::now();
            if (open == 0)
                allBack = clock_t_::now();
        }
        // Where the download is checked, the flood lasts as long as it; elsewhere it is only watched.
        const bool checkDownload = !debug && hlx::test::kSlowdown == 1;
        if (checkDownload)
            download.join();
        const uint64_t sent = flood.stop();
        const auto floodEnded = clock_t_::now();
        const auto [longestSilence, answers] = probe.stop();
        if (!checkDownload)
            download.join();
        const bool whole = downloaded.status == 0 && readFile(local) == content;
        const std::string outcome =
            !whole ? "failed: " + downloaded.output
            : downloadEnded <= floodEnded
                ? std::string("completed during the flood")
                : "completed " +
                      std::to_string(
                          std::chrono::duration_cast<std::chrono::milliseconds>(downloadEnded - floodEnded).count()) +
                      " ms after the flood ended";
        const auto since = [&last](const std::optional<clock_t_::time_point>& at) {
            return at ? std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*at - last).count()) +
                            " ms"
                      : std::string("never");
        };
        std::cout << "[ stress   ] " << (debug ? "debug" : "info") << ": " << sent << " datagrams of flood; "
                  << answers << " query answers, the longest silence " << longestSilence.count()
                  << " ms; the first slot back " << since(firstBack) << " and the last " << since(allBack)
                  << " after the last client fell silent (due at " << (kGiveUp / 1ms) << " ms); the download "
                  << outcome << std::endl;
        EXPECT_LT(longestSilence, kQuerySilence) << "the request port went unanswered";
        ASSERT_TRUE(firstBack.has_value()) << "no slot came back";
        EXPECT_GE(*firstBack, first + kGiveUp - 1s) << "a slot came back before its client's time ran out";
        ASSERT_TRUE(allBack.has_value()) << "not every slot came back";
        EXPECT_LE(*allBack, last + kGiveUp + kSlotBack) << "a slot came back late";
        if (checkDownload) {
            EXPECT_TRUE(whole) << "the download beside the flood: " << outcome;
        }
        daemon.signal(SIGTERM);
        EXPECT_EQ(daemon.waitExit(20s), 0) << daemon.err();
    }
}

// Partial uploads end with the daemon: nothing under their names, no temporary file, and what was there
// before they began stays as it was.
TEST(KestreldStress, SigtermDuringAHundredUploadsLeavesNoPartialFile) {
    if (!haveFilesPlugin())
        GTEST_SKIP() << "the local file plug-in is not built";
    constexpr size_t kUploads = 100;
    constexpr size_t kExisting = 10;
    constexpr uint16_t kBlocksSent = 3;
    CServedRoot served("tftp.upload.delete_partial=true\ntftp.timeout=20s\n", true,
                       freeUdpPortIn(kFirstPort, kLastPort));
    served.daemon.folder().mkdir("root/sub");
    served.daemon.folder().write("root/held.bin", testBytes(100 * 1024, 98));
    std::set<std::string> expected{"held.bin", "sub", "sub/whole.bin"};
    for (size_t i = 0; i < kExisting; ++i) {
        served.daemon.folder().write("root/keep" + std::to_string(i) + ".bin", testBytes(700, 100 + i));
        expected.insert("keep" + std::to_string(i) + ".bin");
    }
    ASSERT_NO_FATAL_FAILURE(startServing(served));
    const uint16_t transferPort = loggedTransferPort(served);
    ASSERT_NE(transferPort, 0);

    const std::string whole = testBytes(5000, 99);
    std::string error;
    ASSERT_TRUE(CTFTPClient(served.port).put("sub/whole.bin", whole, error)) << error;

    auto target = [](size_t i) {
        return i < kExisting ? "keep" + std::to_string(i) + ".bin"
                             : (i % 2 == 0 ? "sub/" : "") + std::string("part") + std::to_string(i) + ".bin";
    };
    const auto peers = makePeers(kUploads);
    // From none to three blocks each: some have not opened their file yet.
    const auto blocks = [](size_t i) { return static_cast<uint16_t>(i % (kBlocksSent + 1)); };
    ASSERT_EQ(sendFirstBlocks(peers, served.port, transferPort, target, blocks), kUploads) << "uploads under way";
    // Downloads under way end with them.
    std::vector<std::unique_ptr<CTFTPClient>> downloads;
    for (int i = 0; i < 20; ++i) {
        std::string first;
        downloads.push_back(std::make_unique<CTFTPClient>(served.port));
        ASSERT_TRUE(downloads.back()->startGet("held.bin", first));
    }

    const auto signalled = clock_t_::now();
    served.daemon.signal(SIGTERM);
    const int code = served.daemon.waitExit(5s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_t_::now() - signalled);
    EXPECT_EQ(code, 0) << served.daemon.err();
    std::cout << "[ stress   ] the daemon ended " << took.count() << " ms after the signal" << std::endl;

    // Every client hears that its upload ended.
    std::vector<bool> told(kUploads, false);
    for (int round = 0; round < 10 && std::count(told.begin(), told.end(), true) < static_cast<ptrdiff_t>(kUploads);
         ++round)
        pollAll(peers, 100ms, [&](size_t i, const bytes_t& packet, uint16_t from) {
            if (word(packet, 0) == kError && from == transferPort)
                told[i] = true;
        });
    EXPECT_EQ(std::count(told.begin(), told.end(), true), static_cast<ptrdiff_t>(kUploads));

    EXPECT_EQ(listTree(served.root), expected);
    for (size_t i = 0; i < kExisting; ++i)
        EXPECT_TRUE(readFile(served.root + "/keep" + std::to_string(i) + ".bin") == testBytes(700, 100 + i)) << i;
    EXPECT_TRUE(readFile(served.root + "/sub/whole.bin") == whole);
    EXPECT_NE(served.daemon.log().find("The TFTP Kestrel daemon has shut down."), std::string::npos);
}
