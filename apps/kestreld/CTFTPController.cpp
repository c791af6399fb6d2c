#include "CTFTPController.h"

#include "extended/CAsyncLog.h"
#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CConfigReaders.h"
#include "extended/CExceptionFacade.h"
#include "extended/CShutdownNotifier.h"
#include "oodb/CIDBFacadeFactory.h"
#include "tftp_base/CTFTPEval.h"
#include "tftp_base/CTFTPFDManager.h"
#include "tftp_interfaces/CITFTPFDManagerFactory.h"
#include "tftp_interfaces/CIUDPPublisherFactory.h"
#include "tftp_interfaces/CTFTPEventPublisher.h"
#include "tftp_server/CTFTPConfigNames.h"
#include "tftp_server/CTFTPOldKeyNames.h"
#include "tftp_server/CTFTPServer.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <unistd.h>

namespace {
using severity = hlx::CException::severity_t;

constexpr int32_t kDefaultOpenFileLimit = 20000;
constexpr uint16_t kDefaultUploadPermissions = 432;

// Appends each key that the configuration is asked for, the first time, as a line to the file that
// KESTRELD_KEYS_READ names: the daemon tests hold every key the code reads against the registry.
class CKeysReadFile : public hlx::CKeyReadListener {
public:
    explicit CKeysReadFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {}
    ~CKeysReadFile() override {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CKeysReadFile(const CKeysReadFile&) = delete;
    CKeysReadFile& operator=(const CKeysReadFile&) = delete;

    void keyRead(const std::string& key) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_fd < 0 || !m_seen.insert(key).second)
            return;
        // One appending write per line, so that a daemon that is killed leaves whole lines.
        const std::string line = key + "\n";
        if (::write(m_fd, line.data(), line.size()) < 0)
            m_seen.erase(key);
    }

private:
    std::mutex m_lock;
    std::set<std::string> m_seen;
    int m_fd;
};
} // namespace

CTFTPController::CTFTPController(const std::string& configPath, const std::string& maker, const std::string& version,
                                 const std::string& build) {
    setPluginController(this);
    taskRegistry()->registerTask("master");
    m_udpPublisher = static_cast<CIUDPPublisher*>(nullptr);
    m_evaluator = new CTFTPEval(this);
    m_configNames = new CTFTPConfigNames;
    m_eventPublisher = new CTFTPEventPublisher(this);
    m_log = new CAsyncLog(this, maker);
    m_config = new hlx::CConfig(version.c_str(), build.c_str(), configPath.c_str());
    if (const char* keysRead = std::getenv("KESTRELD_KEYS_READ"); keysRead != nullptr && *keysRead != '\0')
        m_config->setReadListener(std::make_shared<CKeysReadFile>(keysRead));
    m_engine = new CTFTPServer(this);
}

CTFTPController::~CTFTPController() {
    shutdown();
}

int32_t CTFTPController::applicationId() {
    return 0;
}

std::string CTFTPController::programName() {
    return "kestreld";
}

int32_t CTFTPController::start() {
    // The engine's lines name their task whichever thread the service runs on.
    if (std::this_thread::get_id() != m_constructingThread && !m_serviceThreadRegistered) {
        taskRegistry()->registerTask("master");
        m_serviceThreadRegistered = true;
    }
    // Every line names the host, the first of the logger's included.
    init();
    if (m_log->run() != 0) {
        std::cerr << "Cannot start the logger." << std::endl;
        return 1;
    }
    m_logRunning = true;
    // A refused start says why on standard error too, which a service manager's journal takes, also when
    // the log goes to a file only.
    m_log->holdErrors();
    try {
        _start();
    } catch (...) {
        return _failStart();
    }

    // A failure from here on also ends the start in order.
    try {
        const std::string& limitKey = CTFTPConfigNames::systemLimitsMaxOpenFiles();
        if (m_config->exists(limitKey))
            setOpenFileLimit(_openFileLimit(m_config->get(limitKey)));

        plugin_list_t publishers = pluginsWithInterface("CIUDPPublisherFactory");
        if (!publishers.empty())
            m_udpPublisher = static_cast<CIUDPPublisherFactory*>(publishers.front())->publisher();

        const int32_t code = m_engine->init();
        if (code != 0) {
            _showStartErrors();
            std::cerr << "The " << daemonName() << " daemon failed to initialise its TFTP engine (code " << code
                      << "); the log says why." << std::endl;
            shutdown();
            return code;
        }
        // Binding the well-known port needed the start's privileges; the engine has bound its sockets now.
        applyPrivileges(config());
        // The database lies in the storage folder (or its own): the account must be able to use them, and
        // the files the database plug-in will open there. A service without a database writes nothing there.
        const plugin_list_t databases = pluginsWithInterface("CIDBFacadeFactory");
        if (!databases.empty())
            requireFolderRights();
        for (CPlugin* plugin : databases)
            requireFileRights(static_cast<CIDBFacadeFactory*>(plugin)->databaseFiles(
                m_config->get(hlx::CConfigNames::systemDbName(), std::string()), databasePath()));
    } catch (...) {
        return _failStart();
    }
    // The start's errors are in the log already.
    m_log->releaseHeldErrors();
    return 0;
}

