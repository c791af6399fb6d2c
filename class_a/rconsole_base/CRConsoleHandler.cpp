/*
 * Runs one console session on the handler's task thread. threadInit keys the session cipher from
 * the stored administrator password; threadMain logs the peer in, sends the banner and stays in
 * the reactor loop until the task is stopped. handle_input feeds received bytes to m_input, and a
 * complete request goes through _dispatch to a function in m_commands, which answers through reply
 * and send. A session that ends leaves the reactor and asks the master to deactivate the handler,
 * while the socket is closed only after the loop. m_secure governs both directions, and
 * m_pendingReply carries reply text not sent yet.
 */
#include "rconsole_base/CRConsoleHandler.h"

#include "extended/CCommandNotify.h"
#include "extended/CConfig.h"
#include "extended/CLog.h"
#include "extended/CMemTrack.h"
#include "platform/poll_wait.h"
#include "platform/random_bytes.h"
#include "platform/system_error.h"
#include "rconsole_base/CIRConsoleMaster.h"
#include "rconsole_base/blank_password.h"
#include "rconsole_base/secret_keys.h"
#include "rconsole_base/session_key.h"
#include "security/CAccessID.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <exception>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {
// The value is the password enciphered with the key file's cipher, as hex text; a blank password
// has no entry.
const char* const kPasswordKey = "rconsole.password";

void trimBlanks(std::string& text) {
    hlx::ltrimSet(text, " \t");
    hlx::rtrimSet(text, " \t");
}

// The request line as the debug log shows it: control bytes escaped, a secret's value masked.
std::string shownLine(const std::string& line) {
    // The key is tested without its blanks but shown as typed. A line without an equals sign holds
    // no value to mask and is shown whole.
    const size_t equals = line.find('=');
    if (equals != std::string::npos) {
        std::string key = line.substr(0, equals);
        trimBlanks(key);
        if (hlx::isSecretKey(key))
            return hlx::escape_control_chars(line.substr(0, equals + 1)) + passwordMask();
    }
    return hlx::escape_control_chars(line);
}

// The key of the request's first line read as one key=value line.
std::string commandName(const std::string& line) {
    // A line that gives no pair yields an empty name, which _dispatch looks up like any other.
    hlx::CStringMap pair(line, "\n", 0, false);
    return pair.empty() ? std::string() : pair.begin()->first;
}

// Whether the task passes the filter, a comma-separated list of task names (empty: every task).
bool inFilter(const std::string& filter, const std::string& task) {
    if (filter.empty())
        return true;
    // Blanks around a name do not count, so "a, b" lets task b pass; otherwise the name must match
    // exactly.
    std::vector<std::string> names;
    hlx::split(filter, names, ',');
    for (std::string& name : names) {
        trimBlanks(name);
        if (name == task)
            return true;
    }
    return false;
}
} // namespace

CRConsoleHandler::CRConsoleHandler(CMasterController* controller, ACE_HANDLE handle, CIRConsoleMaster* master,
                                   const hlx::CBlowfish& keyFileCipher, bool secure)
    : CCommandQueueTask<hlx::CSTGeneralReactor>(controller, "rconsole-handler", 1), m_keyFileCipher(keyFileCipher),
      m_secure(secure), m_controller(controller), m_connection(handle), m_master(master), m_readBuffer(kReadSize) {
    addCommand("info", &CRConsoleHandler::_info);
    addCommand("admin_password", &CRConsoleHandler::_changeAdminPassword);
    addCommand("set_memtrack", &CRConsoleHandler::_setMemtrack);
    addCommand("get_memtrack", &CRConsoleHandler::_getMemtrack);
    addCommand("get_untracked", &CRConsoleHandler::_getUntracked);
    addCommand("count_memtrack", &CRConsoleHandler::_countMemtrack);
    addCommand("total_memtrack", &CRConsoleHandler::_totalMemtrack);
}

CRConsoleHandler::~CRConsoleHandler() {
    // A handler whose thread never ran still owns its socket.
    _closeConnection();
}

