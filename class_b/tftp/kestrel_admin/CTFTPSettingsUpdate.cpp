#include "kestrel_admin/CTFTPSettingsUpdate.h"

#include "exp_eval/CExpression.h"
#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CConfigReaders.h"
#include "extended/CExceptionFacade.h"
#include "extended/CLog.h"
#include "kestrel_admin/fd_managers.h"
#include "platform/system_error.h"
#include "rconsole_base/secret_keys.h"
#include "security/CAccessID.h"
#include "tftp_interfaces/CITFTPController.h"

#include <cctype>
#include <cerrno>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {
const char* const kVirtualRoot = "tftp.virtual_root";
const char* const kOverwriteAllow = "tftp.overwrite.allow";
const char* const kAccessAllow = "tftp.access.allow";
const char* const kCreatePaths = "tftp.upload.create_paths";
const char* const kStoragePath = "system.storage.path";
const char* const kKeyFile = "rconsole.private_key_file";
// The logger's keys: a request that gives one has the logger tried on it before anything is stored.
const char* const kLogKeys = "system.log.";

// The administrator password changes through "admin_password" only; the account and the folder the
// daemon confines itself to are fixed at its start.
const char* const kNeverStored[] = {"set_properties", "rconsole.password", "system.priv.chroot_path",
                                    "system.priv.gid", "system.priv.uid", "code"};

// Read once, when the console starts: a running console keeps the mode its port answer announces.
const char* const kConsoleStartKeys[] = {"rconsole.encryption", "rconsole.listen_on", "rconsole.port"};

// Read anew where they are used: the logger re-reads its settings after every stored change, admission
// reads the limit for each request, and a console session reads its own when it begins. The service
// reads every other key once, when it starts.
const char* const kLiveKeys[] = {kCreatePaths, "tftp.max_connections", "rconsole.force_commit_after_select",
                                 "rconsole.max_select_count", "rconsole.commit_time_out"};

bool readWhenUsed(const std::string& key) {
    if (key.rfind(kLogKeys, 0) == 0)
        return true;
    for (const char* live : kLiveKeys)
        if (key == live)
            return true;
    return false;
}

bool isConsoleStartKey(const std::string& key) {
    for (const char* console : kConsoleStartKeys)
        if (key == console)
            return true;
    return false;
}

// Requests are applied one at a time, from the copy of the settings to the store: each is checked on the
// settings it is stored over, and the logger is left on those of the last one stored. The
// configuration's own lock cannot be held so long, since the logger's thread takes it.
std::mutex& applyLock() {
    static std::mutex lock;
    return lock;
}

bool neverStored(const std::string& key) {
    for (const char* refused : kNeverStored)
        if (key == refused)
            return true;
    return false;
}

} // namespace

CTFTPSettingsUpdate::CTFTPSettingsUpdate(CITFTPController& controller) : m_controller(controller) {}

hlx::CStringMap CTFTPSettingsUpdate::storable(const hlx::CStringMap& arguments, const hlx::CStringMap& keyMappings) {
    hlx::CStringMap pairs(false);
    for (const auto& pair : arguments) {
        const std::string key = hlx::CConfig::currentName(keyMappings, pair.first);
        // A listing shows secrets as the mask, so that it can be sent back without changing them.
        if (neverStored(key) || (hlx::isSecretKey(key) && pair.second == passwordMask()))
            continue;
        // A pair given twice, also under an old name and its new one, is taken once.
        bool known = false;
        const auto range = pairs.equal_range(key);
        for (auto it = range.first; it != range.second && !known; ++it)
            known = it->second == pair.second;
        if (!known)
            pairs.add(key, pair.second);
    }
    return pairs;
}

std::string CTFTPSettingsUpdate::givenTwice(const hlx::CStringMap& pairs) {
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        const auto next = std::next(it);
        if (next != pairs.end() && next->first == it->first)
            return it->first;
    }
    return std::string();
}

