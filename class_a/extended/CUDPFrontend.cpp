#include "extended/CUDPFrontend.h"

#include "ace_ext/CGeneralReactorBase.h"
#include "extended/CConfig.h"
#include "extended/CConfigReaders.h"
#include "extended/CLog.h"
#include "extended/CMasterController.h"
#include "extended/CUDPCallback.h"

#include <ace/Reactor.h>

namespace {
constexpr ACE_Reactor_Mask kSocketMask = ACE_Event_Handler::READ_MASK | ACE_Event_Handler::EXCEPT_MASK;
} // namespace

CUDPFrontend::CUDPFrontend(CMasterController* controller, const std::string& name, CUDPCallback* receiver,
                           ACE_Reactor* reactor)
    : ACE_Event_Handler(reactor), m_sockets(std::make_unique<CUDPSocketSet>(controller, name)),
      m_controller(controller), m_receiver(receiver) {}

CUDPFrontend::~CUDPFrontend() {
    close();
    m_sockets.reset();
}

void CUDPFrontend::setAddressWatch(std::unique_ptr<hlx::platform::CIAddressWatch> watch) {
    _unwatchAddresses();
    m_watch = std::move(watch);
}

bool CUDPFrontend::open(uint16_t defaultPort, bool watch, const std::string& listenKey, const std::string& portKey) {
    m_watching = watch;
    m_listenKey = listenKey;
    m_portKey = portKey;
    close();
    {
        CMasterController::config_ptr_t config = m_controller->config();
        m_listen = config->get(m_listenKey, std::string());
        m_defaultPort = static_cast<uint16_t>(
            hlx::CConfigReaders::of(*m_controller).number(m_portKey, config->get(m_portKey), defaultPort));
    }
    if (!_openSockets())
        return false;
    _registerSockets();
    _watchAddresses();
    return true;
}

void CUDPFrontend::close() {
    _unregisterSockets();
    _unwatchAddresses();
}

bool CUDPFrontend::_openSockets() {
    m_handles.clear();
    if (m_sockets->open(m_listen, m_defaultPort)) {
        for (const hlx::CSockDgram& socket : m_sockets->sockets())
            m_handles[socket.get_handle()] = socket;
        return true;
    }
    m_controller->logger()->log(hlx::CException::error, HLX_MSG("Failed to create any daemon sockets."), 0);
    return false;
}

void CUDPFrontend::_registerSockets() {
    for (const auto& entry : m_handles)
        reactor()->register_handler(entry.first, this, kSocketMask);
}

void CUDPFrontend::_unregisterSockets() {
    if (reactor() == nullptr)
        return;
    for (const auto& entry : m_handles)
        reactor()->remove_handler(entry.first, kSocketMask | ACE_Event_Handler::DONT_CALL);
}

void CUDPFrontend::_watchAddresses() {
    if (!m_watch)
        m_watch = hlx::platform::createAddressWatch();
    // Arming also discards the changes seen so far; the handle stays the same, so one registration serves.
    m_watch->arm();
    if (m_watchRegistered || m_watch->handle() < 0)
        return;
    // Only the framework's reactors wait on events; on another the watch stays off.
    auto* events =
        dynamic_cast<hlx::CGeneralReactorBase*>(reactor() != nullptr ? reactor()->implementation() : nullptr);
    if (events != nullptr && events->registerEventHandler(this, m_watch->handle(), false) >= 0)
        m_watchRegistered = true;
}

void CUDPFrontend::_unwatchAddresses() {
    if (!m_watchRegistered)
        return;
    reactor()->remove_handler(m_watch->handle(), ACE_Event_Handler::ALL_EVENTS_MASK | ACE_Event_Handler::DONT_CALL);
    m_watchRegistered = false;
}

int CUDPFrontend::handle_input(ACE_HANDLE handle) {
    return m_receiver->onInput(m_handles[handle]);
}

int CUDPFrontend::handle_exception(ACE_HANDLE handle) {
    return m_receiver->onException(m_handles[handle]);
}

int CUDPFrontend::handle_signal(int signal, siginfo_t* info, ucontext_t* context) {
    if (info == nullptr || !m_watch || info->si_fd != m_watch->handle())
        return m_receiver->onSignal(signal, info, context);
    if (m_watching) {
        m_controller->logger()->log(hlx::CException::audit,
                                    HLX_MSG("Processing configuration changes for local network interfaces."), 0);
        _unregisterSockets();
        // The endpoints of the start: values stored since apply from the next start. A failure must not
        // escape into the reactor; the next change tries again.
        try {
            if (_openSockets())
                _registerSockets();
        } catch (hlx::CException& e) {
            e.addToStack(m_controller->exceptionFacade());
            m_controller->exceptionFacade()->flush();
            m_controller->logger()->log(hlx::CException::error, HLX_MSG("Failed to create any daemon sockets."), 0);
        }
    }
    m_watch->arm();
    return 0;
}
