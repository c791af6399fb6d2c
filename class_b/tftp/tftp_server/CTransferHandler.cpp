/*
 * Owns the UDP socket that running transfers share and connects it to the ACE reactor. Opening it
 * reads the configured port, binds and tunes the socket, then registers it; from then on each
 * readable event goes straight to the engine, which reads the datagrams itself. The reactor knows
 * the socket by its handle, so registration is undone before the socket is closed or replaced.
 */
#include "tftp_server/CTransferHandler.h"

#include "extended/CConfig.h"
#include "extended/CConfigReaders.h"
#include "extended/CLog.h"
#include "standard/CException.h"
#include "tftp_interfaces/CITFTPController.h"
#include "tftp_server/CDatagramIO.h"
#include "tftp_server/CTFTPConfigNames.h"
#include "tftp_server/CTFTPServer.h"

#include <ace/Reactor.h>

namespace {
constexpr ACE_Reactor_Mask kMask = ACE_Event_Handler::READ_MASK | ACE_Event_Handler::EXCEPT_MASK;
constexpr uint16_t kServicePort = 69;
} // namespace

CTransferHandler::CTransferHandler(CTFTPServer* engine, CITFTPController* controller, ACE_Reactor* reactor)
    : ACE_Event_Handler(nullptr, 0), m_reactor(reactor), m_controller(controller), m_engine(engine) {}

CTransferHandler::~CTransferHandler() {
    _deregister();
    m_socket.close();
}

bool CTransferHandler::open() {
    try {
        // On a repeated open this must precede _createSocket, which closes the old socket and so
        // loses the handle that remove_handler needs.
        _deregister();
        if (!_createSocket())
            return false;
        _register();
        return true;
    } catch (hlx::CException& e) {
        e.addToStack(m_controller->exceptionFacade());
        m_controller->exceptionFacade()->flush();
        return false;
    }
}

bool CTransferHandler::_createSocket() {
    uint16_t port = 0;
    {
        CMasterController::config_ptr_t config = m_controller->config();
        const std::string& key = CTFTPConfigNames::tftpTransferPort();
        port = static_cast<uint16_t>(hlx::CConfigReaders::of(*m_controller).number(key, config->get(key), 0));
    }
    m_socket.close();
    m_socket.open(port);
    hlx::CEndpoint local;
    if (m_socket.get_local_addr(local) != 0) {
        // Saved first, because closing the socket can overwrite errno.
        const int error = errno;
        m_socket.close();
        HLX_THROW_SYS("CTransferHandler::_createSocket", HLX_MSG("Failed to open a datagram socket."), error);
    }
    // Read back from the socket because a configured port of 0 lets the system choose one.
    m_port = local.port();
    // On port 69 new requests arrive here too, so the engine hands read and write requests from
    // this socket to its request processor.
    m_takesRequests = m_port == kServicePort;
    const CDatagramIO::CBufferSizes sizes = CDatagramIO::configure(m_socket.get_handle());
    // The read before a give-up takes what had arrived when the engine's pass began, and no more.
    CDatagramIO::enableArrivalTime(m_socket.get_handle());
    m_datagramsHeld = CDatagramIO::datagramsHeld(sizes.receive);
    if (m_controller->logger()->debugEnabled())
        m_controller->logger()->log(hlx::CException::debug,
                                    HLX_MSG("The transfer socket's buffers are %1 bytes for receiving and %2 "
                                            "bytes for sending.")
                                        .push(sizes.receive)
                                        .push(sizes.send),
                                    0);
    return true;
}

void CTransferHandler::_register() {
    if (m_reactor->register_handler(m_socket.get_handle(), this, kMask) == 0)
        m_registered = true;
}

void CTransferHandler::_deregister() {
    if (!m_registered)
        return;
    // DONT_CALL keeps ACE from calling handle_close on this object, which matters when the
    // destructor is running.
    m_reactor->remove_handler(m_socket.get_handle(), kMask | ACE_Event_Handler::DONT_CALL);
    m_registered = false;
}

int CTransferHandler::handle_input(ACE_HANDLE) {
    m_engine->_onTransferPacket(m_socket);
    // Zero keeps the handler registered; -1 would make the reactor remove it, leaving m_registered
    // wrong.
    return 0;
}

int CTransferHandler::handle_exception(ACE_HANDLE) {
    return 0;
}

int CTransferHandler::handle_signal(int, siginfo_t*, ucontext_t*) {
    return 0;
}
