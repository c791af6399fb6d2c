#include "platform/service_control.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace hlx::platform {

namespace {
sigset_t controlSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2})
        sigaddset(&set, signal);
    return set;
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}
} // namespace

bool startedByServiceManager() {
    return isSet("NOTIFY_SOCKET") || isSet("INVOCATION_ID");
}

bool notifyServiceManager(const std::string& state) {
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (path == nullptr || (path[0] != '/' && path[0] != '@'))
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(path);
    if (length >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path, length);
    // An abstract name starts with a zero byte and is not terminated.
    if (path[0] == '@')
        address.sun_path[0] = '\0';
    const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + (path[0] == '/'));
    const int handle = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return false;
    const ssize_t sent =
        ::sendto(handle, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), size);
    const int error = errno;
    ::close(handle);
    errno = error;
    return sent == static_cast<ssize_t>(state.size());
}

void ignoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

void blockControlSignals() {
    const sigset_t set = controlSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CSignalThread::~CSignalThread() {
    stop();
}

bool CSignalThread::start(handler_t handler) {
    if (m_thread.joinable())
        return false;
    blockControlSignals();
    m_handler = std::move(handler);
    m_stopping = false;
    try {
        m_thread = std::thread([this] { _run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CSignalThread::stop() {
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    // SIGHUP is one of the waited signals and means nothing, so it only wakes the thread.
    pthread_kill(m_thread.native_handle(), SIGHUP);
    m_thread.join();
}

void CSignalThread::_run() {
    const sigset_t set = controlSignals();
    while (!m_stopping) {
        siginfo_t info;
        const int signal = sigwaitinfo(&set, &info);
        if (signal < 0 || m_stopping)
            continue;
        switch (signal) {
        case SIGTERM:
        case SIGINT:
            m_handler(CServiceControl::stop);
            break;
        case SIGUSR1:
            m_handler(CServiceControl::pause);
            break;
        case SIGUSR2:
            m_handler(CServiceControl::resume);
            break;
        default:
            break;
        }
    }
}

} // namespace hlx::platform
