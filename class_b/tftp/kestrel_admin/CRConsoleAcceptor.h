#pragma once

#include "ace_ext/CGeneralReactor.h"
#include "extended/CAsyncCommand.h"
#include "extended/CCommandQueueTask.h"
#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CConfigReaders.h"
#include "extended/CLog.h"
#include "extended/CMasterController.h"
#include "kestrel_admin/CRConsoleHandlerSet.h"
#include "kestrel_admin/CRConsoleListenPlan.h"
#include "rconsole_base/CIRConsoleMaster.h"
#include "rconsole_base/CRConsoleHandler.h"
#include "rconsole_base/encryption_setting.h"
#include "security/CBlowfish.h"
#include "standard/CEndpoint.h"
#include "standard/CInterfaceEnum.h"
#include "standard/hlx_text.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Stream.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <set>
#include <string>
#include <sys/socket.h>

template <class T>
class CRConsoleAcceptor;

// Removes a handler whose session has ended, on the acceptor's thread.
template <class T>
class CCmdDeactivateTask : public CAsyncCommand {
public:
    CCmdDeactivateTask(CRConsoleAcceptor<T>* acceptor, CRConsoleHandler* handler)
        : CAsyncCommand("deactivate-rconsole-handler"), m_acceptor(acceptor), m_handler(handler) {}
    void execute(uint32_t) override { m_acceptor->_removeHandler(m_handler); }
    // Nobody waits for it.
    void complete() override {}

private:
    CRConsoleAcceptor<T>* m_acceptor;
    CRConsoleHandler* m_handler;
};

// Tells the acceptor, on its thread, that a handler's login is over.
template <class T>
class CCmdLoginEnded : public CAsyncCommand {
public:
    CCmdLoginEnded(CRConsoleAcceptor<T>* acceptor, CRConsoleHandler* handler)
        : CAsyncCommand("rconsole-login-ended"), m_acceptor(acceptor), m_handler(handler) {}
    void execute(uint32_t) override { m_acceptor->_loginOver(m_handler); }
    void complete() override {}

private:
    CRConsoleAcceptor<T>* m_acceptor;
    CRConsoleHandler* m_handler;
};

// The console's listening task ("rconsole-acceptor"): listens on the console's endpoints, publishes
// their port as the UDP port answer, and starts one handler task per connection without waiting for its
// login. At most kMaxLogins logins run at once; while that many do, the listening sockets leave the
// reactor and further clients wait in the listen backlog. They leave it too for a while when the process
// has no descriptor left for a connection or for its session, since a waiting connection keeps the
// socket readable.
// Handlers, their set and the sockets are used on the acceptor's thread only; handlers reach it through
// its command queue.
//
// The mode (encrypted or clear), the endpoints and the port answer are read once, when the acceptor
// starts; every handler gets that mode.
template <class T>
class CRConsoleAcceptor : public CCommandQueueTask<hlx::CSTGeneralReactor>, public CIRConsoleMaster {
public:
    static constexpr size_t kMaxLogins = 64;
    static constexpr int kBacklog = 2147483647;
    // How long the listening sockets stay out of the reactor once the process ran out of descriptors.
    static constexpr int64_t kDescriptorWaitMicroseconds = 1000000;

    explicit CRConsoleAcceptor(CMasterController* controller)
        : CCommandQueueTask<hlx::CSTGeneralReactor>(controller, "rconsole-acceptor", 1), m_controller(controller),
          m_handlers(controller) {}

    ~CRConsoleAcceptor() override {
        // The thread has closed everything when it ran; a task that never ran has nothing open.
        _closeSockets();
    }

    // 0 when at least one endpoint listens, else 2. Also reads (and makes) the key file, once, while
    // the process still has its privileges.
    int32_t threadInit() override {
        try {
            CRConsoleHandler::loadKeyFileCipher(*m_controller, T::kDefaultKeyFileName, m_cipher);
            return _listen();
        } catch (hlx::CException& e) {
            _reportException(e);
            return 2;
        }
    }

