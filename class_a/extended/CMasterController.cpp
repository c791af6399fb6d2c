#include "extended/CMasterController.h"

#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CConfigReaders.h"
#include "extended/CLog.h"
#include "extended/CPlugin.h"
#include "platform/process.h"
#include "platform/shared_library.h"
#include "standard/CGuard.h"
#include "standard/CStat.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <unistd.h>
#include <vector>

namespace {
using severity = hlx::CException::severity_t;

// The key cooperating servers share when the configuration names none.
constexpr unsigned char kDefaultSharedKey[] = {0x4b, 0x65, 0x73, 0x74};

std::string trimmedBlanks(std::string text) {
    hlx::ltrimSet(text, " \t");
    hlx::rtrimSet(text, " \t");
    return text;
}

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && hlx::equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}
} // namespace

CMasterController::CMasterController() : m_sharedKey(16, "-"), m_taskRegistry(new CTaskRegistry) {}

CMasterController::~CMasterController() {
    for (CExceptionFacade* facade : m_facades.removeAll())
        delete facade;
}

int32_t CMasterController::applicationId() {
    return 7;
}

std::string CMasterController::programName() {
    return hlx::platform::executableName();
}

int32_t CMasterController::start() {
    init();
    readConfig(config());
    config()->merge(storagePath());
    logger()->configure();
    logConfigWarnings();
    _readSettings();
    loadPlugins(config());
    applyPrivileges(config());
    logLoadedPlugins();
    return 0;
}

CExceptionFacade* CMasterController::exceptionFacade() {
    // Only the calling thread inserts its own entry, so nothing can come between the test and the insert.
    if (m_facades.exists())
        return m_facades.get();
    auto facade = std::make_unique<CExceptionFacade>(this);
    m_facades.insert(facade.get());
    return facade.release();
}

void CMasterController::releaseExceptionFacade() {
    // A plug-in runs its own copy of this function, whose thread numbering is not the host's: the
    // thread's stack is found through the virtual exceptionFacade, the host's code, and removed as the
    // object it is, so that a plug-in's thread never removes another thread's stack.
    CExceptionFacade* mine = exceptionFacade();
    if (m_facades.removeObject(mine))
        delete mine;
}

CTaskRegistryPtr CMasterController::taskRegistry() {
    return m_taskRegistry;
}

std::string CMasterController::_cached(std::string& field, std::string (CMasterController::*compute)()) {
    {
        std::lock_guard<std::mutex> guard(m_cacheLock);
        if (!field.empty())
            return field;
    }
    // Computed outside the lock: one lookup may need another.
    std::string value = (this->*compute)();
    std::lock_guard<std::mutex> guard(m_cacheLock);
    if (field.empty())
        field = value;
    return field;
}

std::string CMasterController::moduleDirectory() {
    return _cached(m_moduleDirectory, &CMasterController::_computeModuleDirectory);
}

std::string CMasterController::storagePath() {
    return _cached(m_storagePath, &CMasterController::_computeStoragePath);
}

std::string CMasterController::pluginDirectory() {
    return _cached(m_pluginDirectory, &CMasterController::_computePluginDirectory);
}

std::string CMasterController::extraDirectory1() {
    return _cached(m_extraDirectory1, &CMasterController::_computeExtraDirectory);
}

std::string CMasterController::extraDirectory2() {
    return _cached(m_extraDirectory2, &CMasterController::_computeExtraDirectory);
}

std::string CMasterController::databasePath() {
    return _cached(m_databasePath, &CMasterController::_computeDatabasePath);
}

std::string CMasterController::_computeModuleDirectory() {
    const std::string path = hlx::platform::executablePath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    // The root folder keeps its slash.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string CMasterController::_computeStoragePath() {
    const std::string path = config()->get(hlx::CConfigNames::systemStoragePath(), std::string());
    return path.empty() ? moduleDirectory() : path;
}