int32_t CTFTPController::_failStart() {
    try {
        throw;
    } catch (hlx::CException& e) {
        e.addToStack(exceptionFacade());
        exceptionFacade()->flush();
    } catch (const std::exception& e) {
        _log(hlx::CException::error, HLX_MSG("The %1 daemon failed to start: %2").push(daemonName()).push(e.what()));
    } catch (...) {
        _log(hlx::CException::error, HLX_MSG("The %1 daemon failed to start.").push(daemonName()));
    }
    _showStartErrors();
    shutdown();
    return 1;
}

void CTFTPController::_showStartErrors() {
    for (const std::string& line : m_log->releaseHeldErrors())
        std::cerr << line;
    std::cerr.flush();
}

void CTFTPController::_start() {
    CTFTPOldKeyNames::registerOn(*m_config.get());
    m_config->setNoticeHandler([this](severity level, const hlx::CMessage& message) { _log(level, message); });
    readConfig(config());
    m_config->merge(storagePath());
    // Only this thread uses the configuration yet. The reason names the key, as a console's change does.
    std::string failedKey;
    try {
        m_log->configure(*m_config.get(), failedKey);
    } catch (hlx::CException& e) {
        if (failedKey.empty())
            throw;
        CExceptionFacade* stack = exceptionFacade();
        refuseSetting(failedKey, stack->size() != 0 ? stack->inner().text() : e.text());
    }
    logConfigWarnings();
    m_evaluator->setExceptionFacadeSource([this]() -> hlx::CIExceptionFacade* { return exceptionFacade(); });
    m_evaluator->setLogFunction(
        [this](severity level, const hlx::CMessage& message, uint32_t code) { _log(level, message, code); });
    m_evaluator->initCipher(sharedKey());
    _log(hlx::CException::debug, HLX_MSG("The %1 daemon is starting.").push(daemonName()));
    loadPlugins(config());
    runPlugins();
    logLoadedPlugins();
    fdManager();
}

void CTFTPController::fdManager() {
    plugin_list_t factories = pluginsWithInterface("CITFTPFDManagerFactory");
    if (factories.empty())
        HLX_THROW("CTFTPController::fdManager", HLX_MSG("Cannot load a descriptor manager."),
                  HLX_MSG("No plugins support the descriptor manager interface."));

    const hlx::CConfigReaders& readers = hlx::CConfigReaders::of(*this);
    const auto flag = [this, &readers](const std::string& key, bool defaultValue) {
        return readers.boolean(key, m_config->get(key), defaultValue);
    };
    const bool massage = flag(CTFTPConfigNames::tftpMassageFilenames(), true);
    for (CPlugin* plugin : factories) {
        CTFTPFDManagerPtr manager = static_cast<CITFTPFDManagerFactory*>(plugin)->createManager(this);
        if (manager.isNull())
            continue;
        manager->attached();
        try {
            manager->setCreateDirs(flag(CTFTPConfigNames::tftpUploadCreatePaths(), false));
            manager->setMassageFileNames(massage);
            // Decimal as the key has always been read (432 is 0660), or octal with a leading 0 ("0660").
            const std::string& modeKey = CTFTPConfigNames::tftpUploadPermissions();
            manager->setPermissions(readers.fileMode(modeKey, m_config->get(modeKey), kDefaultUploadPermissions));
            for (const std::string& scheme : manager->protocols()) {
                if (m_managers.count(scheme) != 0)
                    _log(hlx::CException::warning,
                         HLX_MSG("Multiple descriptor managers are registered for protocol '%1'.").push(scheme));
                m_managers[scheme] = manager;
            }
        } catch (hlx::CException& e) {
            e.addToStack(exceptionFacade());
            exceptionFacade()->flush();
        }
    }
}

int32_t CTFTPController::run() {
    _log(hlx::CException::audit,
         HLX_MSG("The virtual root is '%1'.").push(m_config->get(CTFTPConfigNames::tftpVirtualRoot(), std::string())));
    hlx::CStringMap host;
    hostInfo(host);
    _log(hlx::CException::debug,
         HLX_MSG("Host name is %1, platform is %2.").push(host.get("name", "")).push(host.get("platform", "")));
    _log(hlx::CException::info,
         HLX_MSG("The %1 daemon version %2, build %3 has started. Maximum number of clients is %4.")
             .push(daemonName())
             .push(host.get("version", ""))
             .push(host.get("build", ""))
             .push(_clientLimit()));
    int32_t code = 0;
    try {
        if (m_autoShutdown != 0)
            m_engine->shutdownNotifier()->setAutoShutdown(m_autoShutdown);
        m_engine->run();
    } catch (hlx::CException& e) {
        _reportFailure(e);
        code = 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        _log(hlx::CException::error,
             HLX_MSG("The %1 daemon stopped on an error: %2").push(daemonName()).push(e.what()));
        code = 1;
    }
    shutdown();
    return code;
}

int32_t CTFTPController::stop() {
    {
        std::lock_guard<std::mutex> guard(m_engineLock);
        if (m_engine != nullptr)
            m_engine->requestShutdown();
    }
    waitFinished();
    return 0;
}

