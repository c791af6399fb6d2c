/*
 * Opens a UDP front end on loopback sockets, sends it real datagrams and checks which sockets it
 * keeps, drops or reopens. The test thread drives the reactor itself, so callbacks run inside the
 * fixture's waiting helper and the plain counters need no lock. A datagram goes from the client
 * through the reactor to the receiver, which records it and may answer a registered query. Address
 * changes are faked through a descriptor that the reactor watches, and the number of times it was
 * armed tells a test that a change has been handled. The last test gives up root and therefore
 * runs in a child process.
 */
#include "ace_ext/CGeneralReactor.h"
#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CMasterController.h"
#include "extended/CUDPCallback.h"
#include "extended/CUDPFrontend.h"
#include "test_support.h"
#include "test_support/hlx_test.h"

#include <ace/Reactor.h>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
const std::string kListen = "tftp.engine.listen_on";
const std::string kPort = "tftp.engine.port";

// The front end's keys as the layer that opens it registers them, with the reader of the port.
class CFrontendNames : public hlx::CConfigNames {
public:
    CFrontendNames() {
        _add(kListen, "string - A list of endpoints the daemon should listen on.");
        _add(kPort, "int - The default daemon port to use if one is not specified.");
        // Registers how the port is read: as a number from 0 to 65535.
        _readers().add(kPort, {hlx::CConfigReader::number, 0, 65535});
    }
};

// Supplies the front end with settings and key names of its own, so each host in a test has a
// separate configuration and log.
class CFrontendHost : public hlx::test::CTestController {
public:
    config_ptr_t config() override { return m_config; }
    hlx::CConfigNames* configNames() override { return &m_names; }
    // Public so that a test can alter the configuration between two opens.
    hlx::CConfig settings{"1.0", "build", nullptr};

private:
    config_ptr_t m_config{&settings};
    CFrontendNames m_names;
};

// Stands in for the system's address notices: the test announces a change, arming takes it back.
class CFakeWatch : public hlx::platform::CIAddressWatch {
public:
    // The descriptor starts with a count of 0, which is not readable. It has to be non-blocking,
    // because arm reads until nothing is left.
    explicit CFakeWatch(int* arms) : m_arms(arms), m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~CFakeWatch() override { ::close(m_fd); }
    bool arm() override {
        ++*m_arms;
        uint64_t count;
        // The first read takes the whole count and resets it to 0, the next one fails and ends the
        // loop. Without this the descriptor would stay readable and the reactor would report the
        // same change again and again.
        while (::read(m_fd, &count, sizeof count) > 0) {
        }
        return true;
    }
    int handle() const override { return m_fd; }
    void change() const {
        // Adding 1 makes the descriptor readable, which the reactor sees in its next round.
        // Changes that come before the next arm add up and are taken back together.
        const uint64_t one = 1;
        (void)::write(m_fd, &one, sizeof one);
    }

private:
    // Points to a counter in the fixture, because the watch itself belongs to the front end.
    int* m_arms;
    int m_fd;
};

// Takes every datagram; answers registered queries with the answer's bytes, no terminating zero.
class CReceiver : public CUDPCallback {
public:
    explicit CReceiver(CMasterController* controller) : m_controller(controller) {}
    int onInput(hlx::CSockDgram& socket) override {
        char buffer[1024];
        hlx::CEndpoint sender;
        const ssize_t n = socket.recv(buffer, sizeof buffer, sender);
        // A failed receive is not recorded and returns 0, which keeps the socket even if the test
        // has set another result.
        if (n < 0)
            return 0;
        received.emplace_back(buffer, static_cast<size_t>(n));
        senders.push_back(sender.ip_address().string());
        std::string answer;
        // The length goes along with the buffer, as the received bytes have no terminating zero.
        if (m_controller->queryResponse(buffer, static_cast<size_t>(n), answer))
            socket.send(answer.data(), answer.size(), sender);
        // Returned after the datagram is recorded, so the one that brings -1 is still counted.
        return result;
    }
    std::vector<std::string> received;
    std::vector<std::string> senders;
    int result = 0;

private:
    CMasterController* m_controller;
};

// Tests that open the any address ask with AF_INET6, since that is the family of the socket they
// bind.
uint16_t freePort(int family = AF_INET) {
    return hlx::test::freeUdpPort(family);
}

