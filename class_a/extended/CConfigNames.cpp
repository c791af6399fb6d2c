#include "extended/CConfigNames.h"

#include "extended/CConfig.h"
#include "extended/CConfigReaders.h"

#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <limits>

namespace hlx {

#define HLX_KEY_NAME(cls, accessor, text)                                                                              \
    const std::string& cls::accessor() {                                                                               \
        static const std::string name(text);                                                                           \
        return name;                                                                                                   \
    }

HLX_KEY_NAME(CConfigNames, systemMsgLocale, "system.msg.locale")
HLX_KEY_NAME(CConfigNames, systemMsgFile, "system.msg.file")
HLX_KEY_NAME(CConfigNames, systemSharedKey, "system.shared_key")
HLX_KEY_NAME(CConfigNames, systemIndex, "system.index")
HLX_KEY_NAME(CConfigNames, systemLogTargetFile, "system.log.target.file")
HLX_KEY_NAME(CConfigNames, systemLogTargetRsyslog, "system.log.target.rsyslog")
HLX_KEY_NAME(CConfigNames, systemLogTargetEventlog, "system.log.target.eventlog")
HLX_KEY_NAME(CConfigNames, systemLogTargetStdout, "system.log.target.stdout")
HLX_KEY_NAME(CConfigNames, systemLogTargetSyslog, "system.log.target.syslog")
HLX_KEY_NAME(CConfigNames, systemLogTargetNull, "system.log.target.null")
HLX_KEY_NAME(CConfigNames, systemLogSynchronous, "system.log.synchronous")
HLX_KEY_NAME(CConfigNames, systemLogTargets, "system.log.targets")
HLX_KEY_NAME(CConfigNames, systemLogFacility, "system.log.facility")
HLX_KEY_NAME(CConfigNames, systemLogLevels, "system.log.levels")
HLX_KEY_NAME(CConfigNames, systemPrivChrootPath, "system.priv.chroot_path")
HLX_KEY_NAME(CConfigNames, systemPrivUid, "system.priv.uid")
HLX_KEY_NAME(CConfigNames, systemPrivGid, "system.priv.gid")
HLX_KEY_NAME(CConfigNames, systemPlugins, "system.plugins")
HLX_KEY_NAME(CConfigNames, rconsolePort, "rconsole.port")
HLX_KEY_NAME(CConfigNames, rconsoleListenOn, "rconsole.listen_on")
HLX_KEY_NAME(CConfigNames, rconsoleDbSharedConnections, "rconsole.db.shared_connections")
HLX_KEY_NAME(CConfigNames, rconsoleEncryption, "rconsole.encryption")
HLX_KEY_NAME(CConfigNames, rconsolePassword, "rconsole.password")
HLX_KEY_NAME(CConfigNames, rconsolePrivateKeyFile, "rconsole.private_key_file")
HLX_KEY_NAME(CConfigNames, rconsoleForceCommitAfterSelect, "rconsole.force_commit_after_select")
HLX_KEY_NAME(CConfigNames, rconsoleCommitTimeOut, "rconsole.commit_time_out")
HLX_KEY_NAME(CConfigNames, rconsoleMaxSelectCount, "rconsole.max_select_count")
HLX_KEY_NAME(CConfigNames, udpPublisherSubscribersFile, "udp_publisher.subscribers.file")
HLX_KEY_NAME(CConfigNames, udpPublisherMaxHistory, "udp_publisher.max_history")
HLX_KEY_NAME(CConfigNames, udpPublisherLatency, "udp_publisher.latency")
HLX_KEY_NAME(CConfigNames, systemDbSoftVsHardCommitRatio, "system.db.soft_vs_hard_commit_ratio")
HLX_KEY_NAME(CConfigNames, systemDbStatementsFile, "system.db.statements.file")
HLX_KEY_NAME(CConfigNames, systemDbTableGroupsFile, "system.db.table_groups.file")
HLX_KEY_NAME(CConfigNames, systemDbUserSqlQueriesFile, "system.db.user_sql_queries.file")
HLX_KEY_NAME(CConfigNames, systemDbUserSqlQueryGroupsFile, "system.db.user_sql_query_groups.file")
HLX_KEY_NAME(CConfigNames, systemStoragePath, "system.storage.path")
HLX_KEY_NAME(CConfigNames, systemDbPath, "system.db.path")
HLX_KEY_NAME(CConfigNames, systemDbName, "system.db.name")
HLX_KEY_NAME(CConfigNames, systemDbSyncQueries, "system.db.sync_queries")
HLX_KEY_NAME(CConfigNames, systemDbHostname, "system.db.hostname")
HLX_KEY_NAME(CConfigNames, systemDbCacheBuffers, "system.db.cache_buffers")
HLX_KEY_NAME(CConfigNames, systemDbUser, "system.db.user")
HLX_KEY_NAME(CConfigNames, systemDbPassword, "system.db.password")
HLX_KEY_NAME(CConfigNames, systemDbPageSize, "system.db.page_size")
HLX_KEY_NAME(CConfigNames, systemDbSchemaVersion, "system.db.schema.version")
HLX_KEY_NAME(CConfigNames, systemDbVersionsPath, "system.db.versions_path")
HLX_KEY_NAME(CConfigNames, systemDbSecondaryFilesCount, "system.db.secondary_files.count")
HLX_KEY_NAME(CConfigNames, systemDbSecondaryFilesMaxSize, "system.db.secondary_files.max_size")
HLX_KEY_NAME(CConfigNames, ipv6Enable, "ipv6.enable")
HLX_KEY_NAME(CConfigNames, systemDbLocksExclusive, "system.db.locks.exclusive")
HLX_KEY_NAME(CConfigNames, systemDbMemBlocksCacheStart, "system.db.mem_blocks.cache.start")
HLX_KEY_NAME(CConfigNames, systemDbMemBlocksCacheExtend, "system.db.mem_blocks.cache.extend")
HLX_KEY_NAME(CConfigNames, systemDbMemBlocksSize, "system.db.mem_blocks.size")
HLX_KEY_NAME(CConfigNames, systemDbMemSizeBuffer, "system.db.mem_size_buffer")
HLX_KEY_NAME(CConfigNames, systemDbMemSizeSortBuffer, "system.db.mem_size_sort_buffer")
HLX_KEY_NAME(CConfigNames, systemDbMemStartMax, "system.db.mem_start_max")

const std::string& CConfigNames::defaultPrivateKeyFileName() {
    static const std::string name("private_key.bin");
    return name;
}

CConfigNames::CConfigNames() {
    _add(systemMsgLocale(), "string - A locale specifier for the system having the format "
                            "[language[_territory][.codeset]. The default is en_us.utf8.");
    _add(systemMsgFile(), "string - The path to a file containing translations for system messages. If not specified, "
                          "messages are displayed in US English.");
    _add(systemSharedKey(), "byte sequence - A secret key used to authenticate cooperating servers.");
    _add(systemIndex(),
         "int - If multiple servers operate as a single unit, this value should be unique per server within the unit.");
    _add(systemLogTargetFile(), "string - When the 'file' log target is active, this setting specifies a file name "
                                "where log messages will be written.");
    _add(systemLogTargetRsyslog(),
         "string - When the 'rsyslog' log target is active, this setting specifies a remote syslog server ip:port.");
    _add(systemLogTargetEventlog(), "string - When the 'eventlog' log target is active, this setting specifies options "
                                    "for logging to the local system event log. There are currently no options.");
    _add(
        systemLogTargetStdout(),
        "string - When the 'stdout' log target is active, this setting specifies options for logging to the terminal.");
    // The logger reads the setting of every target it knows under the target's own name.
    _add(systemLogTargetSyslog(), "string - When the 'syslog' log target is active, this setting specifies options "
                                  "for logging to the local syslog. There are currently no options.");
    _add(systemLogTargetNull(), "string - When the 'null' log target is active, this setting specifies options for "
                                "discarding log messages. There are currently no options.");
    _add(systemLogSynchronous(),
         "bool - When true, the system logger operates synchronously, but performance is seriously degraded.");
    _add(systemLogTargets(), "string - A list of output devices for logging (stdout,eventlog,rsyslog,file).");
    _add(systemLogFacility(), "string - The facility with which syslog messages are logged.");
    _add(systemLogLevels(),
         "string - A list of names specifying the types of messages to log (error,warning,info,debug).");
    _add(systemPrivChrootPath(), "string - The path to use when changing the process root.");
    _add(systemPrivUid(), "int - The user id this process should assume.");
    _add(systemPrivGid(), "int - The group id this process should assume.");
    _add(systemPlugins(), "string - A list of plugins this process should load.");
    _add(rconsolePort(), "int - The default port the remote console should listen on.");
    _add(rconsoleListenOn(), "string - A list of endpoints the remote console should listen on.");
    _add(rconsoleDbSharedConnections(), "boolean - When false, the remote console threads use more memory but scale "
                                        "well across multiple cores. The default is true.");
    _add(rconsoleEncryption(), "string - Whether the remote console should use encryption.");
    _add(rconsolePassword(), "string - The administrator password, in encrypted form.");
    _add(rconsolePrivateKeyFile(), "string - The (short) name of the file for storing the private key.");
    _add(rconsoleForceCommitAfterSelect(), "bool - Commit after 'select'? Trades inefficient 'select_next' with risk "
                                           "of bad DB performance due to OIT/OAT gets stuck. Default is false");
    _add(rconsoleCommitTimeOut(), "long - Interval, in seconds, that the console wait until it closes the transaction "
                                  "of a 'select' operation? Default 600 seconds");
    _add(rconsoleMaxSelectCount(), "long - maximum number of records a user can request for a single "
                                   "SELECT/SELECT_NEXT. That is, upper limit of 'count' argument. Default 10000");
    _add(udpPublisherSubscribersFile(), "string - A list of subscribers to receive event notifications over udp.");
    _add(udpPublisherMaxHistory(),
         "int - The maximum number of historical events the UDP publisher may hold at any time.");
    _add(udpPublisherLatency(),
         "string - The interval, in usec, at which the UDP publisher should publish historical events.");
    _add(systemDbSoftVsHardCommitRatio(),
         "int - maximum soft commits to the database before a hard commit is required.");
    _add(systemDbStatementsFile(), "string - A file containing SQL select statements to be precompiled.");
    _add(systemDbTableGroupsFile(),
         "string - A file containing mappings between SQL tables and precompiled statement groups.");
    _add(systemDbUserSqlQueriesFile(), "string - A file containing SQL queried that can be executed by system users.");
    _add(systemDbUserSqlQueryGroupsFile(), "string - A file containing groups for sql user queries.");
    _add(systemStoragePath(), "string - The path for all application storage.");
    _add(systemDbPath(),
         "string - The path where the database is located. The default is to use the system storage path.");
    _add(systemDbName(), "string - The name of the database this application should use.");
    _add(systemDbSyncQueries(),
         "boolean - When false, the server will not synchronize pre-defined sql queries on startup.");
    _add(systemDbHostname(), "string - The name of the host on which the database resides.");
    _add(systemDbCacheBuffers(), "string - The number of cache buffers to use for database access.");
    _add(systemDbUser(), "string - The user name to use when connecting to the database.");
    _add(systemDbPassword(), "string - The password to use when connecting to the database.");
    _add(systemDbPageSize(), "string - The page size to use when connecting to the database.");
    _add(systemDbSchemaVersion(), "int - Overrides the version number embedded in the application.");
    _add(systemDbVersionsPath(), "string - The path containing the dsql version files.");
    _add(systemDbSecondaryFilesCount(),
         "int - The maximum number of secondary files the database should use (if supported by the database).");
    _add(systemDbSecondaryFilesMaxSize(), "int - The maximum size of secondary files (if supported by the database).");
    _add(ipv6Enable(),
         "boolean - When true, the server's general communication subsystems will attempt to use ipv6 if available.");
    _addReaders();
}

void CConfigNames::_addReaders() {
    using R = CConfigReader;
    // The bounds are those of the width each key has always been read with.
    const CConfigReader signed32{R::number, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    m_readers.add(systemIndex(), signed32);
    m_readers.add(rconsoleCommitTimeOut(), signed32);
    m_readers.add(rconsoleMaxSelectCount(), signed32);
    m_readers.add(systemDbSchemaVersion(), signed32);
    m_readers.add(rconsolePort(), {R::number, 0, std::numeric_limits<uint16_t>::max()});
    m_readers.add(systemPrivUid(), {R::accountId});
    m_readers.add(systemPrivGid(), {R::accountId});
    for (const std::string* key : {&systemLogSynchronous(), &rconsoleDbSharedConnections(),
                                   &rconsoleForceCommitAfterSelect(), &systemDbSyncQueries(), &ipv6Enable(),
                                   &rconsoleEncryption()})
        m_readers.add(*key, {R::boolean});
    m_readers.add(systemLogLevels(), {R::logLevels});
    m_readers.add(systemLogTargets(), {R::logTargets});
    m_readers.add(systemLogFacility(), {R::logFacility});
    m_readers.add(systemLogTargetFile(), {R::rule});
    m_readers.add(systemSharedKey(), {R::hexBytes});
    m_readers.add(systemPlugins(), {R::plugins});
    m_readers.add(rconsoleListenOn(), {R::endpoints});
    // Paths, names and the targets' own settings, which the logger tries when it is configured.
    for (const std::string* key :
         {&systemMsgLocale(), &systemMsgFile(), &systemLogTargetRsyslog(), &systemLogTargetEventlog(),
          &systemLogTargetStdout(), &systemLogTargetSyslog(), &systemLogTargetNull(), &systemPrivChrootPath(),
          &rconsolePassword(), &rconsolePrivateKeyFile(), &systemStoragePath(), &systemDbPath(), &systemDbName(),
          &systemDbStatementsFile(), &systemDbTableGroupsFile()})
        m_readers.add(*key, {R::text});
}

CConfigNames::~CConfigNames() = default;

void CConfigNames::_add(const std::string& key, const std::string& help) {
    m_help[key] = help;
}

int32_t CConfigNames::dbValueDefaultSchemaVersionNumber() const {
    HLX_THROW("CConfigNames::dbValueDefaultSchemaVersionNumber",
              HLX_MSG("Cannot provide a default database schema number."), HLX_MSG("Unknown application."));
}

bool CConfigNames::exists(const std::string& key) const {
    return m_help.exists(key);
}

const std::string& CConfigNames::help(const std::string& key) const {
    return m_help.get(key);
}

std::string CConfigNames::type(const std::string& key) const {
    // The type ends at the first dash: "boolean/expression- Whether ..." has no blank before it.
    const std::string& text = help(key);
    std::string word = text.substr(0, text.find('-'));
    rtrim(word, ' ');
    return word;
}

void CConfigNames::validate(const CStringMap& configuration) const {
    for (const auto& pair : configuration) {
        if (!exists(pair.first))
            HLX_THROW("CConfigNames::validate", HLX_MSG("Cannot validate configuration key '%1'.").push(pair.first),
                      HLX_MSG("Unrecognized key."));
    }
}

std::vector<CMessage> CConfigNames::booleanWarnings(const CStringMap& configuration) const {
    std::vector<CMessage> warnings;
    for (const auto& entry : m_help) {
        const std::string word = type(entry.first);
        const bool takesRules = word == "boolean/expression";
        if (word != "bool" && word != "boolean" && !takesRules)
            continue;
        if (!configuration.exists(entry.first))
            continue;
        const std::string& value = configuration.get(entry.first);
        if (value.empty())
            continue;
        if ((takesRules && CConfigReaders::isRule(value)) || CConfigReaders::isBoolean(value))
            continue;
        warnings.push_back(HLX_MSG("The value '%2' of configuration key '%1' is not a boolean (true or false).")
                               .push(entry.first)
                               .push(value));
    }
    return warnings;
}

std::vector<CMessage> CConfigNames::lineWarnings(const CConfig& configuration) const {
    std::vector<CMessage> warnings;
    std::string key;
    std::string value;
    for (const CConfig::CLine& line : configuration.lines()) {
        if (!CConfig::readLine(line.text, key, value)) {
            warnings.push_back(HLX_MSG("Line %1 of the configuration file '%2' holds only blanks; it is dropped.")
                                   .push(line.number)
                                   .push(configuration.path()));
            continue;
        }
        if (line.text.find('=') == std::string::npos || key.empty()) {
            warnings.push_back(
                HLX_MSG("Line %1 of the configuration file '%2' is not a key=value line; it is kept as the key '%3' "
                        "with an empty value.")
                    .push(line.number)
                    .push(configuration.path())
                    .push(line.text));
            continue;
        }
        if (exists(key) || configuration.keyMappings().exists(key))
            continue;
        warnings.push_back(HLX_MSG("Line %1 of the configuration file '%2' sets the key '%3', which the service does "
                                   "not know; it is kept, but nothing reads it.")
                               .push(line.number)
                               .push(configuration.path())
                               .push(key));
    }
    return warnings;
}

std::vector<CMessage> CConfigNames::mergeWarnings(const CConfig& configuration) const {
    std::vector<CMessage> warnings;
    const std::string& file = configuration.mergePath();
    for (const CConfig::CMergeLine& line : configuration.mergeLines()) {
        switch (line.outcome) {
        case CConfig::CMergeLine::unknownCommand:
            warnings.push_back(HLX_MSG("Line %1 of the merge file '%2' has the unknown command '%3'; it is ignored "
                                       "(the commands are set, add and del).")
                                   .push(line.number)
                                   .push(file)
                                   .push(line.command));
            break;
        case CConfig::CMergeLine::noKey:
            warnings.push_back(
                HLX_MSG("Line %1 of the merge file '%2' names no key; it is ignored.").push(line.number).push(file));
            break;
        case CConfig::CMergeLine::present:
            warnings.push_back(HLX_MSG("Line %1 of the merge file '%2' adds the key '%3', which is set already; it "
                                       "is ignored (set replaces a value).")
                                   .push(line.number)
                                   .push(file)
                                   .push(line.key));
            break;
        case CConfig::CMergeLine::absent:
            warnings.push_back(
                HLX_MSG("Line %1 of the merge file '%2' deletes the key '%3', which is not set; nothing is removed.")
                    .push(line.number)
                    .push(file)
                    .push(line.key));
            break;
        case CConfig::CMergeLine::oldName:
            warnings.push_back(HLX_MSG("Line %1 of the merge file '%2' deletes the key '%3', an old name of '%4', "
                                       "which is set under its new name; nothing is removed (del %4 removes it).")
                                   .push(line.number)
                                   .push(file)
                                   .push(line.key)
                                   .push(CConfig::currentName(configuration.keyMappings(), line.key)));
            break;
        case CConfig::CMergeLine::applied:
            if (line.command == "del" || exists(line.key) || configuration.keyMappings().exists(line.key))
                break;
            warnings.push_back(HLX_MSG("Line %1 of the merge file '%2' sets the key '%3', which the service does "
                                       "not know; it is kept, but nothing reads it.")
                                   .push(line.number)
                                   .push(file)
                                   .push(line.key));
            break;
        }
    }
    return warnings;
}

} // namespace hlx