int32_t CTFTPController::pause() {
    std::lock_guard<std::mutex> guard(m_engineLock);
    if (m_engine != nullptr)
        m_engine->pause();
    return 0;
}

int32_t CTFTPController::resume() {
    std::lock_guard<std::mutex> guard(m_engineLock);
    if (m_engine != nullptr)
        m_engine->resume();
    return 0;
}

void CTFTPController::shutdown() {
    if (m_shutDown.exchange(true))
        return;
    // Console sessions walk the managers' table and reach the engine on their own threads: the plug-ins
    // stop before either goes.
    stopPlugins();
    _releaseManagers();
    // A stop from the service's thread may come while a run that ended on its own shuts down.
    CTFTPServer* engine = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_engineLock);
        engine = m_engine;
        m_engine = nullptr;
    }
    delete engine;
    unloadPlugins();
    _log(hlx::CException::info, HLX_MSG("The %1 daemon has shut down.").push(daemonName()));

    // The logger's targets use the configuration and the evaluator (file names are rules), so every queued
    // message is written and the logger gone before those are deleted.
    if (m_logRunning)
        m_log->stop();
    m_logRunning = false;
    delete m_log;
    m_log = nullptr;

    delete m_eventPublisher.get();
    m_eventPublisher = static_cast<CTFTPEventPublisher*>(nullptr);
    delete m_config.get();
    m_config = static_cast<hlx::CConfig*>(nullptr);
    delete m_configNames.get();
    m_configNames = static_cast<CTFTPConfigNames*>(nullptr);
    delete m_evaluator;
    m_evaluator = nullptr;
    cleanupSockets();
    // Thread ids are reused: the service's thread leaves the registry before it ends.
    if (m_serviceThreadRegistered && std::this_thread::get_id() != m_constructingThread) {
        taskRegistry()->deregisterTask();
        m_serviceThreadRegistered = false;
    }
    // A stop that comes after a failed start must not wait for a run that never comes.
    signalFinished();
}

int32_t CTFTPController::_openFileLimit(const std::string& text) {
    const std::string& key = CTFTPConfigNames::systemLimitsMaxOpenFiles();
    // A number below 1 is refused by the limit's own step, in its own words.
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0' && errno == 0 && number < 1 && number >= std::numeric_limits<int32_t>::min())
        return static_cast<int32_t>(number);
    return static_cast<int32_t>(hlx::CConfigReaders::of(*this).number(key, text, kDefaultOpenFileLimit));
}

std::string CTFTPController::_clientLimit() {
    // Admission reads the limit for each request, and takes a value that does not read as no limit.
    const std::string& key = CTFTPConfigNames::tftpMaxConnections();
    int64_t limit = 0;
    try {
        limit = hlx::CConfigReaders::of(*this).number(key, m_config->get(key), 0);
    } catch (const hlx::CException&) {
        limit = 0;
    }
    return limit > 0 ? std::to_string(limit) : std::string("unlimited");
}

void CTFTPController::_releaseManagers() {
    std::set<CITFTPFDManager*> detached;
    for (auto& entry : m_managers) {
        CITFTPFDManager* manager = entry.second.get();
        if (manager != nullptr && detached.insert(manager).second)
            manager->detaching();
    }
    m_managers.clear();
}

void CTFTPController::_reportFailure(hlx::CException& e) {
    std::cerr << e.text() << std::endl;
    e.addToStack(exceptionFacade());
    exceptionFacade()->flush();
}

void CTFTPController::_log(severity level, const hlx::CMessage& message, uint32_t code) {
    if (m_log != nullptr)
        m_log->log(level, message, code);
}

CMasterController::config_ptr_t CTFTPController::config() {
    return m_config;
}

CLog* CTFTPController::logger() {
    return m_log;
}

hlx::CExpEval* CTFTPController::evaluator() {
    return m_evaluator;
}

hlx::CConfigNames* CTFTPController::configNames() {
    return m_configNames.get();
}

CTFTPConfigNamesPtr CTFTPController::configNamesPtr() {
    return m_configNames;
}

CTFTPFDManagerMap& CTFTPController::fdManagers() {
    return m_managers;
}

CUDPPublisherPtr CTFTPController::udpPublisher() {
    return m_udpPublisher;
}

CTFTPEventPublisherPtr CTFTPController::eventPublisher() {
    return m_eventPublisher;
}

bool CTFTPController::abortTransfer(uint32_t transferId) {
    std::lock_guard<std::mutex> guard(m_engineLock);
    return m_engine != nullptr && m_engine->abort(transferId);
}

CShutdownNotifier* CTFTPController::shutdownNotifier() {
    std::lock_guard<std::mutex> guard(m_engineLock);
    return m_engine != nullptr ? m_engine->shutdownNotifier() : nullptr;
}

std::string CTFTPController::productName() {
    return daemonName();
}

std::string CTFTPController::daemonName() {
    if (m_cachedDaemonName.empty())
        m_cachedDaemonName = "TFTP Kestrel";
    return m_cachedDaemonName;
}
