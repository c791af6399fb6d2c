#pragma once

// kestreld with the local file plug-in and the console plug-in, on loopback, for the console's
// end-to-end tests: the daemon's folder holds its storage (the key file), its log and a served root.

#include "kestreld_process.h"
#include "test_support/CRawConsoleClient.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace kestrel_admin::test {

using kestreld::test::queryAnswer;

// A TCP connection to the address and port, or -1.
int connectTo(const std::string& address, uint16_t port);

class CAdminDaemon {
public:
    // Lines that follow the daemon's own: those of the test win over the defaults below them, since of
    // equal keys the first one counts.
    explicit CAdminDaemon(const std::string& lines = "rconsole.listen_on=127.0.0.1\n");

    // Starts and waits until the daemon serves; false (with the log in the failure) when it did not.
    bool start();
    // The console port from the port answer (0 when none came).
    uint16_t consolePort();
    // SIGTERM and the exit code (-1 when it did not end in time).
    int stop(std::chrono::milliseconds limit = std::chrono::seconds(20 * hlx::test::kSlowdown));
    // Stops the daemon (which must end with 0), empties its log and starts it again on its configuration
    // as it is now; false as start gives it.
    bool restart();

    // A raw client connected to the console on 127.0.0.1, logged in as the administrator with the
    // blank password (or in clear mode), its banner read; false when any of that failed.
    bool session(hlx::test::CRawConsoleClient& client, bool secure = true);

    kestreld::test::CDaemon daemon;
    uint16_t port;
    std::string root;

private:
    uint16_t m_consolePort = 0;
};

} // namespace kestrel_admin::test
