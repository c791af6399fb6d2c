#pragma once

#include "extended/CConfigReaders.h"
#include "standard/CMessage.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hlx {

class CConfig;

// The registry of configuration keys: every key the framework reads, with a one-line help text that
// begins with the type of its value ("int - ..."), and one accessor per key so that no reader spells a
// key by hand. Filled by the constructors and read-only afterwards.
class CConfigNames {
public:
    CConfigNames();
    CConfigNames(const CConfigNames& other) = default;
    CConfigNames& operator=(const CConfigNames& other) = default;
    virtual ~CConfigNames();

    // The database schema version an application uses when system.db.schema.version is not set; the
    // base knows no application and throws.
    virtual int32_t dbValueDefaultSchemaVersionNumber() const;

    // Exact and case-sensitive.
    bool exists(const std::string& key) const;
    // The help text of a registered key; empty for any other key.
    const std::string& help(const std::string& key) const;
    // Key name to help text, in key order.
    const CStringMap& helpTexts() const { return m_help; }
    // The type word of a registered key's help text ("int", "boolean/expression"); empty for any other key.
    std::string type(const std::string& key) const;

    // The readers of the keys whose text the service takes apart; each layer registers those of its own
    // keys beside their names.
    const CConfigReaders& readers() const { return m_readers; }

    // Throws for the first key of the configuration, in the map's order, that is not registered.
    void validate(const CStringMap& configuration) const;

    // One warning for each boolean key whose value reads as false without being a spelling of false,
    // such as "yes". Empty values (the default applies) and rules ("[...]") of keys that take rules pass.
    std::vector<CMessage> booleanWarnings(const CStringMap& configuration) const;
    // One warning for each line of the file last read that is not key=value, and for each key that is
    // registered neither under its own name nor under an old one; such lines are kept all the same.
    std::vector<CMessage> lineWarnings(const CConfig& configuration) const;
    // One warning for each line of the merge file last applied that was ignored or did nothing: an
    // unknown command, no key, an add of a key that is there, a del of a key that is not (an old name
    // among them, whose value stands under its new name), and a set or add of a key that is registered
    // neither under its own name nor under an old one.
    std::vector<CMessage> mergeWarnings(const CConfig& configuration) const;

    static const std::string& defaultPrivateKeyFileName();

    static const std::string& systemMsgLocale();
    static const std::string& systemMsgFile();
    static const std::string& systemSharedKey();
    static const std::string& systemIndex();
    static const std::string& systemLogTargetFile();
    static const std::string& systemLogTargetRsyslog();
    static const std::string& systemLogTargetEventlog();
    static const std::string& systemLogTargetStdout();
    static const std::string& systemLogTargetSyslog();
    static const std::string& systemLogTargetNull();
    static const std::string& systemLogSynchronous();
    static const std::string& systemLogTargets();
    static const std::string& systemLogFacility();
    static const std::string& systemLogLevels();
    static const std::string& systemPrivChrootPath();
    static const std::string& systemPrivUid();
    static const std::string& systemPrivGid();
    static const std::string& systemPlugins();
    static const std::string& rconsolePort();
    static const std::string& rconsoleListenOn();
    static const std::string& rconsoleDbSharedConnections();
    static const std::string& rconsoleEncryption();
    static const std::string& rconsolePassword();
    static const std::string& rconsolePrivateKeyFile();
    static const std::string& rconsoleForceCommitAfterSelect();
    static const std::string& rconsoleCommitTimeOut();
    static const std::string& rconsoleMaxSelectCount();
    static const std::string& udpPublisherSubscribersFile();
    static const std::string& udpPublisherMaxHistory();
    static const std::string& udpPublisherLatency();
    static const std::string& systemDbSoftVsHardCommitRatio();
    static const std::string& systemDbStatementsFile();
    static const std::string& systemDbTableGroupsFile();
    static const std::string& systemDbUserSqlQueriesFile();
    static const std::string& systemDbUserSqlQueryGroupsFile();
    static const std::string& systemStoragePath();
    static const std::string& systemDbPath();
    static const std::string& systemDbName();
    static const std::string& systemDbSyncQueries();
    static const std::string& systemDbHostname();
    static const std::string& systemDbCacheBuffers();
    static const std::string& systemDbUser();
    static const std::string& systemDbPassword();
    static const std::string& systemDbPageSize();
    static const std::string& systemDbSchemaVersion();
    static const std::string& systemDbVersionsPath();
    static const std::string& systemDbSecondaryFilesCount();
    static const std::string& systemDbSecondaryFilesMaxSize();
    static const std::string& ipv6Enable();

    // Database keys without a help text, so not registered.
    static const std::string& systemDbLocksExclusive();
    static const std::string& systemDbMemBlocksCacheStart();
    static const std::string& systemDbMemBlocksCacheExtend();
    static const std::string& systemDbMemBlocksSize();
    static const std::string& systemDbMemSizeBuffer();
    static const std::string& systemDbMemSizeSortBuffer();
    static const std::string& systemDbMemStartMax();

protected:
    // Registering a key again replaces its help text.
    void _add(const std::string& key, const std::string& help);
    CConfigReaders& _readers() { return m_readers; }

private:
    void _addReaders();

    CStringMap m_help;
    CConfigReaders m_readers;
};

} // namespace hlx
