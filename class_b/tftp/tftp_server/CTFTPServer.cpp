/*
 * Runs the TFTP engine: init() builds the parts and reads the settings, then run() serves the
 * transfers on the calling thread until a shutdown is requested. The deadline queue owns the
 * transfers, while a map keyed by peer address finds the running ones. Each pass of the loop
 * services what is due and then waits for events no longer than the earliest deadline allows. The
 * loop holds the transfer lock except during that wait, so the methods that count or list
 * transfers get their turn then.
 */
#include "tftp_server/CTFTPServer.h"

#include "ace_ext/CGeneralReactor.h"
#include "extended/CConfig.h"
#include "extended/CConfigReaders.h"
#include "extended/CLog.h"
#include "extended/CShutdownNotifier.h"
#include "extended/CUDPFrontend.h"
#include "standard/CGuard.h"
#include "standard/hlx_text.h"
#include "tftp_base/CTFTPEval.h"
#include "tftp_interfaces/CIDescriptor.h"
#include "tftp_interfaces/CITFTPFDManager.h"
#include "tftp_interfaces/CStateEvent.h"
#include "tftp_server/CDatagramBatch.h"
#include "tftp_server/CDatagramIO.h"
#include "tftp_server/CRequestProcessor.h"
#include "tftp_server/CTFTPConfigNames.h"
#include "tftp_server/CTFTPPacket.h"
#include "tftp_server/CTFTPPacketSender.h"
#include "tftp_server/CTransferHandler.h"

#include <ace/Reactor.h>
#include <ace/Time_Value.h>
#include <cerrno>
#include <climits>
#include <algorithm>
#include <exception>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {
constexpr uint16_t kRequestPort = 69;
constexpr uint32_t kDefaultBlockSize = 512;

// Gives null when the controller's evaluator is of another type. The constructor accepts that, and
// _readConfig() turns it into a start failure.
CTFTPEval* evaluatorOf(CITFTPController* controller) {
    return dynamic_cast<CTFTPEval*>(controller->evaluator());
}

// Strips every trailing slash and backslash, so a path made of nothing else, such as "/", becomes
// empty.
std::string trimmedPath(const std::string& value) {
    std::string path = value;
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}
} // namespace

CTFTPServer::CTFTPServer(CITFTPController* controller)
    : CTFTPServerBase(controller), m_logger(controller->logger()), m_virtualRoot(evaluatorOf(controller)),
      m_preprocessor(evaluatorOf(controller)), m_accessAllow(evaluatorOf(controller)),
      m_overwriteAllow(evaluatorOf(controller)) {
    // The second argument makes the ACE reactor own its implementation, so deleting m_reactor
    // frees both.
    m_reactor = new ACE_Reactor(new hlx::CDefaultReactor(nullptr, nullptr, nullptr, 0, nullptr, true, -1), true);
    m_shutdownNotifier = new CShutdownNotifier(m_reactor);
}

// The order follows who points at whom. The handler, frontend and shutdown notifier were given the
// reactor, so they go before it; the frontend also holds a plain pointer to the request processor,
// and the sender one to the packet, so each goes before what it points to.
CTFTPServer::~CTFTPServer() {
    m_transferHandler.reset();
    m_sender.reset();
    m_frontend.reset();
    m_requestProcessor.reset();
    delete m_shutdownNotifier;
    m_transfers.clear();
    // Each popped transfer is freed as the returned pointer is dropped. The map was cleared
    // before, since its entries refer to these transfers.
    while (m_deadlineQueue.pop() != nullptr) {
    }
    delete m_reactor;
    m_packet.reset();
}

