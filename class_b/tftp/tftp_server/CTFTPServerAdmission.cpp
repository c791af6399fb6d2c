/*
 * Turns a client's read or write request into a queued transfer, or refuses it with an error
 * packet. A request from an endpoint that already has a running transfer is first compared with
 * that transfer's own request, and a copy is absorbed there. Otherwise the options are negotiated,
 * a state is built, and the file name passes through the manager, the virtual root, the
 * preprocessor and the rules. Each step reads what the earlier ones left in the state, so their
 * order matters. The queue and the table of running transfers take the new transfer last, and it
 * is then serviced at once.
 */
#include "extended/CLog.h"
#include "standard/CMultiVariant.h"
#include "standard/CSockDgram.h"
#include "standard/CVariant.h"
#include "standard/hlx_text.h"
#include "tftp_interfaces/CITFTPFDManager.h"
#include "tftp_server/CTFTPConfigNames.h"
#include "tftp_server/CTFTPPacket.h"
#include "tftp_server/CTFTPPacketSender.h"
#include "tftp_server/CTFTPPath.h"
#include "tftp_server/CTFTPRequest.h"
#include "tftp_server/CTFTPServer.h"
#include "tftp_server/CTransferHandler.h"

#include <algorithm>
#include <atomic>

namespace {
// Shared by all engines in the process and incremented before use, so the first transfer gets
// number 1. abortTransfer finds a transfer by this number.
std::atomic<uint32_t> s_transferNumbers{0};

// File names and error texts can carry bytes chosen by the client; escaped, a line break in a name
// cannot split a log entry.
std::string shown(const std::string& clientText) {
    return hlx::escape_control_chars(clientText);
}

// Decides whether the first packet is an option acknowledgement. Admission and the re-send for a
// repeated request both ask here, so that the repeated packet is of the same kind as the first.
bool anyOptionAccepted(const CState& state) {
    return state.blksizeAccepted() || state.timeoutAccepted() || state.tsizeAccepted();
}

const char* direction(bool download) {
    return download ? "download" : "upload";
}

// The refusal of one admission step, with what the client and the log are told.
struct CRefusal {
    uint32_t code;
    std::string text;
};
} // namespace

// Runs before the state exists, because the state's constructor takes the agreed time-out and
// block size. The callback lets the negotiation enlarge the packet buffer, which the whole engine
// shares, when a block size needs more than the present payload size.
CTFTPNegotiation::result_t CTFTPServer::_negotiate(const CTFTPRequest& request) {
    const CTFTPNegotiation::result_t result = CTFTPNegotiation::negotiate(
        request, m_limits, m_packet->payloadSize(), [this](uint32_t payload) { return m_packet->allocate(payload); });
    // Time-outs are held in microseconds and logged in seconds: a request for 3000000 appears as
    // 3.
    if (result.timeoutClamp == CTFTPNegotiation::raisedToMinimum)
        _log(hlx::CException::debug,
             HLX_MSG("Requested timeout of %1 seconds is too low; using minimum timeout of %2 seconds.")
                 .push(request.timeout() / 1000000)
                 .push(m_limits.minTimeout / 1000000));
    else if (result.timeoutClamp == CTFTPNegotiation::loweredToMaximum)
        _log(hlx::CException::debug,
             HLX_MSG("Requested timeout of %1 seconds is too high; using maximum timeout of %2 seconds.")
                 .push(request.timeout() / 1000000)
                 .push(m_limits.maxTimeout / 1000000));
    return result;
}

