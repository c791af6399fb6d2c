#pragma once

#include "extended/CExceptionFacade.h"
#include "standard/CGeneralPtr.h"
#include "standard/CHexStore.h"
#include "standard/CMREvent.h"
#include "standard/CMessageStore.h"
#include "standard/CMultiPtr.h"
#include "standard/CNRMutex.h"
#include "standard/CStringMap.h"
#include "standard/CTaskRegistry.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace hlx {
namespace platform {
struct CFolderRights;
}
class CConfig;
class CConfigNames;
class CExpEval;
} // namespace hlx

class CITFTPController;
class CLog;
class CPlugin;

// The application controller: the one object through which every part and every plug-in reaches the
// configuration, the logger, the rule evaluator, its thread's exception stack, the task registry and
// the directories. It also loads the plug-ins and answers the registered UDP queries. Any thread may
// call it. Plug-ins run their own compiled copy of its non-virtual members on the host's object, so
// every deliverable must be built from this one definition.
class CMasterController {
public:
    // Every call through the pointer locks the configuration; copies never delete it.
    using config_ptr_t = hlx::CGeneralPtr<hlx::CConfig, hlx::CMTNotOwnerPolicy, hlx::CMethodLockPolicy>;
    using plugin_list_t = std::list<CPlugin*>;

    // The longest query name that is looked up; the rest of a datagram is ignored.
    static constexpr size_t kMaxQueryLength = 256;

    CMasterController();
    // Deletes the exception stack of every thread that asked for one.
    virtual ~CMasterController();
    CMasterController(const CMasterController&) = delete;
    CMasterController& operator=(const CMasterController&) = delete;

    // The kind of application; the console plug-in works only for 0. The base answers 7.
    virtual int32_t applicationId();
    // The program's name, one word, that tags its lines in the local system log (a parser cuts a tag at
    // a blank): the application names it; the base answers the executable's file name.
    virtual std::string programName();
    // The generic start: configuration, logging, settings, plug-ins; 0 = success, failures throw.
    virtual int32_t start();
    virtual config_ptr_t config() = 0;
    virtual CLog* logger() = 0;
    virtual hlx::CExpEval* evaluator() = 0;
    virtual hlx::CConfigNames* configNames() = 0;
    // The calling thread's exception stack, created on its first request and kept for the controller's
    // lifetime.
    virtual CExceptionFacade* exceptionFacade();
    // Removes and deletes the calling thread's exception stack, if it has one: a thread that ends
    // gives its stack back, so that a long-running service does not keep one for every thread it
    // ever ran. The thread must not use its stack afterwards.
    void releaseExceptionFacade();
    // The number of threads that hold an exception stack.
    size_t exceptionFacadeCount() { return m_facades.size(); }
    // A copy of the pointer to the process's task registry; copies share its lock.
    virtual CTaskRegistryPtr taskRegistry();
    // The service's run, stop, pause and continue steps.
    virtual int32_t run() = 0;
    virtual int32_t stop() = 0;
    virtual int32_t pause() = 0;
    virtual int32_t resume() = 0;
    // The directories are computed once and then returned as cached.
    // The executable's folder.
    virtual std::string moduleDirectory();
    // system.storage.path, else the executable's folder.
    virtual std::string storagePath();
    // The folder "plugins" beside the executable.
    virtual std::string pluginDirectory();
    virtual std::string extraDirectory1();
    virtual std::string extraDirectory2();
    // system.db.path below the executable's folder (an absolute one as it is), else the storage path.
    virtual std::string databasePath();

    // Start-up steps.
    // Reads the host name.
    void init();
    // Failure throws "Failed to read configuration file '%1'." with the full path that was tried.
    void readConfig(config_ptr_t config);
    // Once the logger is configured: a warning for each line of the file that is no setting, each key
    // set on more than one line, each key nothing reads, each line of the merge file that did nothing
    // and each value that is no boolean where one is read. The start goes on.
    void logConfigWarnings();
    // Refuses system.priv.chroot_path, then takes on system.priv.gid and system.priv.uid (dropping the
    // supplementary groups first), once per process; any failure throws. Call it after the privileged
    // work of the start (binding the well-known ports) is done.
    void applyPrivileges(config_ptr_t config);
    // Once applyPrivileges gave up the account: the account taken on must be able to search, read and
    // write the storage folder and the database folder, or this throws naming the folder and the ids.
    // Call it when something of the service keeps its files there (the database).
    void requireFolderRights();
    // Once applyPrivileges gave up the account: the account must be able to read and write each of the
    // files that is there (the database plug-in's), or read it when it is the account's own, or this
    // throws naming the file and the ids.
    void requireFileRights(const std::vector<std::string>& files);
    // Whether applyPrivileges gave up the process's account.
    bool privilegesDropped() const { return m_privilegesDropped; }
    // Raises the soft open-file limit to the value, capped at the hard limit; never lowers it. A value
    // below 1 throws; a refusal by the system is logged.
    void setOpenFileLimit(int32_t limit);
    // Nothing to release on this platform; kept for the order of the shutdown.
    void cleanupSockets();
    void waitFinished();
    void signalFinished();