// Returns 0 on success and 100 after reporting an hlx exception; other exceptions pass to the
// caller. The parts are built before the settings are read, and both sockets are opened after
// that.
int32_t CTFTPServer::init() {
    try {
        m_packet = std::make_unique<CTFTPPacket>(kDefaultBlockSize);
        m_batch = std::make_unique<CDatagramBatch>();
        m_udpPublisher = m_controller->udpPublisher();
        m_requestProcessor = std::make_unique<CRequestProcessor>(this, m_controller);
        m_frontend = std::make_unique<CUDPFrontend>(m_controller, "tftp", m_requestProcessor.get(), m_reactor);
        m_sender = std::make_unique<CTFTPPacketSender>(m_controller, m_packet.get());
        m_transferHandler = std::make_unique<CTransferHandler>(this, m_controller, m_reactor);
        _readConfig();
        if (!m_transferHandler->open())
            hlx::raise(HLX_SITE("CTFTPServer::init"), HLX_MSG("Cannot initialize transfer handler."), hlx::CMessage(),
                       static_cast<uint32_t>(errno));
        // Possible only now, as the handle exists once the transfer handler is open. Until then
        // the sender holds -1.
        m_sender->setTransferSocket(m_transferHandler->socket().get_handle());
        // Transfers and new requests share one socket in this case, so the frontend is built but
        // never opened.
        if (m_transferHandler->port() == kRequestPort) {
            _log(hlx::CException::warning,
                 HLX_MSG("Because the transfer port is also the tftp request port (69), the frontend module is being "
                         "disabled. Some features, such as listening on specific addresses, will not be available."));
        } else {
            if (!m_frontend->open(kRequestPort, true, CTFTPConfigNames::tftpEngineListenOn(),
                                  CTFTPConfigNames::tftpEnginePort()))
                hlx::raise(HLX_SITE("CTFTPServer::init"), HLX_MSG("Cannot initialize frontend."), hlx::CMessage(),
                           static_cast<uint32_t>(errno));
            for (const hlx::CSockDgram& socket : m_frontend->sockets().sockets())
                CDatagramIO::configure(socket.get_handle());
        }
        // These texts serve only the log line below; the values the engine works with were set in
        // _readConfig().
        std::string timeout;
        std::string retransmits;
        {
            CMasterController::config_ptr_t config = m_controller->config();
            timeout = config->get(CTFTPConfigNames::tftpTimeout(), std::string("3s"));
            retransmits = config->get(CTFTPConfigNames::tftpMaxRetransmits(), std::string("5"));
        }
        _log(hlx::CException::debug, HLX_MSG("The transfer port is %1. Timeout is %2, max re-transmits is %3.")
                                         .push(m_transferHandler->port())
                                         .push(timeout)
                                         .push(retransmits));
        const CTFTPFDManagerMap& managers = m_controller->fdManagers();
        // The manager for names without a protocol is filed under the empty string. Its absence is
        // logged but does not stop the start.
        auto plain = managers.find(std::string());
        if (plain != managers.end() && plain->second.valid()) {
            m_defaultManager = plain->second.get();
        } else {
            _log(hlx::CException::info, HLX_MSG("None of the loaded descriptor manager plugins handles the local file "
                                                "system as a default protocol."));
        }
        return 0;
    } catch (hlx::CException& e) {
        _report(e);
        return 100;
    }
}