// True means the request has been dealt with and the caller must stop; false means it differs from
// the running one and has to pass admission as a new request.
bool CTFTPServer::_isRepeatedRequest(CTransfer& running, const CTFTPRequest& request) {
    const CTFTPRequest& first = running.request;
    // Presence is compared before value, so a value is read only when both requests carry the
    // option. A first request with block size 1428 and a second without one are different
    // requests, even if everything else agrees.
    const bool same = first.opcode() == request.opcode() && first.fileName() == request.fileName() &&
                      first.binary() == request.binary() && first.hasBlksize() == request.hasBlksize() &&
                      (!first.hasBlksize() || first.blksize() == request.blksize()) &&
                      first.hasTimeout() == request.hasTimeout() &&
                      (!first.hasTimeout() || first.timeout() == request.timeout()) &&
                      first.hasTsize() == request.hasTsize() && (!first.hasTsize() || first.tsize() == request.tsize());
    if (!same)
        return false;
    CState& state = *running.state.get();
    // Once the client has answered, it has evidently received the first packet, and a failed
    // transfer has no first packet to repeat. The copy is swallowed in both cases.
    if (running.answered || state.state() == CState::failed)
        return true;
    // The client did not hear the first packet: it hears it again, without a new deadline, so that a
    // repeated request cannot keep a transfer alive.
    const bool oack = state.block() == 0 && state.offset() == 0 && anyOptionAccepted(state);
    if (_crossedAnswer(running, CEngineClock::now())) {
        // A copy of the request: a second answer would reach a client that already took the first.
        if (_debug())
            _log(hlx::CException::debug,
                 HLX_MSG("Client on %1 repeated its request right after my answer; the transfer goes on.")
                     .push(state.peer()));
        return true;
    }
    if (_debug())
        _log(hlx::CException::debug,
             HLX_MSG("Client on %1 repeated its request; sending the first packet again.").push(state.peer()));
    try {
        // Only a transfer that waits for the client has a first packet to repeat. A download
        // repeats its option acknowledgement or data block 1, an upload its option acknowledgement
        // or the acknowledgement of block 0. In any other state nothing is sent from here.
        if (state.state() == CState::need_ack)
            oack ? m_sender->sendOAck(running) : m_sender->sendData(running);
        else if (state.state() == CState::need_data)
            oack ? m_sender->sendOAck(running) : m_sender->sendAck(running);
        running.sentAt = CEngineClock::now();
    } catch (hlx::CException& e) {
        // The transfer is marked failed before it is serviced, so that this servicing already
        // deals with the failure instead of leaving it to the next deadline.
        _failOnFileError(running, e);
        _report(e);
        _serviceTransfer(running);
    }
    return true;
}

void CTFTPServer::_refuse(const CReplyRoute& route, uint32_t code, const char* text) {
    m_sender->sendError(route.socket, route.peer, route.source, code, text);
}

// Shared by the rule steps whose message has five places, filled strictly in this order: client,
// direction, file, key, error. A message passed in must number its places to match. The exception
// stack is cleared without being flushed, as the debug line already carries the error text.
void CTFTPServer::_refuseOnRuleError(const CReplyRoute& route, const char* text, hlx::CMessage message, bool download,
                                     const std::string& file, const std::string& key, const hlx::CException& error) {
    _refuse(route, CTFTPError::accessDenied, text);
    m_controller->exceptionFacade()->clear();
    _log(hlx::CException::debug,
         message.push(route.peer).push(direction(download)).push(shown(file)).push(key).push(shown(error.text())));
}

// Ends the client's old transfer to make room for the new one. The object stays in the deadline
// queue, which owns it, and is destroyed only when _nextTransfer retires it. Erasing the table
// entry invalidates the caller's iterator, which must not be used afterwards.
void CTFTPServer::_replace(CTransfer& running) {
    CState& old = *running.state.get();
    m_transfers.erase(running.peer);
    running.running = false;
    old.setState(CState::complete);
    // An upload that has reached the end of its file counts as a success even though the client
    // moved on to a new request; everything else that is replaced counts as aborted.
    old.setStatus(old.eof() && old.receive() ? "success" : "aborted");
    _closeDescriptor(old);
    // The smallest possible due time puts the transfer ahead of the others, so the next look at
    // the queue finds it complete and publishes its final state.
    m_deadlineQueue.reschedule(running, INT64_MIN);
}