std::string CMasterController::_computePluginDirectory() {
    return moduleDirectory() + "/plugins";
}

std::string CMasterController::_computeExtraDirectory() {
    return moduleDirectory();
}

std::string CMasterController::_computeDatabasePath() {
    const std::string path = config()->get(hlx::CConfigNames::systemDbPath(), std::string());
    if (path.empty())
        return storagePath();
    return path[0] == '/' ? path : moduleDirectory() + "/" + path;
}

void CMasterController::init() {
    std::string name;
    if (!hlx::platform::localHostName(name))
        name = "<unknown>";
    std::lock_guard<std::mutex> guard(m_hostNameLock);
    m_hostName = name;
}

const std::string CMasterController::hostName() const {
    std::lock_guard<std::mutex> guard(m_hostNameLock);
    return m_hostName;
}

void CMasterController::readConfig(config_ptr_t config) {
    errno = 0;
    if (config->read())
        return;
    const int error = errno;
    // A relative path was tried from the working directory, which is not where the user started the
    // program: the message names the file that was tried.
    std::error_code unknown;
    const std::filesystem::path tried = std::filesystem::absolute(config->path(), unknown);
    HLX_THROW_SYS("CMasterController::readConfig",
                  HLX_MSG("Failed to read configuration file '%1'.").push(unknown ? config->path() : tried.string()),
                  error);
}

void CMasterController::logConfigWarnings() {
    // The start is the only thread that uses the configuration yet.
    const hlx::CConfig& settings = *config().get();
    const hlx::CConfigNames* names = configNames();
    std::vector<hlx::CMessage> warnings;
    if (names != nullptr)
        warnings = names->lineWarnings(settings);
    for (const hlx::CMessage& warning : settings.duplicateWarnings())
        warnings.push_back(warning);
    if (names != nullptr) {
        for (const hlx::CMessage& warning : names->mergeWarnings(settings))
            warnings.push_back(warning);
        for (const hlx::CMessage& warning : names->booleanWarnings(settings))
            warnings.push_back(warning);
        for (const hlx::CMessage& warning : names->readers().startWarnings(settings, evaluator()))
            warnings.push_back(warning);
    }
    for (const hlx::CMessage& warning : warnings)
        _log(hlx::CException::warning, warning);
}

void CMasterController::_readSettings() {
    config_ptr_t settings = config();
    m_serverIndex = static_cast<int32_t>(hlx::CConfigReaders::of(*this).number(
        hlx::CConfigNames::systemIndex(), settings->get(hlx::CConfigNames::systemIndex()), 0));
    moduleDirectory();
    storagePath();
    extraDirectory2();
    pluginDirectory();
    extraDirectory1();
    if (!settings->exists(hlx::CConfigNames::systemMsgFile()))
        return;
    const std::string file = settings->get(hlx::CConfigNames::systemMsgFile(), std::string());
    m_messageStore.execute(storagePath(), file);
    m_messageStore.setLocale(settings->get(hlx::CConfigNames::systemMsgLocale(), std::string("en_US")));
}

hlx::CHexStore& CMasterController::sharedKey() {
    std::lock_guard<std::mutex> guard(m_sharedKeyLock);
    if (!m_sharedKey.empty())
        return m_sharedKey;
    const std::string text = config()->get(hlx::CConfigNames::systemSharedKey(), std::string());
    // Parsed aside, so that a bad text leaves no partial key behind.
    hlx::CHexStore parsed(16, "-");
    try {
        parsed.fromHex(text);
    } catch (hlx::CException& e) {
        refuseSetting(hlx::CConfigNames::systemSharedKey(), e.text());
    }
    if (parsed.empty()) {
        _log(hlx::CException::warning,
             HLX_MSG("The config file does not define a shared server key ('%1'). A default value will be used.")
                 .push(text));
        parsed.assign(kDefaultSharedKey, sizeof kDefaultSharedKey);
    }
    m_sharedKey.assign(parsed.data(), parsed.length());
    return m_sharedKey;
}