    int32_t threadMain() override {
        eventLoop(nullptr);
        _closeSockets();
        _log(hlx::CException::debug, HLX_MSG("Closing remote console handlers...."));
        m_handlers.closeAll();
        m_inLogin.clear();
        _log(hlx::CException::debug, HLX_MSG("The remote console has shut down."));
        return 0;
    }

    int handle_input(ACE_HANDLE handle) override {
        const auto found = m_sockets.find(handle);
        if (found == m_sockets.end()) {
            _log(hlx::CException::error, HLX_MSG("The remote console failed to find an acceptor for a descriptor."));
            return 0;
        }
        ACE_SOCK_Stream stream;
        if (found->second->accept(stream, nullptr, nullptr, 1) == -1) {
            const int error = errno;
            // A connection that went away before it was taken is nothing to report.
            if (error == EWOULDBLOCK || error == EAGAIN)
                return 0;
            if (_noDescriptor(static_cast<uint32_t>(error))) {
                if (_waitForDescriptors())
                    _log(hlx::CException::error, HLX_MSG("The remote console failed to accept a connection."),
                         static_cast<uint32_t>(error));
                return 0;
            }
            _log(hlx::CException::error, HLX_MSG("The remote console failed to accept a connection."),
                 static_cast<uint32_t>(error));
            return 0;
        }
        // A reply's last segment must not wait for the client's delayed acknowledgement (up to 40 ms a page).
        int one = 1;
        stream.set_option(ACE_IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        _startHandler(stream.get_handle());
        return 0;
    }

    // The wait for descriptors is over: listen again (a socket still short of them waits once more).
    int handle_timeout(const ACE_Time_Value&, const void*) override {
        m_timer = -1;
        m_waitingForDescriptors = false;
        _updateListening();
        return 0;
    }

    void deactivate(CRConsoleHandler* handler) override {
        sendCommand(CAsyncCommandPtr(new CCmdDeactivateTask<T>(this, handler)));
    }

    void loginEnded(CRConsoleHandler* handler) override {
        sendCommand(CAsyncCommandPtr(new CCmdLoginEnded<T>(this, handler)));
    }

    // For the tests: what the acceptor holds, read on its thread or after it ended.
    size_t handlerCount() const { return m_handlers.size(); }
    size_t socketCount() const { return m_sockets.size(); }

protected:
    // A new listening socket object; the tests make it fail.
    virtual ACE_SOCK_Acceptor* _newSocket() { return new ACE_SOCK_Acceptor(); }

private:
    friend class CCmdDeactivateTask<T>;
    friend class CCmdLoginEnded<T>;

    int32_t _listen() {
        m_secure = hlx::encryptionEnabled(*m_controller);
        const bool secure = m_secure;
        std::string listenText;
        uint16_t port = 0;
        std::string password;
        {
            CMasterController::config_ptr_t config = m_controller->config();
            listenText = config->get("rconsole.listen_on");
            // The port is the default endpoints' only: with endpoints listed it is not read at all.
            const std::string& portKey = hlx::CConfigNames::rconsolePort();
            if (listenText.empty())
                port = static_cast<uint16_t>(
                    hlx::CConfigReaders::of(*m_controller).number(portKey, config->get(portKey), 0));
            password = config->get("rconsole.password");
        }
        const bool explicitEndpoints = !listenText.empty();
        if (!explicitEndpoints)
            listenText = kestrel_admin::defaultListenText(port, !CInterfaceEnum::interfaces(AF_INET6).empty(),
                                                           !CInterfaceEnum::interfaces(AF_INET).empty(), !secure);
        if (!secure)
            _log(hlx::CException::warning,
                 explicitEndpoints
                     ? HLX_MSG("The remote console runs in clear mode: every connection gets administrator rights "
                               "without a login, on the endpoints of rconsole.listen_on.")
                     : HLX_MSG("The remote console runs in clear mode: every connection gets administrator rights "
                               "without a login. It listens on loopback only; rconsole.listen_on opens it to the "
                               "network."));

        uint16_t previousPort = 0;
        size_t opened = 0;
        std::string listening;
        std::string rest = listenText;
        std::string entry;
        while (hlx::next_token(rest, ',', entry)) {
            hlx::ltrimSet(entry, " \t");
            hlx::rtrimSet(entry, " \t");
            if (entry.empty())
                continue;
            if (_open(entry, previousPort, opened == 0, listening))
                ++opened;
        }
        if (secure && password.empty() && !listening.empty())
            _log(hlx::CException::warning,
                 HLX_MSG("The remote console has no rconsole.password: the empty password logs in as administrator "
                         "from this host only (the console listens on %1); set a password with admin_password.")
                     .push(listening));
        return opened > 0 ? 0 : 2;
    }

    // Opens and registers one entry; true when its socket was opened (even if registering failed). The
    // endpoint of a socket that listens is added to the list.
    bool _open(const std::string& entry, uint16_t& previousPort, bool first, std::string& listening) {
        hlx::CEndpoint endpoint;
        if (!endpoint.set(entry, false)) {
            _log(hlx::CException::error, HLX_MSG("The remote console failed to listen on '%1'.").push(entry));
            return false;
        }
        if (endpoint.port() == 0)
            endpoint.port(previousPort);
        std::unique_ptr<ACE_SOCK_Acceptor> socket;
        try {
            socket.reset(_newSocket());
        } catch (const std::bad_alloc&) {
        }
        if (!socket) {
            _log(hlx::CException::error, HLX_MSG("The remote console failed to create an acceptor."));
            return false;
        }
        // An IPv6 socket takes IPv6 only, so that "0.0.0.0" can take the same port.
        const int family = endpoint.protocol_family();
        if (socket->open(endpoint, 1, family, kBacklog, 0, family == AF_INET6 ? 1 : 0) == -1) {
            _log(hlx::CException::error, HLX_MSG("The remote console failed to listen on '%1'.").push(entry),
                 static_cast<uint32_t>(errno));
            return false;
        }
        // Accepting never blocks the loop on a connection that went away.
        socket->enable(ACE_NONBLOCK);
        ACE_INET_Addr local;
        socket->get_local_addr(local);
        const hlx::CEndpoint bound(local);
        if (first)
            _registerPort(bound.port());
        previousPort = bound.port();
        const ACE_HANDLE handle = socket->get_handle();
        if (reactor()->register_handler(handle, this, ACE_Event_Handler::ACCEPT_MASK) == -1) {
            _log(hlx::CException::error,
                 HLX_MSG("The remote console failed to register a descriptor for '%1'.").push(entry),
                 static_cast<uint32_t>(errno));
            socket->close();
            return true;
        }
        m_sockets.emplace(handle, socket.release());
        _log(hlx::CException::debug, HLX_MSG("The remote console is listening on %1.").push(bound.string()));
        listening += (listening.empty() ? "" : ", ") + bound.string();
        return true;
    }

    void _registerPort(uint16_t port) {
        std::string answer = std::to_string(port);
        if (!m_secure)
            answer += ",clear";
        m_controller->registerQueryResponse("query_rconsole_port", answer);
        m_controller->registerQueryResponse("config_port", answer);
    }

    void _startHandler(ACE_HANDLE handle) {
        T* handler = nullptr;
        try {
            handler = new T(m_controller, handle, this, m_cipher, m_secure);
        } catch (hlx::CException& e) {
            ACE_OS::closesocket(handle);
            _startFailed(e);
            return;
        } catch (...) {
            ACE_OS::closesocket(handle);
            throw;
        }
        m_handlers.add(handler);
        m_inLogin.insert(handler);
        int32_t result = -1;
        try {
            result = handler->run();
        } catch (hlx::CException& e) {
            _startFailed(e);
        }
        if (result != 0) {
            m_handlers.remove(handler);
            m_inLogin.erase(handler);
            CRConsoleHandlerSet::destroy(handler);
            return;
        }
        // Only a session that starts shows that descriptors are free again: an accepted connection
        // may still leave none for its session.
        m_descriptorsShort = false;
        if (m_inLogin.size() >= kMaxLogins) {
            m_loginsFull = true;
            _updateListening();
        }
    }

    void _removeHandler(CRConsoleHandler* handler) {
        _loginOver(handler);
        if (m_handlers.remove(handler))
            CRConsoleHandlerSet::destroy(handler);
    }

    void _loginOver(CRConsoleHandler* handler) {
        if (m_inLogin.erase(handler) != 0 && m_loginsFull && m_inLogin.size() < kMaxLogins) {
            m_loginsFull = false;
            _updateListening();
        }
    }

    static bool _noDescriptor(uint32_t error) {
        return error == static_cast<uint32_t>(EMFILE) || error == static_cast<uint32_t>(ENFILE);
    }

    // A session that could not start; for want of descriptors it goes the way of a failed accept.
    void _startFailed(hlx::CException& e) {
        if (!_noDescriptor(e.errorCode()) || _waitForDescriptors()) {
            _reportException(e);
            return;
        }
        m_controller->exceptionFacade()->clear();
    }

    // No descriptor for the waiting connection or its session: stop listening for a while rather than
    // being woken for the waiting connections again and again. True for the first failure since a
    // session last started, the one to log.
    bool _waitForDescriptors() {
        const bool first = !m_descriptorsShort;
        m_descriptorsShort = true;
        if (m_waitingForDescriptors)
            return first;
        const ACE_Time_Value wait(0, static_cast<suseconds_t>(kDescriptorWaitMicroseconds));
        m_timer = reactor()->schedule_timer(this, nullptr, wait);
        // Without a timer nothing would bring the sockets back: keep listening.
        if (m_timer == -1)
            return first;
        m_waitingForDescriptors = true;
        _updateListening();
        return first;
    }

    // The listening sockets are in the reactor exactly when neither the login bound nor a wait for
    // descriptors holds them out.
    void _updateListening() {
        const bool listen = !m_loginsFull && !m_waitingForDescriptors;
        if (listen == m_listening)
            return;
        m_listening = listen;
        for (const auto& socket : m_sockets) {
            if (listen)
                reactor()->register_handler(socket.first, this, ACE_Event_Handler::ACCEPT_MASK);
            else
                reactor()->remove_handler(socket.first,
                                          ACE_Event_Handler::ACCEPT_MASK | ACE_Event_Handler::DONT_CALL);
        }
    }

    void _closeSockets() {
        if (m_timer != -1) {
            reactor()->cancel_timer(m_timer);
            m_timer = -1;
        }
        for (const auto& socket : m_sockets) {
            if (m_listening)
                reactor()->remove_handler(socket.first,
                                          ACE_Event_Handler::ACCEPT_MASK | ACE_Event_Handler::DONT_CALL);
            socket.second->close();
            delete socket.second;
        }
        m_sockets.clear();
    }

    void _log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t errorCode = 0) {
        CLog* log = m_controller->logger();
        if (log != nullptr)
            log->log(severity, message, errorCode);
    }

    CMasterController* m_controller;
    CRConsoleHandlerSet m_handlers;
    std::map<ACE_HANDLE, ACE_SOCK_Acceptor*> m_sockets;
    hlx::CBlowfish m_cipher;
    // Handlers started and still in their login.
    std::set<CRConsoleHandler*> m_inLogin;
    bool m_secure = true;
    // Whether the listening sockets are in the reactor, and what holds them out.
    bool m_listening = true;
    bool m_loginsFull = false;
    bool m_waitingForDescriptors = false;
    // Accepting or starting a session failed for want of descriptors since a session last started.
    bool m_descriptorsShort = false;
    long m_timer = -1;
};