hlx::CStringMap CTFTPSettingsUpdate::shown(CITFTPController& controller) {
    std::string text;
    {
        CMasterController::config_ptr_t config = controller.config();
        text = config->string();
    }
    hlx::CStringMap pairs(text);
    for (auto& pair : pairs)
        if (hlx::isSecretKey(pair.first))
            pair.second = passwordMask();
    return pairs;
}

hlx::CStringMap CTFTPSettingsUpdate::pairsOf(const std::vector<std::string>& request) {
    hlx::CStringMap pairs(false);
    std::string key;
    std::string value;
    for (const std::string& line : request)
        if (hlx::CConfig::readLine(line, key, value))
            pairs.add(key, value);
    return pairs;
}

bool CTFTPSettingsUpdate::apply(const std::vector<std::string>& request, std::string& refusal) {
    const std::lock_guard<std::mutex> oneAtATime(applyLock());
    hlx::CStringMap keyMappings;
    // The settings as the request would leave them, which the checks between keys and the logger take.
    hlx::CStringMap candidate;
    {
        CMasterController::config_ptr_t config = m_controller.config();
        auto locked = *config;
        keyMappings = locked->keyMappings();
        candidate = *locked;
    }
    const hlx::CStringMap given = pairsOf(request);
    const hlx::CStringMap pairs = storable(given, keyMappings);
    const std::vector<std::string> notStored = _notStored(given, keyMappings, candidate);
    candidate.merge(pairs);

    const std::string twice = givenTwice(pairs);
    if (!twice.empty()) {
        refusal = "Cannot set '" + twice + "': the request gives it two different values.";
        return false;
    }
    if (pairs.exists(kVirtualRoot) && !_virtualRootValid(pairs.get(kVirtualRoot), refusal))
        return false;
    // The next start's console needs both folders; it could not be reached to undo a wrong one.
    const std::string storage = candidate.get(kStoragePath, std::string());
    if (pairs.exists(kStoragePath) && !storage.empty() &&
        !_folderValid("the storage path", kStoragePath, storage, storage, refusal))
        return false;
    if (pairs.exists(kStoragePath) || pairs.exists(kKeyFile)) {
        const std::string name = candidate.get(kKeyFile, hlx::CConfigNames::defaultPrivateKeyFileName());
        const std::string file = (storage.empty() ? m_controller.moduleDirectory() : storage) + "/" + name;
        if (!_folderValid("the folder of the console's key file", kKeyFile, name, file.substr(0, file.rfind('/')),
                          refusal))
            return false;
    }
    if (pairs.exists(kOverwriteAllow) &&
        !_ruleCompiles(pairs.get(kOverwriteAllow, "false"), "Error setting the Overwrite Policy: ", refusal))
        return false;
    if (pairs.exists(kAccessAllow) &&
        !_ruleCompiles(pairs.get(kAccessAllow, "true"), "Error setting the Access Policy: ", refusal))
        return false;
    for (const auto& pair : pairs)
        if (!_readable(pair.first, pair.second, refusal))
            return false;
    if (!_related(candidate, pairs, refusal))
        return false;
    bool logReconfigured = false;
    if (_givesLogKey(pairs)) {
        if (!_logTakes(candidate, refusal))
            return false;
        logReconfigured = true;
    }

    // Upload folders follow the setting at once, before the reply.
    std::vector<std::pair<CITFTPFDManager*, bool>> createDirs;
    if (pairs.exists(kCreatePaths)) {
        const bool create = pairs.getBool(kCreatePaths, false);
        for (CITFTPFDManager* manager : kestrel_admin::distinctManagers(m_controller)) {
            createDirs.emplace_back(manager, manager->createDirs());
            manager->setCreateDirs(create);
        }
    }

    const std::vector<std::string> startKeys = _changedStartKeys(pairs);
    uint32_t error = 0;
    std::string path;
    if (!_store(pairs, error, path)) {
        for (const auto& previous : createDirs)
            previous.first->setCreateDirs(previous.second);
        if (logReconfigured)
            _restoreLog();
        if (CLog* log = m_controller.logger())
            log->log(hlx::CException::error, HLX_MSG("Cannot write to the configuration file '%1'.").push(path), error);
        refusal = "Cannot write to the configuration file. The system error is: " + hlx::CException::errorText(error);
        return false;
    }
    m_startKeys = startKeys;
    m_notStored = notStored;
    return true;
}