void CMasterController::refuseSetting(const std::string& key, const std::string& cause) {
    const std::string text = config()->get(key, std::string());
    hlx::CMessage reason;
    const hlx::CConfigCheckContext context{evaluator(), this};
    std::string why = cause;
    if (!hlx::CConfigReaders::of(*this).check(key, text, context, reason))
        why = reason.formatted();
    exceptionFacade()->clear();
    HLX_THROW("CMasterController::refuseSetting", HLX_MSG("Cannot read '%1': %2").push(key).push(why),
              hlx::CMessage());
}

void CMasterController::applyPrivileges(config_ptr_t config) {
    const std::string root = trimmedBlanks(config->get(hlx::CConfigNames::systemPrivChrootPath(), std::string()));
    if (!root.empty())
        HLX_THROW("CMasterController::applyPrivileges", HLX_MSG("Cannot change the process root to '%1'.").push(root),
                  HLX_MSG("Changing the process root is not supported on this platform; remove the setting '%1'.")
                      .push(hlx::CConfigNames::systemPrivChrootPath()));
    if (m_privilegesDropped)
        return;
    const std::string uidText = trimmedBlanks(config->get(hlx::CConfigNames::systemPrivUid(), std::string()));
    const std::string gidText = trimmedBlanks(config->get(hlx::CConfigNames::systemPrivGid(), std::string()));
    int64_t uid = 0;
    int64_t gid = 0;
    const hlx::CConfigReaders& readers = hlx::CConfigReaders::of(*this);
    if (!uidText.empty() && !readers.accountId(hlx::CConfigNames::systemPrivUid(), uidText, uid))
        HLX_THROW("CMasterController::applyPrivileges", HLX_MSG("Cannot change the user id to '%1'.").push(uidText),
                  HLX_MSG("The value of '%1' is not a user id.").push(hlx::CConfigNames::systemPrivUid()));
    if (!gidText.empty() && !readers.accountId(hlx::CConfigNames::systemPrivGid(), gidText, gid))
        HLX_THROW("CMasterController::applyPrivileges", HLX_MSG("Cannot change the group id to '%1'.").push(gidText),
                  HLX_MSG("The value of '%1' is not a group id.").push(hlx::CConfigNames::systemPrivGid()));
    if (uidText.empty() && gidText.empty())
        return;
    // A user id alone would keep group root: it takes its account's primary group. A group id given is
    // taken as it is, with or without an account (a container's ids). Only root changes groups: a process
    // that already runs as the user keeps its group and groups.
    const bool asRoot = ::geteuid() == 0;
    std::string account;
    std::string groupText = gidText;
    if (asRoot && !uidText.empty() && gidText.empty()) {
        const int32_t error = hlx::platform::accountPrimaryGroup(uid, gid, account);
        if (error == ENOENT)
            HLX_THROW("CMasterController::applyPrivileges", HLX_MSG("Cannot change the user id to '%1'.").push(uidText),
                      HLX_MSG("No account has the user id %1, so '%2' must give the group id to take.")
                          .push(uidText)
                          .push(hlx::CConfigNames::systemPrivGid()));
        if (error != 0)
            HLX_THROW_SYS("CMasterController::applyPrivileges",
                          HLX_MSG("Cannot find the primary group of the user id '%1'.").push(uidText), error);
        groupText = std::to_string(gid);
    }
    // What the logger made as root stays writable for the account.
    if (asRoot && logger() != nullptr)
        logger()->giveCreatedFiles(uidText.empty() ? static_cast<int64_t>(::geteuid()) : uid,
                                   groupText.empty() ? static_cast<int64_t>(::getegid()) : gid);
    hlx::platform::CPrivilegeStep failed;
    const int32_t error =
        hlx::platform::dropPrivileges(uidText.empty() ? nullptr : &uid, groupText.empty() ? nullptr : &gid, failed);
    switch (failed) {
    case hlx::platform::CPrivilegeStep::groups:
        HLX_THROW_SYS("CMasterController::applyPrivileges", HLX_MSG("Cannot drop the supplementary groups."), error);
    case hlx::platform::CPrivilegeStep::gid:
        HLX_THROW_SYS("CMasterController::applyPrivileges",
                      HLX_MSG("Cannot change the group id to '%1'.").push(groupText), error);
    case hlx::platform::CPrivilegeStep::uid:
        HLX_THROW_SYS("CMasterController::applyPrivileges", HLX_MSG("Cannot change the user id to '%1'.").push(uidText),
                      error);
    case hlx::platform::CPrivilegeStep::none:
        break;
    }
    m_privilegesDropped = true;
    if (asRoot && !uidText.empty() && gidText.empty())
        _log(hlx::CException::info,
             HLX_MSG("The process runs as user id %1 and group id %2, the primary group of the account '%3'.")
                 .push(std::to_string(uid))
                 .push(groupText)
                 .push(account));
}