// Sets the rules and limits from the configuration. A missing root or a rule that does not compile
// raises an exception, which init() turns into a failed start.
void CTFTPServer::_readConfig() {
    CMasterController::config_ptr_t config = m_controller->config();
    // Never returns, so the code after a failed check may rely on the check having passed.
    auto fail = [this](const char* reason) {
        hlx::raise(HLX_SITE("CTFTPServer::_readConfig"), HLX_MSG("Cannot read configuration file."), HLX_MSG(reason));
    };
    // The assignment compiles the text into the expression. The original error is recorded with
    // the exception facade first, because fail() raises a new one that names only the setting.
    auto assign = [this, &fail](CTFTPExpression& expression, const std::string& text, const char* reason) {
        try {
            expression = text;
        } catch (hlx::CException& e) {
            e.addToStack(m_controller->exceptionFacade());
            fail(reason);
        }
    };

    // The rules compile only with the service's own evaluator.
    if (m_virtualRoot.evaluator() == nullptr)
        fail("The controller has no TFTP rule evaluator.");
    if (!config->exists(CTFTPConfigNames::tftpVirtualRoot()))
        fail("No virtual root path defined. (virtual_root=xxx)");
    std::string root = trimmedPath(config->get(CTFTPConfigNames::tftpVirtualRoot(), std::string()));
    if (root.empty())
        fail("The virtual root path cannot be empty. (virtual_root=xxx).");
    // The copy serves only the test for brackets; root itself keeps its surrounding spaces.
    std::string trimmed = root;
    hlx::rtrim(trimmed, ' ');
    hlx::ltrim(trimmed, ' ');
    // A root in brackets is a rule and is compiled as it stands. Anything else is a plain path:
    // its own quotes are removed and one pair is put back, so that it compiles as a string
    // constant. For example, /srv/tftp/ was trimmed to /srv/tftp above and becomes "/srv/tftp".
    if (trimmed.empty() || trimmed.front() != '[' || trimmed.back() != ']') {
        hlx::rtrim(root, '"');
        hlx::ltrim(root, '"');
        // A root of nothing but quotes is as empty as no root.
        if (trimmedPath(root).empty())
            fail("The virtual root path cannot be empty. (virtual_root=xxx).");
        _warnOfMissingRoot(root);
        root = "\"" + root + "\"";
    }
    assign(m_virtualRoot, root, "Cannot parse the virtual root path (virtual_root=xxx).");
    // Without the keys both rules are the constant false, so access and overwriting have to be
    // allowed explicitly.
    assign(m_accessAllow, config->get(CTFTPConfigNames::tftpAccessAllow(), std::string("false")),
           "Cannot parse the 'allow_access' key.");
    assign(m_overwriteAllow, config->get(CTFTPConfigNames::tftpOverwriteAllow(), std::string("false")),
           "Cannot parse the 'allow_overwrite' key.");
    const std::string preprocessor = config->get(CTFTPConfigNames::tftpPreprocessor(), std::string());
    // An empty preprocessor is left unassigned rather than compiled from an empty text.
    if (!preprocessor.empty())
        assign(m_preprocessor, preprocessor, "Cannot parse the 'preprocessor' key.");

    const hlx::CConfigReaders& readers = hlx::CConfigReaders::of(*m_controller);
    const auto duration = [&config, &readers](const std::string& key, uint32_t defaultValue) {
        return readers.duration(key, config->get(key), defaultValue);
    };
    const auto count = [&config, &readers](const std::string& key, uint32_t defaultValue) {
        return static_cast<uint32_t>(readers.number(key, config->get(key), defaultValue));
    };
    // An empty switch is its default, as every empty setting is.
    const auto flag = [&config, &readers](const std::string& key, bool defaultValue) {
        return readers.boolean(key, config->get(key), defaultValue);
    };
    // Durations are held in microseconds: 3000000 is the same 3 seconds that init() logs as its
    // default, and the limits default to 1 and 255 seconds.
    m_limits.defaultTimeout = duration(CTFTPConfigNames::tftpTimeout(), 3000000);
    m_limits.minTimeout = duration(CTFTPConfigNames::tftpMinTimeout(), 1000000);
    m_limits.maxTimeout = duration(CTFTPConfigNames::tftpMaxTimeout(), 255000000);
    m_maxRetransmits = count(CTFTPConfigNames::tftpMaxRetransmits(), 5);
    m_limits.minBlocksize = count(CTFTPConfigNames::tftpMinBlocksize(), 1);
    m_limits.maxBlocksize = count(CTFTPConfigNames::tftpMaxBlocksize(), 8192);
    m_limits.allowBlocksize = flag(CTFTPConfigNames::tftpAllowBlocksizeOption(), true);
    m_limits.allowTimeout = flag(CTFTPConfigNames::tftpAllowTimeoutOption(), true);
    m_limits.allowTsize = flag(CTFTPConfigNames::tftpAllowTsizeOption(), true);
    // The descriptor managers purge partial uploads; the engine only announces the setting.
    if (flag(CTFTPConfigNames::tftpUploadDeletePartial(), true))
        _log(hlx::CException::debug, HLX_MSG("Partial uploads will be automatically purged."));
}