// A client socket that sends to a loopback address and reads the answer.
class CClient {
public:
    // Left unbound: the system picks a source port at the first send, and answers come back to
    // that port.
    explicit CClient(int family) : m_family(family), m_fd(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~CClient() { ::close(m_fd); }
    void send(const std::string& data, uint16_t port) const {
        if (m_family == AF_INET) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        } else {
            sockaddr_in6 to{};
            to.sin6_family = AF_INET6;
            to.sin6_port = htons(port);
            to.sin6_addr = in6addr_loopback;
            ::sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }
    // Empty when nothing came within the time.
    std::string receive(int milliseconds = 2000) const {
        // Splits the time into seconds and microseconds: 2500 would give 2 and 500000.
        timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buffer[1024];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        // A timeout and an empty datagram both give an empty string, so the tests wait for answers
        // that have content.
        return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
    }

private:
    int m_family;
    int m_fd;
};

class UDPFrontend : public ::testing::Test {
protected:
    UDPFrontend()
        : reactor(new hlx::CDefaultReactor, true), receiver(&host),
          frontend(std::make_unique<CUDPFrontend>(&host, "tftp", &receiver, &reactor)) {
        auto fake = std::make_unique<CFakeWatch>(&arms);
        // The plain pointer is taken before ownership moves to the front end, and is valid as long
        // as the front end keeps the watch.
        watch = fake.get();
        frontend->setAddressWatch(std::move(fake));
    }

    // Runs the reactor until the condition holds or the time passed.
    bool runUntil(const std::function<bool()>& done, int milliseconds = 2000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            // Set anew in each round, because the reactor shortens the value by the time it
            // waited. At most 20 ms pass before the condition is looked at again.
            ACE_Time_Value wait(0, 20000);
            reactor.handle_events(wait);
        }
        // Asks once more, so that an event handled in the last round still counts after the time
        // is up.
        return done();
    }
    std::vector<std::string> logged(hlx::CException::severity_t severity) {
        std::vector<std::string> texts;
        for (const hlx::test::CTestLog::CLine& line : host.log.lines())
            if (line.severity == severity)
                texts.push_back(line.text);
        return texts;
    }

    // Members are destroyed from the bottom up: the front end goes first, while the reactor,
    // receiver, arm counter and host it was given are still there.
    CFrontendHost host;
    ACE_Reactor reactor;
    CReceiver receiver;
    int arms = 0;
    CFakeWatch* watch = nullptr;
    std::unique_ptr<CUDPFrontend> frontend;
};
} // namespace

TEST_F(UDPFrontend, ListenListWithPortsDefaultsAndFailures) {
    const bool ipv6 = hlx::test::haveIPv6Loopback();
    const uint16_t port = freePort();
    const uint16_t own = freePort(ipv6 ? AF_INET6 : AF_INET);
    // One entry without a port, one that is no endpoint, and one from a range reserved for
    // documentation, which the machine is not expected to own, so binding to it fails.
    std::string list = "127.0.0.1, not-an-endpoint:x,192.0.2.1";
    if (ipv6)
        list += ",[::1]:" + std::to_string(own);
    host.settings.set(kListen, "  " + list + " ");
    host.settings.set(kPort, std::to_string(port));
    // The stored port wins over the 69 passed here: the entry without a port listens on the stored
    // one. Bad entries are logged and skipped, and the open succeeds with what is left.
    ASSERT_TRUE(frontend->open(69, true, kListen, kPort));
    ASSERT_EQ(frontend->sockets().sockets().size(), ipv6 ? 2u : 1u);

    std::vector<std::string> expected = {"The tftp frontend is listening on 127.0.0.1:" + std::to_string(port) + "."};
    if (ipv6)
        expected.push_back("The tftp frontend is listening on [::1]:" + std::to_string(own) + ".");
    EXPECT_EQ(logged(hlx::CException::debug), expected);
    // The unreadable entry is quoted as it was written, while the readable one is shown with the
    // default port filled in.
    EXPECT_EQ(logged(hlx::CException::error),
              (std::vector<std::string>{
                  "The tftp frontend failed to create a socket for not-an-endpoint:x.",
                  "The tftp frontend failed to create a socket for 192.0.2.1:" + std::to_string(port) + "."}));

    CClient v4(AF_INET);
    v4.send("hello", port);
    ASSERT_TRUE(runUntil([&] { return receiver.received.size() == 1; }));
    EXPECT_EQ(receiver.received[0], "hello");
    if (ipv6) {
        CClient v6(AF_INET6);
        v6.send("hello6", own);
        ASSERT_TRUE(runUntil([&] { return receiver.received.size() == 2; }));
        EXPECT_EQ(receiver.senders[1], "::1");
    }
}