bool CRConsoleHandler::loadKeyFileCipher(CMasterController& controller, const std::string& defaultFileName,
                                         hlx::CBlowfish& cipher) {
    try {
        const std::string fileName = controller.config()->get("rconsole.private_key_file", defaultFileName);
        const std::string folder = controller.storagePath();
        // The key file has to exist before it can be read. A failure is reported here, and
        // threadInit later turns away a cipher without a key, with no second report.
        cipher.create_key_file(folder, fileName);
        cipher.init_from_file(folder, fileName, hlx::CBlowfish::kKeyFileLength);
        return true;
    } catch (hlx::CException& e) {
        CCommandNotify::report(&controller, "rconsole", e);
        return false;
    }
}

// Returns 0 only when the session cipher is keyed; on the other ways out the socket is already
// closed.
int32_t CRConsoleHandler::threadInit() {
    // The creator has reported why it could not key the cipher.
    if (!m_keyFileCipher.isKeyed()) {
        _closeConnection();
        return 1;
    }
    try {
        const std::string password = _adminPassword();
        // A missing password and a stored one equal to the blank password are treated alike.
        // _authorize uses the flag to turn away remote peers.
        m_blankAdminPassword = password.empty() || password == hlx::blankPassword();
        // Must come before threadMain, whose login deciphers the response with this cipher.
        hlx::keySessionCipher(m_sessionCipher, password);
        return 0;
    } catch (hlx::CException& e) {
        _report(e);
        _closeConnection();
        return 20;
    }
}

std::string CRConsoleHandler::_adminPassword() {
    std::string stored;
    {
        // The inner block gives the configuration pointer back before the deciphering starts.
        CMasterController::config_ptr_t config = m_controller->config();
        stored = config->get(kPasswordKey);
    }
    hlx::CHexStore bytes(16, "-");
    bytes.fromString(stored);
    // No bytes, or bytes that decipher to nothing: the blank password keys the session.
    std::string password;
    if (!bytes.empty())
        m_keyFileCipher.decrypt_string(bytes, password);
    return password;
}

int32_t CRConsoleHandler::threadMain() {
    // Covers everything up to an accepted login. The master hears that the login is over whichever
    // way it went.
    const bool started = _startSession();
    if (m_master != nullptr) {
        // An exception from the master is only reported, as the session or its clean-up must still
        // go on.
        try {
            m_master->loginEnded(this);
        } catch (hlx::CException& e) {
            _report(e);
        }
    }
    if (!started) {
        _closeConnection();
        try {
            // Runs after a failed login too, so an override cannot count on a session having
            // begun.
            onClose();
        } catch (hlx::CException& e) {
            _report(e);
        }
        // A master that stopped the task destroys the handler anyway.
        if (!_stopRequested())
            _requestDeactivation();
        return 0;
    }
    try {
        _log(hlx::CException::audit, HLX_MSG("Connect from %1.").push(m_peer));
        // Its closing empty line is what the client waits for as the sign of an accepted login. If
        // the banner cannot be sent, reply throws and the loop is never entered.
        reply(banner(), true);
        // _endSession does not leave this loop itself: it asks the master, and the master's stop
        // of the task ends it.
        eventLoop(nullptr);
    } catch (hlx::CException& e) {
        _report(e);
    }
    try {
        onClose();
    } catch (hlx::CException& e) {
        _report(e);
    }
    // The descriptor leaves the reactor before it is closed, since the system may give its number
    // to another connection right after.
    _leaveReactor();
    _closeConnection();
    _log(hlx::CException::audit, HLX_MSG("Disconnect from %1.").push(m_peer));
    // The session broke before its loop: the master has not heard of it yet.
    if (!m_disconnecting && !_stopRequested())
        _requestDeactivation();
    return 0;
}