void CTFTPServer::_warnOfMissingRoot(const std::string& root) {
    // The start goes on: the folder may be mounted or made later, and each transfer meets it anew.
    struct stat status {};
    // stat() follows symbolic links, so a link to a folder passes as a folder.
    if (::stat(root.c_str(), &status) != 0)
        _log(hlx::CException::warning,
             HLX_MSG("The virtual root '%1' cannot be found; transfers fail until it is there.").push(root),
             static_cast<uint32_t>(errno));
    else if (!S_ISDIR(status.st_mode))
        _log(hlx::CException::warning,
             HLX_MSG("The virtual root '%1' is not a folder; transfers fail until it is one.").push(root));
}

// Takes no lock, and gives 0 until init() has made the transfer handler.
uint16_t CTFTPServer::transferPort() const {
    return m_transferHandler ? m_transferHandler->port() : 0;
}

size_t CTFTPServer::transferCount() {
    hlx::CGuard<hlx::CNRMutex> guard(m_transferLock);
    return m_transfers.size();
}

size_t CTFTPServer::queuedCount() {
    hlx::CGuard<hlx::CNRMutex> guard(m_transferLock);
    return m_deadlineQueue.size();
}

// Packets still collected in a batch are not in this number until they are flushed.
uint64_t CTFTPServer::dataPacketsSent() {
    hlx::CGuard<hlx::CNRMutex> guard(m_transferLock);
    return m_sender ? m_sender->dataPacketsSent() : 0;
}

// Visits the transfers in the order of their peer addresses, whatever the order of the map. The
// lock is held throughout, which keeps the state pointers valid but also holds up the engine, so f
// should be quick and must not keep the reference.
void CTFTPServer::forEachTransfer(const std::function<void(const CState&)>& f) {
    hlx::CGuard<hlx::CNRMutex> guard(m_transferLock);
    std::vector<std::pair<CPeerAddress, const CState*>> ordered;
    ordered.reserve(m_transfers.size());
    for (const auto& entry : m_transfers)
        ordered.emplace_back(entry.first, entry.second->state.get());
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& left, const auto& right) { return left.first < right.first; });
    for (const auto& entry : ordered)
        f(*entry.second);
}

// Only sets the notifier. The loop in run() sees it before its next pass and ends the transfers on
// its own thread.
void CTFTPServer::requestShutdown() {
    m_shutdownNotifier->set(true);
}

void CTFTPServer::run() {
    // A flood of datagrams logs a line for many of them: the engine keeps its pace and the logger drops
    // what it has no room for.
    m_logger->neverWaitOnThisThread();
    hlx::CGuard<hlx::CNRMutex> guard(m_transferLock);
    while (!m_shutdownNotifier->isSet()) {
        _serviceDue();
        // A negative limit means that no transfer is queued and the wait has no end time. An
        // overdue deadline gives 0, which polls for events without sleeping.
        int64_t limit = -1;
        // A transfer whose deadline was put off wakes the loop at the time it is filed under, and moves then.
        if (const CTransfer* first = m_deadlineQueue.front())
            limit = std::max<int64_t>(0, first->queuedAt - CEngineClock::now());
        _waitForEvents(limit);
    }
    // Still under the lock, so no other thread that takes it sees the transfers half ended.
    _endAll();
}

// Works through the transfers that are due at one fixed time. The time is not read again, so a
// deadline that falls after the start of the pass is left for the next one.
void CTFTPServer::_serviceDue() {
    const int64_t now = CEngineClock::now();
    const int64_t began = CDatagramIO::realTimeNow();
    bool socketRead = false;
    while (CTransfer* next = _nextTransfer(now)) {
        if (!socketRead && _givesUp(*next, now)) {
            // A client's answer may be waiting on the transfer socket, late only because the engine was: before
            // the first give-up of the pass the socket is read once, for all of them, up to what had arrived
            // when the pass began. What a flood adds meanwhile waits for the reactor's turn, so that the request
            // port and the other deadlines get theirs. (The kernel stamps arrivals with the real-time clock: a
            // step of it shortens the read to a batch, or lengthens it to what the buffer can hold.)
            socketRead = true;
            _readTransferSocket(m_transferHandler->socket(), m_transferHandler->datagramsHeld(), began);
            // What was read may have answered this transfer, or ended others.
            continue;
        }
        // An exception costs only the transfer that raised it; the loop goes on with the next one.
        try {
            _serviceTransfer(*next);
        } catch (hlx::CException& e) {
            _report(e);
            _abandon(*next);
        } catch (std::exception& e) {
            _reportUnknown(e.what());
            _abandon(*next);
        }
    }
}