bool CTFTPSettingsUpdate::_givesLogKey(const hlx::CStringMap& pairs) {
    for (const auto& pair : pairs)
        if (pair.first.rfind(kLogKeys, 0) == 0)
            return true;
    return false;
}

bool CTFTPSettingsUpdate::_logTakes(const hlx::CStringMap& candidate, std::string& refusal) {
    CLog* log = m_controller.logger();
    if (log == nullptr)
        return true;
    // Not under the configuration's lock: the logger's thread reads the configuration meanwhile.
    std::string key;
    try {
        log->configure(candidate, key);
        return true;
    } catch (hlx::CException& e) {
        CExceptionFacade* stack = m_controller.exceptionFacade();
        // The innermost failure says what the setting lacks; the outermost names the target.
        const std::string cause = stack != nullptr && stack->size() != 0 ? stack->inner().text() : e.text();
        refusal = (key.empty() ? std::string() : "Cannot set '" + key + "': ") + cause;
        if (stack != nullptr)
            stack->clear();
        return false;
    }
}

void CTFTPSettingsUpdate::_restoreLog() {
    CLog* log = m_controller.logger();
    try {
        log->configure();
    } catch (hlx::CException& e) {
        // The settings that were stored before did configure the logger: this is a fault of the machine.
        if (CExceptionFacade* stack = m_controller.exceptionFacade()) {
            e.addToStack(stack);
            stack->flush();
        }
    }
}

bool CTFTPSettingsUpdate::_related(const hlx::CStringMap& candidate, const hlx::CStringMap& pairs,
                                   std::string& refusal) {
    std::string key;
    hlx::CMessage reason;
    if (hlx::CConfigReaders::of(m_controller)
            .checkRelations(candidate, [&pairs](const std::string& given) { return pairs.exists(given); }, key,
                            reason))
        return true;
    refusal = "Cannot set '" + key + "': " + reason.formatted();
    return false;
}

std::vector<std::string> CTFTPSettingsUpdate::_changedStartKeys(const hlx::CStringMap& pairs) {
    // A key that the registry does not hold is read nowhere, so no start makes it count.
    const hlx::CConfigNames* names = m_controller.configNames();
    std::vector<std::string> keys;
    CMasterController::config_ptr_t config = m_controller.config();
    for (const auto& pair : pairs) {
        const std::string& key = pair.first;
        if (readWhenUsed(key) || (names != nullptr && !names->exists(key)) || (!keys.empty() && keys.back() == key))
            continue;
        if (!config->exists(key) || config->get(key) != pairs.get(key))
            keys.push_back(key);
    }
    return keys;
}

std::vector<std::string> CTFTPSettingsUpdate::_notStored(const hlx::CStringMap& given,
                                                         const hlx::CStringMap& keyMappings,
                                                         const hlx::CStringMap& settings) {
    std::set<std::string> keys;
    for (const auto& pair : given) {
        const std::string key = hlx::CConfig::currentName(keyMappings, pair.first);
        // The command's own word and a listing's code are no settings.
        if (!neverStored(key) || key == "set_properties" || key == "code")
            continue;
        // A listing sent back gives what is stored, a secret as its mask.
        const bool same = settings.exists(key) ? settings.get(key) == pair.second ||
                                                     (hlx::isSecretKey(key) && pair.second == passwordMask())
                                               : pair.second.empty();
        if (!same)
            keys.insert(key);
    }
    return std::vector<std::string>(keys.begin(), keys.end());
}