    // The shared server key, read once from system.shared_key; a built-in key, with a warning, when the
    // key is not set. A text that is not hex throws "Cannot read 'system.shared_key': ...".
    hlx::CHexStore& sharedKey();
    // Throws the refusal of a setting that a start cannot take, naming its key, as "Cannot read 'KEY':
    // REASON": the reason of the key's reader when it refuses the configuration's text, else the cause
    // given (the failure of the step that took the text). The thread's exception stack is emptied: the
    // refusal says it all.
    [[noreturn]] void refuseSetting(const std::string& key, const std::string& cause);

    // Answers to small UDP requests: a name beginning with "query_" or "config_" and its answer text.
    static bool isQuery(const char* data, size_t length);
    // A name that isQuery refuses throws; a later answer replaces an earlier one.
    void registerQueryResponse(const std::string& name, const std::string& answer);
    // The answer registered under the first (at most 256) bytes of the data, taken as they are; false
    // when there is none. Never throws.
    bool queryResponse(const char* data, size_t length, std::string& answer);

    // "platform", "name", "index", "version" and "build".
    void hostInfo(hlx::CStringMap& out);
    // "<unknown>" when it could not be read; empty before init. Any thread: the logger's task formats
    // lines with it while the controller starts.
    const std::string hostName() const;
    hlx::CMessageStore& messageStore() { return m_messageStore; }
    // The server index (system.index).
    int32_t appCode() const { return m_serverIndex; }

    // Plug-ins.
    // Loads and initialises the plug-ins that system.plugins names, or every library of the plug-in
    // folder when the key is empty. A plug-in that fails is logged and dropped; the others start.
    void loadPlugins(config_ptr_t config);
    // Runs the initialised plug-ins by ascending priority; one that fails to run is finished and dropped.
    void runPlugins();
    void logLoadedPlugins();
    // Stops the plug-ins from the highest priority down, then finishes them, the last initialised first.
    void stopPlugins();
    // Destroys and frees every plug-in, the last initialised first.
    void unloadPlugins();
    // The file in the plug-in folder that a bare name stands for (a suffix ".so" or ".dll" is dropped);
    // empty for a name with a path separator.
    std::string pluginFile(const std::string& name);
    // A copy of the list of initialised plug-ins, in initialisation order.
    plugin_list_t plugins() const { return m_plugins; }
    plugin_list_t pluginsWithInterface(const std::string& name) const;
    // The controller that plug-ins receive; null unless a derived controller that is one names itself.
    CITFTPController* pluginController() const { return m_pluginController; }

protected:
    // The controller handed to every plug-in (CPlugin::setController). The TFTP controller sets itself
    // in its constructor.
    void setPluginController(CITFTPController* controller) { m_pluginController = controller; }

    // Server index, directory caches and translations.
    void _readSettings();
    // The piece that names the plug-in folder becomes the names of its "*.so" files.
    std::string _scanPlugins(const std::string& list);
    // Null when the plug-in cannot be loaded, created or is not valid.
    CPlugin* _loadPlugin(const std::string& name);
    // Initialises the pending plug-ins in the order their dependencies allow; the rest are dropped.
    void _initPlugins(plugin_list_t& pending);
    bool _dependenciesMet(const std::string& dependencies) const;
    void _unloadPlugin(CPlugin* plugin);
    // Inside a catch block: the exception as an hlx::CException made by this code. What a plug-in threw
    // lives in the plug-in's code and must be gone before its library is closed.
    std::exception_ptr _hostCopy();

private:
    std::string _cached(std::string& field, std::string (CMasterController::*compute)());
    std::string _computeModuleDirectory();
    std::string _computeStoragePath();
    std::string _computePluginDirectory();
    std::string _computeExtraDirectory();
    std::string _computeDatabasePath();
    plugin_list_t _byPriority() const;
    // Throws the message (with the folder and the effective ids pushed) unless the process's account may
    // search, read and write the folder.
    void _requireFolderRights(const std::string& folder, hlx::CMessage message);
    // Throws the message (with the path and the effective ids pushed) for the error of the rights' check,
    // or for the rights it refused.
    void _requireRights(const char* where, int32_t error, const hlx::platform::CFolderRights& refused,
                        const std::string& path, hlx::CMessage message);
    void _log(int32_t severity, const hlx::CMessage& message, uint32_t errorCode = 0);

    hlx::CNRMutex m_queryLock;
    hlx::CStringMap m_queries;
    hlx::CMREvent m_finished;
    plugin_list_t m_plugins;
    std::string m_hostName;
    std::string m_moduleDirectory;
    std::string m_storagePath;
    std::string m_extraDirectory2;
    std::string m_pluginDirectory;
    std::string m_extraDirectory1;
    std::string m_databasePath;
    int32_t m_serverIndex = 0;
    hlx::CHexStore m_sharedKey;
    hlx::CMessageStore m_messageStore;
    hlx::CMultiPtr<CExceptionFacade*, hlx::CNRMutex> m_facades;
    CTaskRegistryPtr m_taskRegistry;
    // Directories may be asked for first from any thread.
    std::mutex m_cacheLock;
    std::mutex m_sharedKeyLock;
    mutable std::mutex m_hostNameLock;
    CITFTPController* m_pluginController = nullptr;
    bool m_privilegesDropped = false;
};