// Takes a transfer out of service after an exception, without sending anything to its client. The
// object itself stays in the deadline queue, so the caller's reference remains valid.
void CTFTPServer::_abandon(CTransfer& transfer) {
    CState& state = *transfer.state.get();
    state.setState(CState::complete);
    // A more telling status set earlier is kept; only an empty one or "success" would be wrong for
    // a transfer that broke off.
    if (state.status().empty() || state.status() == "success")
        state.setStatus("failed");
    if (transfer.running) {
        // The address is free from here on, so a new request from the same client does not meet
        // the abandoned transfer.
        m_transfers.erase(transfer.peer);
        transfer.running = false;
    }
    try {
        _closeDescriptor(state);
    } catch (hlx::CException& e) {
        // The descriptor is dropped even though closing it failed, so that nothing tries to use or
        // close it again.
        state.setDescriptor(nullptr);
        _report(e);
    }
    // The smallest possible time puts the transfer ahead of every real deadline, so it is the next
    // to be taken from the queue.
    m_deadlineQueue.reschedule(transfer, INT64_MIN);
}

// Must be called with the lock held and returns with it held, also after the exceptions caught
// here, because the guard in run() still counts on it. Event handlers that the reactor calls start
// without the lock.
void CTFTPServer::_waitForEvents(int64_t limit) {
    m_transferLock.release();
    try {
        if (limit < 0) {
            m_reactor->handle_events();
        } else {
            // The wait counts whole milliseconds; rounding up keeps the loop from waking just short of a
            // deadline and spinning.
            const int64_t rounded = (limit + 999) / 1000 * 1000;
            // A limit of 1500 microseconds becomes 2000, one of exactly 2000 stays, and 0 stays 0.
            // The value is then split into whole seconds and the remaining microseconds.
            ACE_Time_Value wait(static_cast<time_t>(rounded / 1000000), static_cast<suseconds_t>(rounded % 1000000));
            m_reactor->handle_events(&wait);
        }
    } catch (hlx::CException& e) {
        // The lock is taken back before reporting, so the report runs under it like the rest of
        // the loop.
        m_transferLock.acquire();
        _report(e);
        return;
    } catch (std::exception& e) {
        m_transferLock.acquire();
        _reportUnknown(e.what());
        return;
    }
    m_transferLock.acquire();
}

// Ends every transfer in three steps: mark the running ones as failed, service them until the map
// is empty, then retire whatever the queue still holds.
void CTFTPServer::_endAll() {
    for (auto& entry : m_transfers) {
        CState& state = *entry.second->state.get();
        // A transfer that has already failed keeps its own error instead of the shutdown message.
        if (state.state() != CState::failed)
            _fail(state, CTFTPError::undefined, "The server is shutting down.");
    }
    // Starts from begin() each time, since ending a transfer removes its entry and would
    // invalidate an iterator. The loop finishes only because each round takes its transfer out of
    // the map; _abandon() does so when servicing throws.
    while (!m_transfers.empty()) {
        CTransfer& transfer = *m_transfers.begin()->second;
        try {
            _serviceTransfer(transfer);
        } catch (hlx::CException& e) {
            _report(e);
            _abandon(transfer);
        } catch (std::exception& e) {
            _reportUnknown(e.what());
            _abandon(transfer);
        }
    }
    // Covers those that had left the map but were still queued. Ownership passes from the queue to
    // _retire().
    while (std::unique_ptr<CTransfer> transfer = m_deadlineQueue.pop())
        _retire(std::move(transfer));
}

void CTFTPServer::_log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t code) {
    m_logger->log(severity, message, code);
}

bool CTFTPServer::_debug() const {
    return m_logger->debugEnabled();
}

// For exceptions from outside the hlx classes, which carry only a text and no code or severity.
void CTFTPServer::_reportUnknown(const char* what) {
    _log(hlx::CException::error, HLX_MSG("Unexpected failure in the TFTP engine: %1.").push(what));
}