// Until the push near the end the new transfer belongs to this function alone, so a plain return
// discards it and leaves the client's running transfer untouched. A step that fails after a file
// was opened must close the descriptor itself before returning.
void CTFTPServer::addNewClient(const hlx::CSockDgram& socket, const CTFTPRequest& request,
                               const CSourceAddress& source) {
    const hlx::CEndpoint& peer = request.peer();
    // Refusals go back the way the request came; the transfer's packets leave from the same address.
    const CReplyRoute route{socket, peer, source};
    const CPeerAddress key(peer);
    auto running = m_transfers.find(key);
    if (running != m_transfers.end()) {
        // Read before the check, because the check may service the transfer and so change or end
        // it.
        const bool answered = running->second->answered;
        if (_isRepeatedRequest(*running->second, request)) {
            if (answered && _debug())
                _log(hlx::CException::debug,
                     HLX_MSG("Client on %1 repeated its request for file '%2'; the transfer goes on.")
                         .push(peer)
                         .push(shown(request.fileName())));
            return;
        }
    }
    // Any opcode other than a read or write request is dropped without an answer.
    const bool download = request.opcode() == CTFTPOpcode::rrq;
    if (!download && request.opcode() != CTFTPOpcode::wrq)
        return;

    const CTFTPNegotiation::result_t options = _negotiate(request);

    auto transfer = std::make_unique<CTransfer>();
    transfer->peer = key;
    transfer->request = request;
    transfer->source = source;
    // The address is built for the family of the transfer socket, which sends the transfer's
    // packets, not for the socket the request came in on. If that fails the client gets no answer,
    // only the log an entry.
    if (!key.toSockaddr(m_transferHandler->socket().family(), transfer->to, transfer->toLength)) {
        _log(hlx::CException::error, HLX_MSG("Client on %1 cannot be reached from the transfer socket.").push(peer));
        return;
    }
    CStatePtr statePointer;
    try {
        // The state given here is provisional; the real first step is chosen once the file and the
        // options are settled.
        statePointer =
            CStatePtr(new CState(++s_transferNumbers, CState::send_data, peer, options.timeout, options.blksize));
    } catch (std::bad_alloc&) {
        _log(hlx::CException::error, HLX_MSG("Not enough memory to service request from client on %1.").push(peer));
        return;
    }
    transfer->state = statePointer;
    CState& state = *statePointer.get();
    state.setTransmit(download);
    CTFTPNegotiation::apply(options, state);

    std::string name = request.fileName();
    std::string protocol;
    // Cuts a known scheme from the name and leaves an unknown one in place. Null also results when
    // a name has no scheme and no default manager is set.
    CITFTPFDManager* manager = _managerForFile(name, protocol);
    state.setProtocol(protocol);
    if (manager == nullptr) {
        _refuse(route, CTFTPError::undefined, "No handler for this file system.");
        _log(hlx::CException::error,
             HLX_MSG("No handler for the file system specified in '%1'.").push(shown(request.fileName())));
        return;
    }
    state.setManager(manager);
    // A backslash separates directories as a slash does, so that no spelling of a name escapes the root.
    std::replace(name.begin(), name.end(), '\\', '/');
    CExceptionFacade* facade = m_controller->exceptionFacade();

    // The file name check of the manager.
    try {
        manager->massageReqFileName(peer, name);
    } catch (hlx::CException& e) {
        _refuse(route, CTFTPError::fileNotFound, "Invalid file name.");
        e.addToStack(facade);
        facade->flush();
        return;
    }
    state.setReqFile(name);
    state.setLocal(request.local());

    // Stays empty for a manager without a virtual root. The file is then the requested name as it
    // stands, and the containment check further down is skipped.
    std::string root;
    try {
        if (manager->usesVirtualRoot()) {
            // The last value of the expression is the root, whereas the access and overwrite rules
            // use the first value. A wrong type raises an exception and so ends in the same
            // refusal as an expression that threw.
            hlx::CMultiVariant result = m_virtualRoot.execute(statePointer);
            if (result.empty() || result.back().type().type() != hlx::CVariantType::kString)
                hlx::raise(HLX_SITE("CTFTPServer::addNewClient"), HLX_MSG("Type mismatch."),
                           HLX_MSG("Virtual root expression must return a string result."));
            root = result.back().string();
            // Trailing separators are removed and exactly one slash is put back: "/srv/tftp//"
            // becomes "/srv/tftp/". A root of "/" alone is trimmed to nothing and refused.
            while (!root.empty() && (root.back() == '/' || root.back() == '\\'))
                root.pop_back();
            if (root.empty())
                hlx::raise(HLX_SITE("CTFTPServer::addNewClient"), HLX_MSG("Type mismatch."),
                           HLX_MSG("The virtual root cannot be empty."));
            root += '/';
        }
    } catch (hlx::CException& e) {
        _refuseOnRuleError(route, "Access denied (No virtual root available).",
                           HLX_MSG("Client on %1 refused '%2' for file '%3'. (Evaluating '%4' key results in: %5.)"),
                           download, state.reqFile(), CTFTPConfigNames::tftpVirtualRoot(), e);
        return;
    }
    state.setRoot(root);
    state.setFile(root + state.reqFile());

    try {
        if (manager->usesPreprocessor() && !m_preprocessor.isEmpty()) {
            // The returned value is ignored; the expression acts by changing the requested name in
            // the state. The file is rebuilt from root and name afterwards, so a path the
            // expression wrote directly into the file is overwritten.
            m_preprocessor.execute(statePointer);
            std::string rewritten = state.reqFile();
            std::replace(rewritten.begin(), rewritten.end(), '\\', '/');
            state.setReqFile(rewritten);
            state.setFile(root + rewritten);
        }
    } catch (hlx::CException& e) {
        _refuseOnRuleError(route, "Access denied (Cannot evaluate pre-processor commands.",
                           HLX_MSG("Client on %1 refused '%2' for file '%3'. (Evaluating '%4' key results in: %5.)"),
                           download, state.file(), CTFTPConfigNames::tftpPreprocessor(), e);
        return;
    }

    // Must follow the preprocessor, which may have rewritten the name, and precede the access
    // rule, which should judge the final path. With root "/srv/tftp/" and name "../x", the joined
    // path "/srv/tftp/../x" lies outside and is refused.
    if (!root.empty()) {
        if (CTFTPPath::isBeneath(root, state.file())) {
            // The manager gets the path without "." and ".." pieces, so that the system never resolves them.
            state.setFile(CTFTPPath::normalise(state.file()));
        } else {
            _refuse(route, CTFTPError::accessDenied, "Access denied (not authorized).");
            _log(hlx::CException::audit,
                 HLX_MSG("Client on %1 refused %2 for file '%3'. (The path leaves the virtual root)")
                     .push(peer)
                     .push(direction(download))
                     .push(shown(state.file())));
            return;
        }
    }

    try {
        if (manager->usesAccessRule()) {
            // Access needs an explicit true: no result, a result of another type and an exception
            // all refuse the request.
            hlx::CMultiVariant result = m_accessAllow.execute(statePointer);
            if (result.empty() || result.begin()->type().type() != hlx::CVariantType::kBoolean)
                hlx::raise(HLX_SITE("CTFTPServer::addNewClient"), HLX_MSG("Type mismatch."),
                           HLX_MSG("Expression does not evaluate to a boolean result."));
            if (!result.begin()->boolean()) {
                _refuse(route, CTFTPError::accessDenied, "Access denied (not authorized).");
                _log(hlx::CException::audit,
                     HLX_MSG("Client on %1 refused %2 for file '%3'. (Key '%4' evaluates to false)")
                         .push(peer)
                         .push(direction(download))
                         .push(shown(state.file()))
                         .push(CTFTPConfigNames::tftpAccessAllow()));
                return;
            }
        }
    } catch (hlx::CException& e) {
        _refuseOnRuleError(route, "Access denied (Cannot evaluate transfer authorization).",
                           HLX_MSG("Client on %1 refused %2 for file '%3'. (Evaluating '%4' key results in: %5.)"),
                           download, state.file(), CTFTPConfigNames::tftpAccessAllow(), e);
        return;
    }

    try {
        // Without an overwrite rule the answer is false. A false result does not refuse the
        // request; it is only recorded in the state. The rule runs for downloads too, so an error
        // in it refuses them as well.
        bool overwrite = false;
        if (manager->usesOverwriteRule()) {
            hlx::CMultiVariant result = m_overwriteAllow.execute(statePointer);
            if (result.empty() || result.begin()->type().type() != hlx::CVariantType::kBoolean)
                hlx::raise(HLX_SITE("CTFTPServer::addNewClient"), HLX_MSG("Type mismatch."),
                           HLX_MSG("Expression does not evaluate to a boolean result."));
            overwrite = result.begin()->boolean();
        }
        state.setOverwrite(overwrite);
        state.setBinary(request.binary());
    } catch (hlx::CException& e) {
        _refuse(route, CTFTPError::accessDenied, "Access denied (Cannot evaluate overwrite authorization).");
        e.addToStack(facade);
        facade->flush();
        facade->clear();
        _log(hlx::CException::debug, (download ? HLX_MSG("Client on %1 refused download for file '%2'.")
                                               : HLX_MSG("Client on %1 refused upload for file '%2'."))
                                         .push(peer)
                                         .push(shown(state.file())));
        return;
    }

    // Only a download opens its file here, so that a missing file is answered with an error before
    // the transfer exists. An upload leaves admission without a descriptor.
    if (download) {
        try {
            state.setDescriptor(manager->open(statePointer));
            CTFTPNegotiation::setFileSize(state, manager->size(state.descriptor()).value());
        } catch (hlx::CException& e) {
            // Opened but its size unknown: the descriptor is closed before refusing.
            if (state.descriptor() != nullptr) {
                manager->close(state.descriptor());
                state.setDescriptor(nullptr);
            }
            const std::string text = e.text();
            // The system error is translated to a TFTP code, and the client reads the name it
            // asked for where the text holds the server's path; the log below keeps the full path.
            m_sender->sendError(socket, peer, source, CTFTPError::fromSystemError(e.errorCode()).code(),
                                CTFTPPath::withRequestedName(text, state.file(), shown(request.fileName())));
            facade->clear();
            _log(hlx::CException::debug, HLX_MSG("Refusing download request from %1 for file '%2'. The error is: %3.")
                                             .push(peer)
                                             .push(shown(state.file()))
                                             .push(shown(text)));
            return;
        }
    }
    // With an accepted option either direction starts with an option acknowledgement as block 0.
    // Without one, a download starts by sending data block 1 and an upload by acknowledging block
    // 0.
    if (anyOptionAccepted(state)) {
        state.setState(CState::send_oack);
        state.setBlock(0);
    } else {
        state.setState(download ? CState::send_data : CState::send_ack);
        state.setBlock(download ? 1 : 0);
    }

    // Admission passed: only now may it take the place of the client's running transfer.
    if (running != m_transfers.end())
        _replace(*running->second);

    const int64_t now = CEngineClock::now();
    state.setLastSent(CEngineClock::at(now));
    transfer->running = true;
    // The queue takes ownership and the table keeps a bare pointer, so from here on the transfer
    // is reached through the returned pointer. Being due now, it needs no wait for its first
    // servicing.
    CTransfer* admitted = m_deadlineQueue.push(std::move(transfer), now);
    m_transfers[key] = admitted;
    if (_debug())
        _log(hlx::CException::debug,
             HLX_MSG("Client on %1 starting %2 %3 of file '%4'. Total number of active transfers is %5.")
                 .push(peer)
                 .push(state.binary() ? "binary" : "ascii")
                 .push(direction(download))
                 .push(shown(state.file()))
                 .push(static_cast<uint32_t>(m_transfers.size())));
    _serviceTransfer(*admitted);
}