bool CRConsoleHandler::_startSession() {
    hlx::CHexStore challenge(16, "-");
    hlx::CHexStore response(16, "-");
    try {
        // The peer has to be known first: _authorize reads m_localPeer, and the messages below
        // name m_peer.
        const hlx::CEndpoint peer = peerEndpoint();
        m_peer = peer.string();
        m_localPeer = hlx::isLocalPeer(peer.ip_address());
        if (!_authorize(challenge, response)) {
            _log(hlx::CException::audit,
                 m_blankRefused ? HLX_MSG("Login failure from %1: the administrator password is blank, so only "
                                          "local logins are accepted.")
                                      .push(m_peer)
                                : HLX_MSG("Login failure from %1.").push(m_peer));
            return false;
        }
        // Comes after the login, during which _readResponse reads the socket itself. Input is
        // handled only when threadMain enters the loop, after the banner.
        if (reactor()->register_handler(m_connection.get_handle(), this, ACE_Event_Handler::READ_MASK) == -1) {
            _log(hlx::CException::error,
                 HLX_MSG("Failed to register a descriptor with a remote console reactor while servicing %1.")
                     .push(m_peer),
                 static_cast<uint32_t>(errno));
            return false;
        }
        // Tells _leaveReactor that there is a registration to undo.
        m_registered = true;
        if (!hostCheck()) {
            // threadMain closes the socket after a false, so the registration must be gone by
            // then.
            _leaveReactor();
            _log(hlx::CException::error,
                 HLX_MSG("Failed to initialize a remote console connection while servicing %1.").push(m_peer));
            return false;
        }
        // The login did not pass through m_input, so deciphering starts with the first request.
        if (m_secure)
            m_input.setCipher(&m_sessionCipher);
        return true;
    } catch (hlx::CException& e) {
        // Does nothing if the exception came before the registration.
        _leaveReactor();
        _report(e);
        return false;
    }
}

bool CRConsoleHandler::_authorize(hlx::CHexStore& challenge, hlx::CHexStore& response) {
    // A console in clear exchanges no challenge; the client goes straight to waiting for the
    // banner.
    if (!m_secure)
        return true;
    // The first kNameSize bytes stay zero: this is the room in which the client returns its user
    // name.
    unsigned char bytes[kChallengeSize] = {};
    // From the kernel: a generator seeded with the time would repeat a challenge within a second and
    // let a captured response be replayed.
    if (int error = hlx::platform::fillRandom(bytes + kNameSize, kChallengeSize - kNameSize); error != 0)
        HLX_THROW_SYS("CRConsoleHandler::_authorize", HLX_MSG("Failed to authorize login."),
                      static_cast<uint32_t>(error));
    // Kept as sent, for the comparison with the deciphered response.
    challenge.assign(bytes, kChallengeSize);
    if (_sendPlain(reinterpret_cast<const char*>(bytes), kChallengeSize) == -1)
        HLX_THROW_SYS("CRConsoleHandler::_authorize", HLX_MSG("Failed to authorize login."),
                      static_cast<uint32_t>(errno));
    unsigned char answer[kChallengeSize];
    _readResponse(answer);
    response.assign(answer, kChallengeSize);
    // Only the login with an empty user name is accepted here. Comparing from 0 takes in the name
    // bytes as well, so all of them must have come back as zeros.
    if (answer[0] != 0 || !_responseAnswers(challenge, response, 0))
        return false;
    // Anyone who reaches the port knows the blank password.
    if (m_blankAdminPassword && !m_localPeer) {
        // Lets _startSession log the reason. It is set only after a correct response, so a wrong
        // one is logged as a plain login failure.
        m_blankRefused = true;
        return false;
    }
    return true;
}

void CRConsoleHandler::_readResponse(unsigned char* response) {
    // One deadline for the whole response, so that trickled bytes cannot hold a login open.
    const int64_t deadline = hlx::platform::monotonicMicroseconds() + m_loginMicroseconds;
    size_t received = 0;
    while (received < kChallengeSize) {
        // Worked out anew in each round, so every piece received leaves less time for the rest.
        const int64_t left = deadline - hlx::platform::monotonicMicroseconds();
        pollfd readable{m_connection.get_handle(), POLLIN, 0};
        // Once the time is up poll is not called, and the 0 is reported as ETIMEDOUT.
        const int ready = left > 0 ? hlx::platform::pollFor(&readable, 1, left) : 0;
        if (ready <= 0)
            HLX_THROW_SYS("CRConsoleHandler::_authorize", HLX_MSG("Failed to authorize login."),
                          static_cast<uint32_t>(ready == 0 ? ETIMEDOUT : errno));
        // Never blocks, even if the data that poll announced is gone: would-block leads back to
        // the wait, which the deadline still bounds.
        const ssize_t n = m_connection.recv(response + received, kChallengeSize - received, MSG_DONTWAIT);
        if (n < 0 && hlx::platform::isTimeoutError(errno))
            continue;
        // At 0 the peer has closed and errno is stale, so the error is reported as 0.
        if (n <= 0)
            HLX_THROW_SYS("CRConsoleHandler::_authorize", HLX_MSG("Failed to authorize login."),
                          static_cast<uint32_t>(n == 0 ? 0 : errno));
        received += static_cast<size_t>(n);
    }
}