void CMasterController::requireFolderRights() {
    if (!m_privilegesDropped)
        return;
    // Folders that root made at an earlier start may be closed to the account: refused now, rather than
    // every database command failing later.
    const std::string storage = storagePath();
    _requireFolderRights(storage, HLX_MSG("Cannot use the storage folder '%1' as user id %2, group id %3."));
    const std::string database = databasePath();
    if (database != storage)
        _requireFolderRights(database, HLX_MSG("Cannot use the database folder '%1' as user id %2, group id %3."));
}

void CMasterController::_requireFolderRights(const std::string& folder, hlx::CMessage message) {
    hlx::platform::CFolderRights refused;
    _requireRights("CMasterController::requireFolderRights", hlx::platform::refusedFolderRights(folder, refused),
                   refused, folder, std::move(message));
}

void CMasterController::requireFileRights(const std::vector<std::string>& files) {
    if (!m_privilegesDropped)
        return;
    // A file that root made at an earlier start passes its folder's check, and every command that opens
    // it would fail later. The account's own file may be kept read-only on purpose: the database still
    // reads then.
    for (const std::string& file : files) {
        hlx::platform::CFolderRights refused;
        bool owned = false;
        const int32_t error = hlx::platform::refusedFileRights(file, refused, owned);
        if (error == ENOENT)
            continue;
        if (owned)
            refused.write = false;
        _requireRights("CMasterController::requireFileRights", error, refused, file,
                       HLX_MSG("Cannot use the database file '%1' as user id %2, group id %3."));
    }
}

void CMasterController::_requireRights(const char* where, int32_t error, const hlx::platform::CFolderRights& refused,
                                       const std::string& path, hlx::CMessage message) {
    message.push(path).push(static_cast<unsigned int>(::geteuid())).push(static_cast<unsigned int>(::getegid()));
    if (error != 0)
        HLX_THROW_SYS(where, message, static_cast<uint32_t>(error));
    if (!refused.any())
        return;
    std::vector<std::string> rights;
    if (refused.search)
        rights.push_back("search");
    if (refused.read)
        rights.push_back("read");
    if (refused.write)
        rights.push_back("write");
    std::string list = rights.front();
    for (size_t i = 1; i < rights.size(); ++i)
        list += (i + 1 == rights.size() ? " or " : ", ") + rights[i];
    HLX_THROW(where, message, HLX_MSG("That account may not %1 it.").push(list));
}

void CMasterController::setOpenFileLimit(int32_t limit) {
    if (limit < 1)
        HLX_THROW("CMasterController::setOpenFileLimit", HLX_MSG("Cannot set max open file limit to %1.").push(limit),
                  HLX_MSG("Invalid limit."));
    const int32_t error = hlx::platform::raiseOpenFileLimit(static_cast<uint64_t>(limit));
    if (error != 0)
        _log(hlx::CException::error, HLX_MSG("Cannot set max open file limit to %1.").push(limit),
             static_cast<uint32_t>(error));
}