TEST_F(UDPFrontend, AnyAddressServesBothFamiliesAndAnswersQueries) {
    const uint16_t port = freePort(AF_INET6);
    host.registerQueryResponse("config_port", "1234,clear");
    // Without a listen setting the front end opens a single IPv6 socket on the any address, with
    // the port passed in.
    ASSERT_TRUE(frontend->open(port, false, kListen, kPort));
    EXPECT_EQ(logged(hlx::CException::debug),
              (std::vector<std::string>{"The tftp frontend is listening on [::]:" + std::to_string(port) + "."}));

    CClient v4(AF_INET);
    v4.send("config_port", port);
    ASSERT_TRUE(runUntil([&] { return receiver.received.size() == 1; }));
    // The whole answer is compared, so a terminating zero sent along would show up as a
    // difference.
    EXPECT_EQ(v4.receive(), "1234,clear");
    // An IPv4 sender reaches the IPv6 socket under its mapped address, not as plain 127.0.0.1.
    EXPECT_EQ(receiver.senders[0], "::ffff:127.0.0.1");
    if (hlx::test::haveIPv6Loopback()) {
        CClient v6(AF_INET6);
        v6.send("config_port", port);
        ASSERT_TRUE(runUntil([&] { return receiver.received.size() == 2; }));
        EXPECT_EQ(v6.receive(), "1234,clear");
        EXPECT_EQ(receiver.senders[1], "::1");
    }
}

TEST_F(UDPFrontend, NoSocketAtAllFailsTheOpen) {
    host.settings.set(kListen, "192.0.2.1:4000,bogus");
    EXPECT_FALSE(frontend->open(4000, true, kListen, kPort));
    EXPECT_EQ(logged(hlx::CException::error).back(), "Failed to create any daemon sockets.");
    // A failed open leaves the address watch unarmed.
    EXPECT_EQ(arms, 0);

    // A port held by another socket without address reuse.
    const uint16_t port = freePort(AF_INET6);
    // Takes the port first and holds it until the second front end has tried and failed.
    hlx::CSockDgram holder;
    holder.open(port);
    // A host of its own keeps the log lines of the first half out of the count below.
    CFrontendHost other;
    CReceiver otherReceiver(&other);
    CUDPFrontend second(&other, "tftp", &otherReceiver, &reactor);
    EXPECT_FALSE(second.open(port, false, kListen, kPort));
    const auto lines = other.log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "The tftp frontend failed to create a socket on port " + std::to_string(port) + ".");
    EXPECT_EQ(lines[1].text, "Failed to create any daemon sockets.");
    holder.close();
}