bool CRConsoleHandler::_responseAnswers(const hlx::CHexStore& challenge, const hlx::CHexStore& response,
                                        size_t from) const {
    // Both blocks must be complete, as the loop below reads kChallengeSize bytes from each.
    if (challenge.length() != kChallengeSize || response.length() != kChallengeSize || from >= kChallengeSize)
        return false;
    unsigned char deciphered[kChallengeSize];
    // Deciphering works in place, so the response itself is left as it came.
    std::memcpy(deciphered, response.data(), kChallengeSize);
    // The name travels in clear; the rest is a single CBC chain, as the client enciphers it.
    m_sessionCipher.decrypt(deciphered + kNameSize, kChallengeSize - kNameSize, hlx::CBlowfish::CBC);
    // Every byte is looked at, so the time tells nothing about where a guess went wrong.
    unsigned char difference = 0;
    // Equal bytes give 0, and the or keeps every other result: 0x41 against 0x43 leaves 2, which
    // no later byte can clear.
    for (size_t i = from; i < kChallengeSize; ++i)
        difference |= static_cast<unsigned char>(deciphered[i] ^ challenge[i]);
    return difference == 0;
}

// Returns 0 in every case. With -1 ACE would remove the handler and call handle_close, but leaving
// the reactor is the work of _leaveReactor.
int CRConsoleHandler::handle_input(ACE_HANDLE) {
    if (m_disconnecting) {
        _log(hlx::CException::debug, HLX_MSG("RConsole handler input ignored during disconnect."));
        return 0;
    }
    const ssize_t n = m_connection.recv(m_readBuffer.data(), m_readBuffer.size());
    // Nothing to read yet is not the end of the session.
    if (n < 0 && hlx::platform::isTimeoutError(errno))
        return 0;
    // Both a closed connection and a read error end the session, without a reply.
    if (n <= 0) {
        _endSession();
        return 0;
    }
    m_input.feed(m_readBuffer.data(), static_cast<size_t>(n));
    try {
        // Taken once for each read. A request still incomplete stays in m_input and is continued
        // by the next read.
        switch (m_input.next()) {
        case CRConsoleInput::kCollecting:
            break;
        case CRConsoleInput::kComplete:
            // False comes only from the words that end a session, and those get no reply.
            if (!_dispatch(m_input.lines())) {
                _endSession();
                break;
            }
            // Whatever followed the request in the same read goes with it.
            m_pendingReply.clear();
            m_input.discard();
            break;
        case CRConsoleInput::kHoldsZero:
            // Refused whole: no part of it runs, and it is not the request that an empty one repeats.
            _nak("A request may not hold a NUL byte.");
            m_input.discard();
            break;
        // Ends the session after the nak, whereas a NUL byte costs only the request.
        case CRConsoleInput::kTooLarge:
            _nak("Request too large.");
            _endSession();
            break;
        }
    } catch (hlx::CException& e) {
        // Even the nak could not be sent: the connection is gone.
        _report(e);
        _endSession();
    }
    return 0;
}

// Returns false when the peer asks to leave. A failed command is answered with a nak and returns
// true, so the session goes on.
bool CRConsoleHandler::_dispatch(const std::vector<std::string>& request) {
    try {
        // An empty request runs the last one again. The request is stored before it is looked up,
        // so an unknown or failing one is repeated as well.
        if (!request.empty()) {
            m_lastRequest = request;
        } else if (m_lastRequest.empty()) {
            _nak("No command specified.");
            return true;
        }
        const std::vector<std::string>& lines = m_lastRequest;
        const std::string& first = lines.front();
        // The whole first line must be the word; "exit=1" goes on to the command table.
        if (first == "exit" || first == "bye" || first == "quit")
            return false;

        CLog* log = m_controller->logger();
        const bool debug = log != nullptr && log->debugEnabled();
        // Built only for the debug log, with secret values masked. It is made before the command
        // runs because the completion message shows it again.
        const std::string shown = debug ? _requestText(lines) : std::string();
        if (debug)
            _log(hlx::CException::debug, HLX_MSG("RConsole command received: %1.").push(shown));

        const std::string name = commandName(first);
        const auto found = m_commands.find(name);
        if (found == m_commands.end()) {
            // A derived class gets the complete request first and may answer it; only if it
            // declines does the nak go out.
            if (!unknownCommand(lines))
                _nak("Unrecognized command.");
            return true;
        }
        hlx::CStringMap arguments(false);
        for (const std::string& line : lines)
            arguments.addText(line);
        // Comes before the command and after the look-up, so an unknown name is never checked for
        // rights.
        checkRights(name, arguments);
        // A copy: the command may register commands itself.
        const command_t command = found->second;
        command(*this, arguments);
        if (debug)
            _log(hlx::CException::debug, HLX_MSG("RConsole command '%1' completed.").push(shown));
        return true;
    } catch (hlx::CException& e) {
        // If the nak itself cannot be sent, its exception leaves this function and handle_input
        // ends the session.
        _nak(e.text());
        return true;
    } catch (const std::exception& e) {
        // One bad request must not end the daemon, whatever a command let escape.
        _nak(e.what());
        return true;
    }
}