void CMasterController::cleanupSockets() {}

void CMasterController::waitFinished() {
    m_finished.wait();
}

void CMasterController::signalFinished() {
    m_finished.signal();
}

bool CMasterController::isQuery(const char* data, size_t length) {
    if (data == nullptr)
        return false;
    return (length >= 6 && std::memcmp(data, "query_", 6) == 0) ||
           (length >= 7 && std::memcmp(data, "config_", 7) == 0);
}

void CMasterController::registerQueryResponse(const std::string& name, const std::string& answer) {
    if (!isQuery(name.data(), name.size()))
        HLX_THROW("CMasterController::registerQueryResponse", HLX_MSG("Failed to register query '%1'.").push(name),
                  HLX_MSG("A registered query must begin with 'query_' or 'config_'."));
    hlx::CGuard<hlx::CNRMutex> guard(m_queryLock);
    m_queries.set(name, answer);
}

bool CMasterController::queryResponse(const char* data, size_t length, std::string& answer) {
    if (!isQuery(data, length))
        return false;
    try {
        const std::string name(data, std::min(length, kMaxQueryLength));
        hlx::CGuard<hlx::CNRMutex> guard(m_queryLock);
        if (!m_queries.exists(name))
            return false;
        answer = m_queries.get(name);
        return true;
    } catch (...) {
        return false;
    }
}

void CMasterController::hostInfo(hlx::CStringMap& out) {
    out.clear();
    out.set("platform", hlx::platform::systemDescription());
    out.set("name", hostName());
    out.set("index", m_serverIndex);
    config_ptr_t settings = config();
    out.set("version", settings->version());
    out.set("build", settings->build());
}

void CMasterController::_log(int32_t level, const hlx::CMessage& message, uint32_t errorCode) {
    logger()->log(static_cast<severity>(level), message, errorCode);
}

std::string CMasterController::pluginFile(const std::string& name) {
    if (name.find_first_of("/\\") != std::string::npos)
        return std::string();
    std::string base = name;
    if (endsWithNoCase(base, ".so"))
        base.erase(base.size() - 3);
    else if (endsWithNoCase(base, ".dll"))
        base.erase(base.size() - 4);
    return pluginDirectory() + "/" + base + ".so";
}

void CMasterController::loadPlugins(config_ptr_t config) {
    std::string list = config->get(hlx::CConfigNames::systemPlugins(), std::string());
    if (list.empty())
        list = pluginDirectory();
    list = _scanPlugins(list);

    plugin_list_t pending;
    std::set<std::string> loaded;
    std::exception_ptr failure;
    try {
        std::string piece;
        while (hlx::next_token(list, ',', piece)) {
            if (piece.empty())
                continue;
            // Names that differ only in blanks or the suffix still name the same file.
            const std::string path = pluginFile(trimmedBlanks(piece));
            if (!path.empty() && loaded.count(path) != 0) {
                _log(hlx::CException::warning, HLX_MSG("Plugin '%1' is already loaded.").push(piece));
                continue;
            }
            if (CPlugin* plugin = _loadPlugin(piece)) {
                loaded.insert(path);
                pending.push_back(plugin);
            }
        }
        _initPlugins(pending);
    } catch (...) {
        failure = _hostCopy();
    }
    if (!failure)
        return;
    // A plug-in's own failure passes on, but the plug-ins still waiting are not left behind.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        _unloadPlugin(*it);
    std::rethrow_exception(failure);
}

