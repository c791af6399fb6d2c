#include "admin_daemon.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace kestrel_admin::test {

int connectTo(const std::string& address, uint16_t port) {
    const bool six = address.find(':') != std::string::npos;
    const int fd = ::socket(six ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int result = -1;
    if (six) {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(port);
        ::inet_pton(AF_INET6, address.c_str(), &to.sin6_addr);
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    } else {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

CAdminDaemon::CAdminDaemon(const std::string& lines)
    : daemon({KESTREL_FILES_PLUGIN, KESTREL_ADMIN_PLUGIN}), port(kestreld::test::freeUdpPort()) {
    root = daemon.folder().mkdir("root");
    daemon.writeConfig(lines + "system.plugins=kestrel_files,kestrel_admin\n"
                               "system.storage.path=" +
                           daemon.folder().path() +
                           "\n"
                           "tftp.virtual_root=" +
                           root +
                           "\n"
                           "tftp.access.allow=[true]\n",
                       port);
}

bool CAdminDaemon::start() {
    daemon.start({"--nodaemon"});
    return daemon.waitForLog("has started", 20s * hlx::test::kSlowdown);
}

uint16_t CAdminDaemon::consolePort() {
    if (m_consolePort == 0) {
        const std::string answer = queryAnswer(port, "config_port");
        if (!answer.empty())
            m_consolePort = static_cast<uint16_t>(std::stoul(answer));
    }
    return m_consolePort;
}

int CAdminDaemon::stop(std::chrono::milliseconds limit) {
    daemon.signal(SIGTERM);
    return daemon.waitExit(limit);
}

bool CAdminDaemon::restart() {
    if (stop() != 0)
        return false;
    daemon.folder().write("kestreld.log", "");
    m_consolePort = 0;
    return start();
}

bool CAdminDaemon::session(hlx::test::CRawConsoleClient& client, bool secure) {
    if (!client.connect(consolePort()))
        return false;
    if (secure && !client.login("", std::string(), 10000 * hlx::test::kSlowdown))
        return false;
    return client.readReply(10000 * hlx::test::kSlowdown).rfind("Connected to TFTP Kestrel on ", 0) == 0;
}

} // namespace kestrel_admin::test