std::string CTFTPSettingsUpdate::notStoredNote() const {
    std::string password;
    std::string account;
    for (const std::string& key : m_notStored) {
        if (key == "rconsole.password")
            password = key;
        else
            account += (account.empty() ? "" : ", ") + key;
    }
    std::string note;
    if (!password.empty())
        note = password + " (the administrator password changes through admin_password only)";
    if (!account.empty())
        note += (note.empty() ? "" : "; ") + account +
                " (the daemon's account and root change in its configuration file only)";
    return note.empty() ? note : "Not stored: " + note + ".";
}

std::string CTFTPSettingsUpdate::startNote() const {
    if (m_startKeys.empty())
        return std::string();
    bool consoleOnly = true;
    std::string keys;
    for (const std::string& key : m_startKeys) {
        consoleOnly = consoleOnly && isConsoleStartKey(key);
        keys += (keys.empty() ? "" : ", ") + key;
    }
    if (consoleOnly)
        return "The console's settings take effect when the service starts again.";
    return "These settings take effect when the service starts again: " + keys + ".";
}

bool CTFTPSettingsUpdate::_store(const hlx::CStringMap& pairs, uint32_t& error, std::string& path) {
    CMasterController::config_ptr_t config = m_controller.config();
    auto locked = *config;
    hlx::CConfig& settings = *locked;
    std::map<std::string, std::vector<std::string>> previous;
    for (const auto& pair : pairs) {
        if (previous.count(pair.first) != 0)
            continue;
        std::vector<std::string>& values = previous[pair.first];
        const auto range = settings.equal_range(pair.first);
        for (auto it = range.first; it != range.second; ++it)
            values.push_back(it->second);
    }
    settings.merge(pairs);
    if (settings.write())
        return true;
    error = static_cast<uint32_t>(hlx::platform::lastError());
    path = settings.path();
    for (const auto& key : previous) {
        settings.erase(key.first);
        for (const std::string& value : key.second)
            settings.add(key.first, value);
    }
    return false;
}

bool CTFTPSettingsUpdate::_ruleCompiles(const std::string& value, const std::string& prefix, std::string& refusal) {
    if (!hlx::CConfigReaders::isRule(value))
        return true;
    try {
        hlx::CExpression rule(m_controller.evaluator(), value);
        return true;
    } catch (hlx::CException& e) {
        refusal = prefix + e.reason().formatted();
        if (CExceptionFacade* stack = m_controller.exceptionFacade())
            stack->clear();
        return false;
    }
}

bool CTFTPSettingsUpdate::_readable(const std::string& key, const std::string& value, std::string& refusal) {
    hlx::CMessage reason;
    const hlx::CConfigCheckContext context{m_controller.evaluator(), &m_controller};
    if (hlx::CConfigReaders::of(m_controller).check(key, value, context, reason))
        return true;
    refusal = "Cannot set '" + key + "': " + reason.formatted();
    if (CExceptionFacade* stack = m_controller.exceptionFacade())
        stack->clear();
    return false;
}

bool CTFTPSettingsUpdate::_virtualRootValid(const std::string& value, std::string& refusal) {
    if (hlx::CConfigReaders::isRule(value))
        return _ruleCompiles(value, "Error setting the virtual root: ", refusal);
    return _folderValid("the virtual root path", kVirtualRoot, value, value, refusal);
}

bool CTFTPSettingsUpdate::_folderValid(const std::string& what, const std::string& key, const std::string& value,
                                       const std::string& folder, std::string& refusal) {
    // The key and its value close the refusal, so that it says which setting names which path.
    const std::string setting = " (" + key + "=" + value + ")";
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        const std::string system = hlx::CException::errorText(static_cast<uint32_t>(errno));
        refusal = "Cannot verify " + what + (folder == value ? "" : " '" + folder + "'") +
                  ". The system error is: " + system + setting;
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        std::string path = what;
        path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        refusal = path + " '" + folder + "' does not reference a directory." + (folder == value ? "" : setting);
        return false;
    }
    return true;
}