std::string CRConsoleHandler::_requestText(const std::vector<std::string>& lines) const {
    std::string text;
    for (const std::string& line : lines) {
        text += shownLine(line);
        // Adds a backslash and the letter n, not a line end, so a request of several lines stays
        // on one line of the log.
        text += "\\n";
    }
    return text;
}

void CRConsoleHandler::_nak(const std::string& message) {
    CTextCommand nak(CTextCommand::kNak);
    nak.errorMsg(message);
    // Ends the reply. Text still held from a reply that broke off goes out in front of the nak.
    reply(nak, true);
}

bool CRConsoleHandler::reply(const CTextCommand& record, bool endOfTransmission) {
    return reply(record.string(), endOfTransmission);
}

bool CRConsoleHandler::reply(const std::string& text, bool endOfTransmission) {
    // Held text comes first, which keeps the order in which the pieces were given.
    std::string out = m_pendingReply + text;
    // Cleared before the send, so a failed one leaves nothing for a later reply.
    m_pendingReply.clear();
    if (endOfTransmission) {
        // An empty line ends the whole reply, so surplus line ends are cut first: "a" and "a" with
        // three line ends both go out with exactly two.
        const size_t last = out.find_last_not_of('\n');
        if (last == std::string::npos) {
            _log(hlx::CException::warning,
                 HLX_MSG("RConsole reply with no data at end-of-transmission. This can confuse stateless clients."));
            out = "\n";
        } else {
            out.resize(last + 1);
            out += "\n\n";
        }
    } else {
        // Only whole blocks go out, so that a secure stream is padded at the end of a reply only.
        const size_t keep = out.size() < CRConsoleInput::kBlockSize ? out.size() : out.size() % CRConsoleInput::kBlockSize;
        // With blocks of 8 bytes, 21 bytes send 16 and hold 5, 16 bytes send all, and 5 bytes are
        // held whole.
        m_pendingReply.assign(out, out.size() - keep, keep);
        out.resize(out.size() - keep);
        // Holding everything back counts as success.
        if (out.empty())
            return true;
    }
    // A failed send throws, so the return value is true whenever there is one.
    if (send(out.data(), out.size()) == -1)
        HLX_THROW_SYS("CRConsoleHandler::reply", HLX_MSG("Failed to send to remote peer '%1'.").push(m_peer),
                      static_cast<uint32_t>(errno));
    return true;
}

// Gathers small pieces and sends only once kHeldReplySize bytes are held, which saves a send for
// each piece. The caller must finish with a reply that ends the transmission, or the held rest
// never leaves.
bool CRConsoleHandler::replyHeld(const std::string& text) {
    m_pendingReply += text;
    return m_pendingReply.size() < kHeldReplySize || reply(std::string(), false);
}

int64_t CRConsoleHandler::send(const char* bytes, size_t length) {
    // m_secure is read for each send, so a change takes effect with the next one.
    return m_secure ? _sendSecure(bytes, length) : _sendPlain(bytes, length);
}

