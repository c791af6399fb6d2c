#include "console_harness.h"

#include "extended/CTextCommand.h"
#include "rconsole_base/encryption_setting.h"
#include "standard/CException.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace hlx::test {

std::vector<std::string> CConsoleLog::matching(const std::string& piece) {
    std::vector<std::string> found;
    for (const CLine& line : lines())
        if (line.text.find(piece) != std::string::npos)
            found.push_back(line.text);
    return found;
}

bool CConsoleLog::chainsHold(const std::string& piece) {
    for (const auto& chain : chains())
        for (const std::string& text : chain)
            if (text.find(piece) != std::string::npos)
                return true;
    return false;
}

bool CConsoleLog::waitFor(const std::string& piece, int milliseconds) {
    return waitUntil([&] { return count(piece) > 0 || chainsHold(piece); }, milliseconds);
}

CConsoleController::CConsoleController(const std::string& folder)
    : m_folder(folder), m_settings("1.2.3", "456", nullptr), m_config(&m_settings) {
    const std::string path = folder + "/kestreld.conf";
    std::ofstream(path) << "system.index=3\n";
    m_settings.read(path);
}

void CConsoleController::set(const std::string& key, const std::string& value) {
    auto locked = *m_config;
    locked->erase(key);
    locked->set(key, value);
}

void CConsoleController::remove(const std::string& key) {
    m_config->erase(key);
}

std::string CConsoleController::get(const std::string& key) {
    return m_config->get(key);
}

bool CConsoleController::has(const std::string& key) {
    return m_config->exists(key);
}

std::string CConsoleController::fileText() {
    return readFile(m_config->path());
}

void CConsoleController::setFileReplacer(std::shared_ptr<hlx::CFileReplacer> replacer) {
    m_config->setFileReplacer(std::move(replacer));
}

CTestHandler::CTestHandler(CMasterController* controller, ACE_HANDLE handle, CIRConsoleMaster* master,
                           const hlx::CBlowfish& cipher, bool secure, std::shared_ptr<CHandlerRecord> record,
                           const CHandlerOptions& options)
    : CRConsoleHandler(controller, handle, master, cipher, secure), m_record(std::move(record)),
      m_hostCheck(options.hostCheck), m_options(options) {
    if (options.loginMicroseconds > 0)
        setLoginTime(options.loginMicroseconds);
    if (options.testCommands) {
        addCommand("echo", [](CRConsoleHandler& handler, const hlx::CStringMap& arguments) {
            CTextCommand ack(CTextCommand::kAck);
            ack = arguments;
            handler.reply(ack, true);
        });
        addCommand("big", [](CRConsoleHandler& handler, const hlx::CStringMap& arguments) {
            const uint32_t size = arguments.getULong("big", 0);
            std::string text(size, '\0');
            for (uint32_t i = 0; i < size; ++i)
                text[i] = static_cast<char>('a' + i % 26);
            handler.reply(text, true);
        });
        addCommand("split", [](CRConsoleHandler& handler, const hlx::CStringMap&) {
            handler.reply("0123456789abcdefghij", false);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            handler.reply("x", true);
        });
        addCommand("clear", [](CRConsoleHandler& handler, const hlx::CStringMap&) {
            handler.reply(CTextCommand(CTextCommand::kAck), true);
            handler.disableEncryption();
        });
        addCommand("short", [](CRConsoleHandler& handler, const hlx::CStringMap&) { handler.reply("abc", true); });
        addCommand("empty", [](CRConsoleHandler& handler, const hlx::CStringMap&) { handler.reply("\n\n\n", true); });
        addCommand("fail", [](CRConsoleHandler& handler, const hlx::CStringMap& arguments) {
            if (arguments.get("fail") == "std")
                throw std::runtime_error("Not a console failure.");
            const std::string reason = arguments.get("fail") == "lines" ? "first\nsecond\nthird" : "It broke.";
            hlx::raise(HLX_STATIC_SITE("CTestHandler::fail"), HLX_MSG("Cannot run the test command."),
                       HLX_MSG(reason.c_str()));
        });
    }
    if (options.setUp)
        options.setUp(*this);
}