std::string CMasterController::_scanPlugins(const std::string& list) {
    const std::string folder = pluginDirectory();
    std::string result;
    std::string rest = list;
    std::string piece;
    auto append = [&result](const std::string& text) {
        if (!result.empty())
            result += ",";
        result += text;
    };
    while (hlx::next_token(rest, ',', piece)) {
        if (piece != folder || !hlx::isDirectory(piece)) {
            append(piece);
            continue;
        }
        _log(hlx::CException::debug, HLX_MSG("Scanning for plugins in '%1'.").push(piece));
        std::vector<hlx::CDirEnt> entries;
        hlx::CStat::findFiles(piece, "*.so", entries);
        for (const hlx::CDirEnt& entry : entries)
            append(entry.name());
        _log(hlx::CException::debug,
             HLX_MSG("Found %1 available plugins.").push(static_cast<uint64_t>(entries.size())));
    }
    return result;
}

CPlugin* CMasterController::_loadPlugin(const std::string& piece) {
    const std::string name = trimmedBlanks(piece);
    const std::string path = pluginFile(name);
    std::string detail;
    int code = EINVAL;
    hlx::platform::library_t library = path.empty() ? nullptr : hlx::platform::openLibrary(path, detail, code);
    if (library == nullptr) {
        _log(hlx::CException::error, HLX_MSG("Failed to load plugin '%1'.").push(name), static_cast<uint32_t>(code));
        if (!detail.empty())
            _log(hlx::CException::error, HLX_MSG("The library loader reports: %1").push(detail));
        return nullptr;
    }
    auto creator =
        reinterpret_cast<plugin_creator_t>(hlx::platform::librarySymbol(library, "pluginCreator", detail, code));
    if (creator == nullptr) {
        _log(hlx::CException::error, HLX_MSG("Failed to resolve creator for plugin '%1'.").push(name),
             static_cast<uint32_t>(code));
        hlx::platform::closeLibrary(library);
        return nullptr;
    }
    CPlugin* plugin = nullptr;
    std::exception_ptr failure;
    try {
        plugin = creator();
    } catch (...) {
        failure = _hostCopy();
    }
    if (failure) {
        hlx::platform::closeLibrary(library);
        std::rethrow_exception(failure);
    }
    if (plugin == nullptr) {
        _log(hlx::CException::error, HLX_MSG("Failed to create plugin '%1'.").push(name));
        hlx::platform::closeLibrary(library);
        return nullptr;
    }
    plugin->setController(m_pluginController);
    plugin->setHandle(library);
    bool valid = false;
    try {
        valid = plugin->isValid();
    } catch (...) {
        failure = _hostCopy();
    }
    if (failure || !valid)
        _unloadPlugin(plugin);
    if (failure)
        std::rethrow_exception(failure);
    return valid ? plugin : nullptr;
}

std::exception_ptr CMasterController::_hostCopy() {
    hlx::CException copy;
    try {
        throw;
    } catch (const hlx::CException& e) {
        copy = e;
    } catch (const std::exception& e) {
        copy.setMessage(hlx::CMessage(e.what()));
    } catch (...) {
        copy.setMessage(HLX_MSG("Unknown exception."));
    }
    if (copy.where().empty()) {
        copy.setClassName(hlx::typeNameOf(this));
        copy.setWhere("CMasterController::_hostCopy");
        copy.setModule(HLX_MODULE);
        copy.setSeverity(hlx::CException::error);
    }
    return std::make_exception_ptr(copy);
}

bool CMasterController::_dependenciesMet(const std::string& dependencies) const {
    std::string rest = dependencies;
    std::string field;
    while (hlx::next_token(rest, ',', field)) {
        const bool offered = std::any_of(m_plugins.begin(), m_plugins.end(),
                                         [&field](CPlugin* plugin) { return plugin->hasInterface(field); });
        if (!offered)
            return false;
    }
    return true;
}