int64_t CRConsoleHandler::_sendSecure(const char* bytes, size_t length) {
    constexpr size_t kBlock = CRConsoleInput::kBlockSize;
    // Rounding the length up to whole blocks must not wrap around.
    if (length > SIZE_MAX - kBlock)
        return -1;
    // With blocks of 8 bytes, 13 become 16, and 0 still become 8.
    const size_t size = length < kBlock ? kBlock : (length + kBlock - 1) / kBlock * kBlock;
    std::vector<unsigned char> blocks;
    try {
        blocks.assign(size, 0);
    } catch (const std::bad_alloc&) {
        // Too little memory is reported like a failed send, so reply throws for both.
        return -1;
    }
    std::memcpy(blocks.data(), bytes, length);
    // Every block on its own, each from the zero vector.
    for (size_t at = 0; at < size; at += kBlock)
        m_sessionCipher.encrypt(blocks.data() + at, kBlock, hlx::CBlowfish::CBC);
    // The result counts the padding too and can exceed the length given; reply tests it only for
    // -1.
    return _sendPlain(reinterpret_cast<const char*>(blocks.data()), size);
}

int64_t CRConsoleHandler::_sendPlain(const char* bytes, size_t length) {
    // Without blocking: a full send buffer reports would-block and send_blocked waits for room, so
    // a reply is delivered whole for as long as every wait makes progress.
    size_t sent = 0;
    while (sent < length) {
        const int64_t n = m_connection.send_blocked(bytes + sent, length - sent, MSG_DONTWAIT);
        if (n <= 0)
            return -1;
        sent += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(sent);
}

hlx::CEndpoint CRConsoleHandler::peerEndpoint() const {
    ACE_INET_Addr address;
    // This can fail when the peer has already gone. During the login _startSession catches the
    // exception and gives the session up.
    if (m_connection.get_remote_addr(address) == -1)
        HLX_THROW_SYS("CRConsoleHandler::peerEndpoint", HLX_MSG("Cannot determine peer endpoint."),
                      static_cast<uint32_t>(errno));
    return hlx::CEndpoint(address);
}

void CRConsoleHandler::disableEncryption() {
    // Must come after the ack has been sent, because the client still deciphers that ack and reads
    // in clear only afterwards. From here on m_input takes the requests as they come.
    m_secure = false;
    m_input.setCipher(nullptr);
}

hlx::CStringMap CRConsoleHandler::commandNames() const {
    // The names are the keys, each with an empty value.
    hlx::CStringMap names(false);
    for (const auto& command : m_commands)
        names.set(command.first, std::string());
    return names;
}

// The last registration of a name wins, so a derived class can replace a command that the base
// constructor added.
void CRConsoleHandler::addCommand(const std::string& name, command_t function) {
    const auto found = m_commands.find(name);
    if (found == m_commands.end()) {
        m_commands.emplace(name, std::move(function));
        return;
    }
    CLog* log = m_controller != nullptr ? m_controller->logger() : nullptr;
    if (log != nullptr && log->verboseEnabled())
        log->log(hlx::CException::verbose,
                 HLX_MSG("Overriding an existing handler for remote console command '%1'.").push(name), 0);
    found->second = std::move(function);
}

std::string CRConsoleHandler::banner() {
    return "Connected to this server.";
}

// An override that returns true must have sent the reply itself, as _dispatch then sends nothing.
bool CRConsoleHandler::unknownCommand(const std::vector<std::string>&) {
    return false;
}

// Lets every command pass. An override refuses by throwing, and _dispatch turns the exception's
// text into the nak.
void CRConsoleHandler::checkRights(const std::string&, const hlx::CStringMap&) {}

void CRConsoleHandler::_endSession() {
    // Makes sure that the master is asked only once, even if several failures end the session.
    if (m_disconnecting)
        return;
    // Stops further input at once. The socket stays open until threadMain closes it after the
    // loop.
    _leaveReactor();
    // Tells threadMain, once its loop is over, that the master has been asked already.
    m_disconnecting = true;
    _requestDeactivation();
}

void CRConsoleHandler::_requestDeactivation() {
    // Without a master there is nobody to ask, and stopping the task is left to others.
    if (m_master == nullptr)
        return;
    try {
        m_master->deactivate(this);
    } catch (hlx::CException& e) {
        _report(e);
    }
}

void CRConsoleHandler::_leaveReactor() {
    if (!m_registered)
        return;
    // Cleared first, which makes a second call do nothing.
    m_registered = false;
    // DONT_CALL keeps the reactor from calling handle_close on this handler during the removal.
    reactor()->remove_handler(m_connection.get_handle(), ACE_Event_Handler::READ_MASK | ACE_Event_Handler::DONT_CALL);
}

void CRConsoleHandler::_closeConnection() {
    // The lock keeps shutdownConnection, which may run on another thread, from using a descriptor
    // that is being closed. The test for an open handle allows repeated calls, such as the one
    // from the destructor.
    std::lock_guard<std::mutex> hold(m_connectionLock);
    if (m_connection.get_handle() != ACE_INVALID_HANDLE)
        m_connection.close();
}

void CRConsoleHandler::shutdownConnection() {
    std::lock_guard<std::mutex> hold(m_connectionLock);
    // Ends traffic in both directions, which wakes a thread waiting on the socket, but keeps the
    // descriptor. Closing remains with _closeConnection, so the number cannot pass to another
    // connection while the session still uses it.
    if (m_connection.get_handle() != ACE_INVALID_HANDLE)
        ::shutdown(m_connection.get_handle(), SHUT_RDWR);
}

void CRConsoleHandler::_report(hlx::CException& e) {
    CCommandNotify::report(m_controller, name(), e);
}

void CRConsoleHandler::_log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t errorCode) {
    CLog* log = m_controller != nullptr ? m_controller->logger() : nullptr;
    // Without a controller or a logger the message is dropped.
    if (log != nullptr)
        log->log(severity, message, errorCode);
}

