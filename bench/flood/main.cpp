// console-flood: loads a daemon's remote console the way hostile and busy clients would, and measures
// how long an administrator login takes meanwhile.
//
// console-flood --server 127.0.0.1:TFTPPORT [--silent 50] [--cyclers 8] [--admins 4]
//               [--request-bytes 2097152] [--probes 20] [--seconds 10] [--password ""]
//
// It asks the TFTP port for the console's port ("config_port"), then for the given time holds the
// silent connections open in their login, runs the cyclers (connect, wrong response, close) and the
// administrator sessions (each sending requests of the given size), and spreads the probe logins over
// the time. One line: logins_per_s (the cyclers' finished logins), probe_p50_ms, probe_p99_ms,
// probe_failures, admin_requests (answered), admin_relogins (sessions the console ended), admin_failures,
// silent_held.
//
// The login's cipher is the console's own, so unlike tftp-load this tool links the project's cipher.

#include "test_support/CRawConsoleClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

struct Options {
    std::string host = "127.0.0.1";
    uint16_t tftpPort = 0;
    int silent = 50;
    int cyclers = 8;
    int admins = 4;
    size_t requestBytes = 2 * 1024 * 1024;
    int probes = 20;
    double seconds = 10.0;
    std::string password;
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "console-flood: %s\n", why);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            usage(("a value is missing after " + name).c_str());
        const std::string value = argv[++i];
        if (name == "--server") {
            const size_t colon = value.rfind(':');
            if (colon == std::string::npos)
                usage("--server takes ADDRESS:PORT");
            options.host = value.substr(0, colon);
            options.tftpPort = static_cast<uint16_t>(std::stoul(value.substr(colon + 1)));
        } else if (name == "--silent") {
            options.silent = std::stoi(value);
        } else if (name == "--cyclers") {
            options.cyclers = std::stoi(value);
        } else if (name == "--admins") {
            options.admins = std::stoi(value);
        } else if (name == "--request-bytes") {
            options.requestBytes = std::stoul(value);
        } else if (name == "--probes") {
            options.probes = std::stoi(value);
        } else if (name == "--seconds") {
            options.seconds = std::stod(value);
        } else if (name == "--password") {
            options.password = value;
        } else {
            usage(("unknown option " + name).c_str());
        }
    }
    if (options.tftpPort == 0)
        usage("--server is required");
    return options;
}

// The console's port from the daemon's answer to "config_port"; 0 when none came.
uint16_t consolePort(const Options& options) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(options.tftpPort);
    ::inet_pton(AF_INET, options.host.c_str(), &to.sin_addr);
    uint16_t port = 0;
    for (int attempt = 0; attempt < 50 && port == 0; ++attempt) {
        static const char query[] = "config_port";
        ::sendto(fd, query, sizeof query - 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 200) != 1)
            continue;
        char answer[64] = {};
        if (::recv(fd, answer, sizeof answer - 1, 0) > 0)
            port = static_cast<uint16_t>(std::strtoul(answer, nullptr, 10));
    }
    ::close(fd);
    return port;
}

bool adminLogin(hlx::test::CRawConsoleClient& client, uint16_t port, const std::string& password) {
    return client.connect(port) && client.login(password, std::string(), 10000) &&
           client.readReply(10000).rfind("Connected to ", 0) == 0;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return -1.0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    return values[at];
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    const uint16_t port = consolePort(options);
    if (port == 0) {
        std::fprintf(stderr, "console-flood: no console port from %s:%u\n", options.host.c_str(), options.tftpPort);
        return 1;
    }
    const auto end = clock_type::now() + std::chrono::duration_cast<clock_type::duration>(
                                             std::chrono::duration<double>(options.seconds));

    // Silent clients: connected, challenge read, never answering.
    std::vector<std::unique_ptr<hlx::test::CRawConsoleClient>> silent;
    int held = 0;
    for (int i = 0; i < options.silent; ++i) {
        silent.push_back(std::make_unique<hlx::test::CRawConsoleClient>());
        if (silent.back()->connect(port) && !silent.back()->readChallenge(10000).empty())
            ++held;
    }

    std::atomic<long> cycles{0};
    std::atomic<long> adminRequests{0};
    std::atomic<int> adminFailures{0};
    std::atomic<long> adminRelogins{0};
    std::vector<std::thread> threads;
    const auto started = clock_type::now();
    for (int i = 0; i < options.cyclers; ++i)
        threads.emplace_back([&] {
            while (clock_type::now() < end) {
                hlx::test::CRawConsoleClient client;
                if (client.connect(port) && client.login("a wrong password", std::string(), 10000) &&
                    client.closedWithoutData(10000))
                    ++cycles;
            }
        });
    const std::string request = "set_session\nfiller=" + std::string(options.requestBytes, 'x') + "\n\n";
    for (int i = 0; i < options.admins; ++i)
        threads.emplace_back([&] {
            // The console refuses a request above its limit (1 MiB) and may end the session: the
            // administrator then logs in again and goes on.
            hlx::test::CRawConsoleClient client;
            bool loggedIn = false;
            while (clock_type::now() < end) {
                if (!loggedIn && !(loggedIn = adminLogin(client, port, options.password))) {
                    ++adminFailures;
                    return;
                }
                if (client.request(request, 20000).empty()) {
                    loggedIn = false;
                    ++adminRelogins;
                    continue;
                }
                ++adminRequests;
            }
        });

    std::vector<double> probeMs;
    int probeFailures = 0;
    const auto gap = std::chrono::duration<double>(options.seconds) / std::max(1, options.probes + 1);
    for (int i = 0; i < options.probes; ++i) {
        std::this_thread::sleep_until(started + std::chrono::duration_cast<clock_type::duration>(gap * (i + 1)));
        hlx::test::CRawConsoleClient client;
        const auto before = clock_type::now();
        if (adminLogin(client, port, options.password))
            probeMs.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - before).count());
        else
            ++probeFailures;
    }
    for (std::thread& thread : threads)
        thread.join();
    const double elapsed = std::chrono::duration<double>(clock_type::now() - started).count();
    silent.clear();

    std::printf("logins_per_s=%.1f probe_p50_ms=%.1f probe_p99_ms=%.1f probe_failures=%d admin_requests=%ld "
                "admin_relogins=%ld admin_failures=%d silent_held=%d\n",
                static_cast<double>(cycles.load()) / elapsed, percentile(probeMs, 0.5), percentile(probeMs, 0.99),
                probeFailures, adminRequests.load(), adminRelogins.load(), adminFailures.load(), held);
    return probeFailures == 0 && adminFailures.load() == 0 && held == options.silent ? 0 : 1;
}