CTestHandler::~CTestHandler() {
    if (m_record)
        m_record->destroyed = true;
}

bool CTestHandler::onClose() {
    if (m_record)
        m_record->closed = true;
    return true;
}

void CTestHandler::checkRights(const std::string& command, const hlx::CStringMap& arguments) {
    if (m_options.rights)
        m_options.rights(command, arguments);
}

bool CTestHandler::unknownCommand(const std::vector<std::string>& lines) {
    return m_options.unknown ? m_options.unknown(*this, lines) : CRConsoleHandler::unknownCommand(lines);
}

void CTestHandler::threadExit() {
    CRConsoleHandler::threadExit();
    if (m_record)
        m_record->ended = true;
}

CTestMaster::CTestMaster() : m_worker([this] { _work(); }) {}

CTestMaster::~CTestMaster() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_done = true;
    }
    m_wake.notify_all();
    m_worker.join();
    for (CRConsoleHandler* handler : m_handlers) {
        handler->stop();
        delete handler;
    }
}

void CTestMaster::adopt(CRConsoleHandler* handler) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_handlers.insert(handler);
    m_starting.insert(handler);
}

void CTestMaster::started(CRConsoleHandler* handler) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_starting.erase(handler);
    }
    m_wake.notify_all();
}

void CTestMaster::deactivate(CRConsoleHandler* handler) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(handler);
    }
    m_wake.notify_all();
}

void CTestMaster::discard(CRConsoleHandler* handler) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_handlers.erase(handler) == 0)
            return;
    }
    handler->stop();
    delete handler;
}

bool CTestMaster::waitDeactivated(int count, int milliseconds) {
    return waitUntil([&] { return m_deactivated.load() >= count; }, milliseconds);
}

void CTestMaster::_work() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_done || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        CRConsoleHandler* handler = m_queue.front();
        m_queue.pop_front();
        m_wake.wait(lock, [this, handler] { return m_starting.count(handler) == 0; });
        // A handler that is no longer held is left alone, as the acceptor does.
        if (m_handlers.erase(handler) == 0)
            continue;
        lock.unlock();
        handler->stop();
        delete handler;
        ++m_deactivated;
        lock.lock();
    }
}

CConsoleHarness::CConsoleHarness() : m_controller(new CConsoleController(m_folder.path())) {
    EXPECT_TRUE(CRConsoleHandler::loadKeyFileCipher(*m_controller, "private_key.bin", m_cipher));
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(m_listener, 512), 0);
    EXPECT_EQ(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    m_port = ntohs(address.sin_port);
}

CConsoleHarness::~CConsoleHarness() {
    ::close(m_listener);
}

int32_t CConsoleHarness::open(CRawConsoleClient& client, std::shared_ptr<CHandlerRecord>* record,
                              const CHandlerOptions& options) {
    if (!client.connect(m_port))
        return -100;
    const int accepted = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0)
        return -101;
    auto kept = std::make_shared<CHandlerRecord>();
    if (record != nullptr)
        *record = kept;
    const hlx::CBlowfish unkeyed;
    // The mode of the setting at this moment, as the acceptor reads it when it starts.
    auto* handler = new CTestHandler(m_controller.get(), accepted, &m_master, options.keyed ? m_cipher : unkeyed,
                                     hlx::encryptionEnabled(*m_controller), kept, options);
    m_master.adopt(handler);
    m_last = handler;
    int32_t result = 0;
    try {
        result = handler->run();
    } catch (...) {
        m_master.started(handler);
        throw;
    }
    m_master.started(handler);
    if (result != 0) {
        m_last = nullptr;
        m_master.discard(handler);
    }
    return result;
}

bool CConsoleHarness::session(CRawConsoleClient& client, const std::string& password,
                              std::shared_ptr<CHandlerRecord>* record, const CHandlerOptions& options) {
    if (open(client, record, options) != 0)
        return false;
    if (m_controller->get("rconsole.encryption") != "false" && !client.login(password))
        return false;
    return client.readReply() == "Connected to this server.\n\n";
}


} // namespace hlx::test