void CRConsoleHandler::_info(CRConsoleHandler& handler, const hlx::CStringMap&) {
    CTextCommand ack(CTextCommand::kAck);
    handler.m_controller->hostInfo(ack);
    handler.reply(ack, true);
}

void CRConsoleHandler::_changeAdminPassword(CRConsoleHandler& handler, const hlx::CStringMap& arguments) {
    uint32_t error = 0;
    // The command's name is also the key of its value: the request "admin_password=new" names the
    // command and carries the password. An empty value makes the password blank.
    if (handler._setAdminPassword(arguments.get("admin_password"), error)) {
        handler._log(hlx::CException::audit, HLX_MSG("Password successfully changed."));
        handler.reply(CTextCommand(CTextCommand::kAck), true);
        return;
    }
    handler._log(hlx::CException::error, HLX_MSG("Failed to change the password."), error);
    // The peer gets only the general text; the error code goes to the log.
    handler._nak("Failed to change the password.");
}

bool CRConsoleHandler::_setAdminPassword(const std::string& password, uint32_t& error) {
    // Tested as text: the cipher turns even the empty text into a block.
    std::string stored;
    if (!password.empty()) {
        hlx::CHexStore bytes(16, "-");
        m_keyFileCipher.encrypt_string(password, bytes);
        stored = bytes.string();
    }
    CMasterController::config_ptr_t config = m_controller->config();
    // One hold of the configuration's lock from the change to the restore, so that a failed save
    // leaves the password, or its absence, as it was.
    auto locked = *config;
    hlx::CConfig& settings = *locked;
    // Holds every value under the key, as it may occur more than once.
    std::vector<std::string> previous;
    const auto range = settings.equal_range(kPasswordKey);
    for (auto it = range.first; it != range.second; ++it)
        previous.push_back(it->second);
    // Removes all entries, so that one remains after the change, or none for a blank password.
    settings.erase(kPasswordKey);
    if (!stored.empty())
        settings.set(kPasswordKey, stored);
    // Only the stored password changes. The session cipher keeps its key, so open sessions go on
    // and the new password counts from the next login.
    if (settings.write())
        return true;
    // Taken before the restore, which could overwrite the system's last error.
    error = static_cast<uint32_t>(hlx::platform::lastError());
    settings.erase(kPasswordKey);
    // add puts the values back beside each other and in their former order.
    for (const std::string& value : previous)
        settings.add(kPasswordKey, value);
    return false;
}

void CRConsoleHandler::_memtrackReply(const std::function<void(CTextCommand& record)>& fill) {
    // The record is filled completely before anything is sent, so a failure in fill gives the peer
    // a nak and no part of an ack.
    try {
        CTextCommand ack(CTextCommand::kAck);
        fill(ack);
        reply(ack, true);
    } catch (hlx::CException& e) {
        CExceptionFacade* stack = m_controller->exceptionFacade();
        e.addToStack(stack);
        try {
            _nak(e.text());
        } catch (...) {
            // The exception stack is cleared on both ways out. The exception goes on to
            // handle_input, which ends the session if the nak could not be sent.
            stack->clear();
            throw;
        }
        stack->clear();
    }
}