TEST_F(UDPFrontend, AReceiverResultOfMinusOneDropsTheSocket) {
    const uint16_t port = freePort();
    host.settings.set(kListen, "127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(frontend->open(69, false, kListen, kPort));
    // Set after the open, so the socket is registered normally and is dropped by the first
    // datagram's result.
    receiver.result = -1;
    CClient client(AF_INET);
    client.send("one", port);
    ASSERT_TRUE(runUntil([&] { return receiver.received.size() == 1; }));
    client.send("two", port);
    // A datagram that must not come can only be shown by waiting; 300 ms keeps the test short.
    EXPECT_FALSE(runUntil([&] { return receiver.received.size() == 2; }, 300));
}

// An address change reopens the sockets on the endpoints that the open read, whatever the settings hold
// since: they apply from the next open.
TEST_F(UDPFrontend, AnAddressChangeReopensOnTheEndpointsOfTheOpen) {
    const uint16_t first = freePort();
    const uint16_t port = freePort();
    // One entry brings its own port and the other takes the default, so both kinds of stored
    // endpoint are tried by the reopening.
    host.settings.set(kListen, "127.0.0.1:" + std::to_string(first) + ",127.0.0.1");
    host.settings.set(kPort, std::to_string(port));
    ASSERT_TRUE(frontend->open(69, true, kListen, kPort));
    EXPECT_EQ(arms, 1);

    const uint16_t second = freePort();
    // Changes the list and the default port. If the reopening read the settings, datagrams to the
    // first two ports would be lost.
    host.settings.set(kListen, "127.0.0.1:" + std::to_string(second));
    host.settings.set(kPort, std::to_string(freePort()));
    watch->change();
    // The second arming marks the change as handled. The condition is checked between reactor
    // rounds, so the callback has finished by then and the sockets can be used.
    ASSERT_TRUE(runUntil([&] { return arms == 2; }));
    EXPECT_EQ(logged(hlx::CException::audit),
              (std::vector<std::string>{"Processing configuration changes for local network interfaces."}));
    EXPECT_EQ(logged(hlx::CException::error), std::vector<std::string>());

    CClient client(AF_INET);
    client.send("kept", first);
    client.send("default port kept", port);
    ASSERT_TRUE(runUntil([&] { return receiver.received.size() == 2; }));
    client.send("moved", second);
    EXPECT_FALSE(runUntil([&] { return receiver.received.size() == 3; }, 300));
    // The stored port is still free: nothing was bound there.
    hlx::CSockDgram probe;
    // Binds the new port directly; a result of 0 means that it could be taken. The probe is closed
    // again, as the next open needs the port.
    EXPECT_EQ(probe._open(hlx::CEndpoint("127.0.0.1:" + std::to_string(second)), IPPROTO_UDP, false), 0);
    probe.close();

    // The next open reads the settings again.
    ASSERT_TRUE(frontend->open(69, true, kListen, kPort));
    // The same datagram to the same port now arrives, as the third one received.
    client.send("moved", second);
    ASSERT_TRUE(runUntil([&] { return receiver.received.size() == 3; }));

    // Without the watch flag only the watch is armed again.
    ASSERT_TRUE(frontend->open(69, false, kListen, kPort));
    // Counted from here, since the opens above have armed the watch as well.
    const int armsBefore = arms;
    const size_t auditsBefore = logged(hlx::CException::audit).size();
    watch->change();
    ASSERT_TRUE(runUntil([&] { return arms == armsBefore + 1; }));
    // No new audit line means that the sockets were not opened again.
    EXPECT_EQ(logged(hlx::CException::audit).size(), auditsBefore);
}

TEST_F(UDPFrontend, AfterPrivilegesWereDroppedAPrivilegedPortIsKeptNotRebound) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const int result = hlx::test::runInChild([this] {
        // A privileged port that is free; never 69.
        uint16_t privileged = 0;
        // Ports below 1024 need privileges. The search goes down from 1000 to 901 and stops at the
        // first port that can be bound; the probe is closed each time so that the front end can
        // take the port.
        for (uint16_t candidate = 1000; candidate > 900 && privileged == 0; --candidate) {
            hlx::CSockDgram probe;
            if (probe._open(hlx::CEndpoint("127.0.0.1:" + std::to_string(candidate)), IPPROTO_UDP, false) == 0)
                privileged = candidate;
            probe.close();
        }
        // The results 10 to 17 each stand for one step, as the parent sees nothing but the number.
        if (privileged == 0)
            return 10;
        const uint16_t plain = freePort();
        host.settings.set(kListen, "127.0.0.1:" + std::to_string(privileged) + ",127.0.0.1:" + std::to_string(plain));
        if (!frontend->open(69, true, kListen, kPort))
            return 11;
        // The sockets are opened before this point, while the process is still root. Afterwards
        // the privileged port could be kept but not bound again.
        host.settings.set(hlx::CConfigNames::systemPrivUid(), "65534");
        host.settings.set(hlx::CConfigNames::systemPrivGid(), "65534");
        host.applyPrivileges(host.config());
        const std::string kept = "127.0.0.1:" + std::to_string(privileged);
        const std::string keeps =
            "The tftp frontend keeps its socket on " + kept + ": the port needs the privileges that were given up.";
        watch->change();
        // The open armed the watch once, so a count of 2 means that the change has been handled.
        if (!runUntil([&] { return arms == 2; }))
            return 12;
        if (logged(hlx::CException::warning) != std::vector<std::string>{keeps})
            return 13;
        // A second privileged endpoint in the list, opened again.
        host.settings.set(kListen, "127.0.0.1:" + std::to_string(privileged) + ",127.0.0.2:" +
                                       std::to_string(privileged) + ",127.0.0.1:" + std::to_string(plain));
        if (!frontend->open(69, true, kListen, kPort))
            return 14;
        const std::string skipped = "127.0.0.2:" + std::to_string(privileged);
        if (logged(hlx::CException::warning) !=
            std::vector<std::string>{keeps, keeps,
                                     "The tftp frontend skips " + skipped +
                                         ": the port needs the privileges that were given up."})
            return 15;
        // A socket that is kept or skipped is a warning, not an error, and the plain port opened
        // again without trouble.
        if (!logged(hlx::CException::error).empty())
            return 16;
        CClient client(AF_INET);
        // Both datagrams must arrive: the first through the socket kept from before the drop, the
        // second through the one on the unprivileged port.
        client.send("still here", privileged);
        client.send("plain", plain);
        if (!runUntil([&] { return receiver.received.size() == 2; }))
            return 17;
        return 0;
    });
    EXPECT_EQ(result, 0);
}