void CMasterController::_initPlugins(plugin_list_t& pending) {
    for (;;) {
        std::vector<CPlugin*> ready;
        for (CPlugin* plugin : pending)
            if (_dependenciesMet(plugin->dependencies()))
                ready.push_back(plugin);
        if (ready.empty())
            break;
        // The last found is initialised first.
        for (auto it = ready.rbegin(); it != ready.rend(); ++it) {
            CPlugin* plugin = *it;
            pending.remove(plugin);
            int32_t result = 0;
            std::exception_ptr failure;
            try {
                result = plugin->init();
            } catch (...) {
                result = -1;
                failure = _hostCopy();
            }
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (hlx::CException& e) {
                    e.addToStack(exceptionFacade());
                }
                failure = nullptr;
                exceptionFacade()->flush();
            }
            if (result == 0) {
                m_plugins.push_back(plugin);
                continue;
            }
            if (result < 0)
                _log(hlx::CException::error, HLX_MSG("Failed to initialize plugin '%1'.").push(plugin->name()));
            _unloadPlugin(plugin);
        }
    }
    for (CPlugin* plugin : pending) {
        _log(hlx::CException::error, HLX_MSG("Dependency failure for plugin '%1'. This plugin requires: '%2'.")
                                         .push(plugin->name())
                                         .push(plugin->dependencies()));
        _unloadPlugin(plugin);
    }
    pending.clear();
}

CMasterController::plugin_list_t CMasterController::_byPriority() const {
    std::vector<CPlugin*> sorted(m_plugins.begin(), m_plugins.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](CPlugin* a, CPlugin* b) { return a->priority() < b->priority(); });
    return plugin_list_t(sorted.begin(), sorted.end());
}

void CMasterController::runPlugins() {
    for (CPlugin* plugin : _byPriority()) {
        if (plugin->run() == 0)
            continue;
        _log(hlx::CException::error,
             HLX_MSG("Failed to run plugin '%1'. This plugin will be unloaded.").push(plugin->name()));
        plugin->fini();
        m_plugins.remove(plugin);
        _unloadPlugin(plugin);
    }
}

void CMasterController::logLoadedPlugins() {
    std::string names;
    for (CPlugin* plugin : m_plugins) {
        if (!names.empty())
            names += ", ";
        names += plugin->name();
    }
    _log(hlx::CException::debug,
         HLX_MSG("Loaded %1 plugins: %2.").push(static_cast<uint64_t>(m_plugins.size())).push(names));
}

void CMasterController::stopPlugins() {
    const plugin_list_t sorted = _byPriority();
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        (*it)->stop();
    for (auto it = m_plugins.rbegin(); it != m_plugins.rend(); ++it)
        (*it)->fini();
}

void CMasterController::unloadPlugins() {
    while (!m_plugins.empty()) {
        CPlugin* plugin = m_plugins.back();
        m_plugins.pop_back();
        _unloadPlugin(plugin);
    }
}

void CMasterController::_unloadPlugin(CPlugin* plugin) {
    hlx::platform::library_t library = plugin->handle();
    std::string detail;
    int code = 0;
    auto destroyer =
        reinterpret_cast<plugin_destroyer_t>(hlx::platform::librarySymbol(library, "pluginDestroyer", detail, code));
    const std::string name = plugin->name();
    if (destroyer == nullptr) {
        _log(hlx::CException::error, HLX_MSG("Failed to resolve destroyer for plugin '%1'.").push(name),
             static_cast<uint32_t>(code));
        return;
    }
    _log(hlx::CException::verbose, HLX_MSG("Closing plugin '%1'.").push(name));
    destroyer(plugin);
    _log(hlx::CException::verbose, HLX_MSG("Unloading plugin '%1'.").push(name));
    hlx::platform::closeLibrary(library);
}

CMasterController::plugin_list_t CMasterController::pluginsWithInterface(const std::string& name) const {
    plugin_list_t found;
    for (CPlugin* plugin : m_plugins)
        if (plugin->hasInterface(name))
            found.push_back(plugin);
    return found;
}