void CRConsoleHandler::_setMemtrack(CRConsoleHandler& handler, const hlx::CStringMap& arguments) {
    handler._memtrackReply([&](CTextCommand& record) {
        CMemTrack::setTracking(arguments.getBool("set_memtrack", false));
        // Reads the state back, so the reply tells what is in force and not merely what was asked
        // for.
        record.set("memtrack", CMemTrack::isTracking());
    });
    handler._log(hlx::CException::info,
                 HLX_MSG("Memory tracking set to '%1'.").push(CMemTrack::isTracking() ? "true" : "false"));
}

void CRConsoleHandler::_getMemtrack(CRConsoleHandler& handler, const hlx::CStringMap& arguments) {
    handler._memtrackReply([&](CTextCommand& record) {
        const std::string filter = arguments.get("tasks");
        // The wait comes before the allocations are read, so the list shows the state after it. It
        // holds up this session's thread, so no other request of the peer runs meanwhile.
        handler._waitSeconds(arguments.getLong("wait", 0));
        for (const auto& allocation : CMemTrack::allocations()) {
            const std::string task = handler._taskName(allocation.second.taskIndex());
            // Each allocation gives one line: its address as the key, then the task's name and the
            // type, joined by a comma.
            if (inFilter(filter, task))
                record.add(hlx::format_text("%p", reinterpret_cast<void*>(allocation.first)),
                           task + "," + allocation.second.typeName());
        }
    });
}

void CRConsoleHandler::_getUntracked(CRConsoleHandler& handler, const hlx::CStringMap& arguments) {
    handler._memtrackReply([&](CTextCommand& record) {
        const std::string filter = arguments.get("tasks");
        handler._waitSeconds(arguments.getLong("wait", 0));
        // The same filter, wait and line format as in _getMemtrack, applied to the entries that
        // untracked gives.
        for (const CMemTrack::CEntry& entry : CMemTrack::untracked()) {
            const std::string task = handler._taskName(entry.taskIndex());
            if (inFilter(filter, task))
                record.add(hlx::format_text("%p", reinterpret_cast<void*>(entry.allocationAddress())),
                           task + "," + entry.typeName());
        }
    });
}

void CRConsoleHandler::_countMemtrack(CRConsoleHandler& handler, const hlx::CStringMap& arguments) {
    handler._memtrackReply([&](CTextCommand& record) {
        handler._waitSeconds(arguments.getLong("wait", 0));
        // Counted by name, so allocations of different task indexes with the same name are added
        // up: two for "a" and one for "b" give a=2 and b=1. This command takes no task filter.
        std::map<std::string, int32_t> counts;
        for (const auto& allocation : CMemTrack::allocations())
            ++counts[handler._taskName(allocation.second.taskIndex())];
        for (const auto& count : counts)
            record.set(count.first, count.second);
    });
}

void CRConsoleHandler::_totalMemtrack(CRConsoleHandler& handler, const hlx::CStringMap& arguments) {
    handler._memtrackReply([&](CTextCommand& record) {
        const std::string filter = arguments.get("tasks");
        // Uses add because one task name can come up several times, with a different type in each
        // line. There is no wait here.
        for (const auto& total : CMemTrack::totals()) {
            const std::string task = handler._taskName(total.second.taskIndex());
            if (inFilter(filter, task))
                record.add(task, "total: " + std::to_string(total.second.totalCount()) +
                                     ", current: " + std::to_string(total.second.currentCount()) +
                                     ", type: " + total.second.typeName());
        }
    });
}

// A negative number counts as 0. The product is formed in 64 bits, since 3000 seconds are already
// 3000000000 microseconds, more than 32 signed bits hold.
void CRConsoleHandler::_waitSeconds(int32_t seconds) {
    // In slices, so that stopping the task is not held up by a long wait.
    const int64_t end = hlx::platform::monotonicMicroseconds() + static_cast<int64_t>(std::max(seconds, 0)) * 1000000;
    for (;;) {
        const int64_t left = end - hlx::platform::monotonicMicroseconds();
        if (left <= 0 || _stopRequested())
            return;
        // With 250 milliseconds left it sleeps 100, 100 and 50, so a stop is noticed after about a
        // tenth of a second.
        std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(left, 100000)));
    }
}

// Callers pass the task index of a memory tracking entry, which the registry turns into the name
// used by the filters and replies.
std::string CRConsoleHandler::_taskName(uint32_t threadId) {
    return m_controller->taskRegistry()->taskName(threadId);
}
