#include "extended/CConfigReaders.h"

#include "exp_eval/CExpression.h"
#include "extended/CConfigNames.h"
#include "extended/CLogCommands.h"
#include "extended/CLogFacility.h"
#include "standard/CException.h"
#include "standard/CNumberConversion.h"
#include "standard/CStringMap.h"
#include "standard/hlx_text.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace hlx {

namespace {

constexpr int64_t kInt32Low = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32High = std::numeric_limits<int32_t>::max();
constexpr int64_t kUInt32High = std::numeric_limits<uint32_t>::max();
constexpr int64_t kPortHigh = std::numeric_limits<uint16_t>::max();

CConfigReader readerOf(CConfigReader::kind_t kind, int64_t lowest = 0, int64_t highest = 0) {
    CConfigReader reader;
    reader.kind = kind;
    reader.lowest = lowest;
    reader.highest = highest;
    return reader;
}

// The bounds are those of the width each key has always been read with (the engine's ports as 16 bits,
// its counts and sizes as unsigned 32 bits, the console's numbers as signed 32 bits); the open-file limit
// below 1 is refused by the start.
CConfigReaders::table_t buildTable() {
    const CConfigReader port = readerOf(CConfigReader::number, 0, kPortHigh);
    const CConfigReader count = readerOf(CConfigReader::number, 0, kUInt32High);
    const CConfigReader signed32 = readerOf(CConfigReader::number, kInt32Low, kInt32High);
    const CConfigReader flag = readerOf(CConfigReader::boolean);
    const CConfigReader duration = readerOf(CConfigReader::duration);
    const CConfigReader rule = readerOf(CConfigReader::rule);
    const CConfigReader flagRule = readerOf(CConfigReader::booleanRule);
    const CConfigReader account = readerOf(CConfigReader::accountId);

    CConfigReaders::table_t table;
    table["tftp.engine.port"] = port;
    table["tftp.transfer_port"] = port;
    table[CConfigNames::rconsolePort()] = port;
    table["tftp.max_connections"] = signed32;
    table["system.limits.max_open_files"] = readerOf(CConfigReader::number, 1, kInt32High);
    table["tftp.max_retransmits"] = count;
    table["tftp.min_blocksize"] = count;
    table["tftp.max_blocksize"] = count;
    table[CConfigNames::rconsoleCommitTimeOut()] = signed32;
    table[CConfigNames::rconsoleMaxSelectCount()] = signed32;
    table[CConfigNames::systemDbSchemaVersion()] = signed32;
    table[CConfigNames::systemIndex()] = signed32;

    table["tftp.timeout"] = duration;
    table["tftp.min_timeout"] = duration;
    table["tftp.max_timeout"] = duration;

    table["tftp.upload.permissions"] = readerOf(CConfigReader::fileMode);
    table[CConfigNames::systemPrivUid()] = account;
    table[CConfigNames::systemPrivGid()] = account;

    table["tftp.access.allow"] = flagRule;
    table["tftp.overwrite.allow"] = flagRule;
    table["tftp.virtual_root"] = rule;
    table["tftp.preprocessor"] = rule;

    for (const char* key : {"tftp.virtual_root.enforce", "tftp.upload.delete_partial", "tftp.allow_timeout_option",
                            "tftp.allow_blocksize_option", "tftp.allow_tsize_option", "tftp.upload.create_paths",
                            "tftp.massage_filenames"})
        table[key] = flag;
    for (const std::string* key :
         {&CConfigNames::systemLogSynchronous(), &CConfigNames::rconsoleDbSharedConnections(),
          &CConfigNames::rconsoleForceCommitAfterSelect(), &CConfigNames::systemDbSyncQueries(),
          &CConfigNames::ipv6Enable(), &CConfigNames::rconsoleEncryption()})
        table[*key] = flag;

    table[CConfigNames::systemLogLevels()] = readerOf(CConfigReader::logLevels);
    table[CConfigNames::systemLogTargets()] = readerOf(CConfigReader::logTargets);
    table[CConfigNames::systemLogFacility()] = readerOf(CConfigReader::logFacility);
    return table;
}

bool readNumber(const CConfigReader& reader, const std::string& text, int64_t& value, CMessage& reason) {
    try {
        value = CNumberConversion::toInt64(text);
    } catch (const CException&) {
        reason = HLX_MSG("'%1' is not a number.").push(text);
        return false;
    }
    if (value < reader.lowest || value > reader.highest) {
        reason = HLX_MSG("'%1' is not a number from %2 to %3.").push(text).push(reader.lowest).push(reader.highest);
        return false;
    }
    return true;
}

bool compiles(const std::string& text, CExpEval* evaluator, CMessage& reason) {
    if (evaluator == nullptr)
        return true;
    try {
        CExpression compiled(evaluator, text);
        return true;
    } catch (CException& e) {
        reason = e.reason().format().empty() ? e.message() : e.reason();
        return false;
    }
}

} // namespace

const CConfigReaders::table_t& CConfigReaders::table() {
    static const table_t readers = buildTable();
    return readers;
}

const CConfigReader* CConfigReaders::find(const std::string& key) {
    const table_t& readers = table();
    const auto found = readers.find(key);
    return found == readers.end() ? nullptr : &found->second;
}

const CConfigReader& CConfigReaders::_reader(const std::string& key, CConfigReader::kind_t kind) {
    const CConfigReader* reader = find(key);
    if (reader == nullptr || reader->kind != kind)
        HLX_THROW_STATIC("CConfigReaders::_reader", HLX_MSG("Cannot read the configuration key '%1'.").push(key),
                         HLX_MSG("The key has no reader of this kind."));
    return *reader;
}

bool CConfigReaders::isBoolean(const std::string& text) {
    return text == "true" || text == "TRUE" || text == "True" || text == "false" || text == "FALSE" || text == "False";
}

bool CConfigReaders::isRule(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    const size_t last = text.find_last_not_of(' ');
    return text[first] == '[' && text[last] == ']';
}

bool CConfigReaders::readFileMode(const std::string& text, int32_t& mode) {
    std::string value = text;
    ltrimSet(value, " \t");
    rtrimSet(value, " \t");
    if (value.empty())
        return false;
    const int base = value.size() > 1 && value[0] == '0' ? 8 : 10;
    char* end = nullptr;
    errno = 0;
    const long read = std::strtol(value.c_str(), &end, base);
    if (errno != 0 || end == value.c_str() || *end != '\0' || read < 0 || read > 0xFFFF)
        return false;
    mode = static_cast<int32_t>(read);
    return true;
}

bool CConfigReaders::readAccountId(const std::string& text, int64_t& id) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int64_t read = std::stoll(text);
    if (read >= static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
        return false;
    id = read;
    return true;
}

int64_t CConfigReaders::number(const std::string& key, const std::string& text, int64_t defaultValue) {
    const CConfigReader& reader = _reader(key, CConfigReader::number);
    if (text.empty())
        return defaultValue;
    int64_t value = 0;
    CMessage reason;
    if (!readNumber(reader, text, value, reason))
        HLX_THROW_STATIC("CConfigReaders::number", HLX_MSG("Cannot read the configuration key '%1'.").push(key),
                         reason);
    return value;
}

uint32_t CConfigReaders::duration(const std::string& key, const std::string& text, uint32_t defaultValue) {
    _reader(key, CConfigReader::duration);
    uint32_t microseconds = 0;
    if (text.empty() || !CStringMap::readMicroseconds(text, microseconds))
        return defaultValue;
    return microseconds;
}

int32_t CConfigReaders::fileMode(const std::string& key, const std::string& text, int32_t defaultValue) {
    _reader(key, CConfigReader::fileMode);
    int32_t mode = 0;
    return readFileMode(text, mode) ? mode : defaultValue;
}

bool CConfigReaders::accountId(const std::string& key, const std::string& text, int64_t& id) {
    _reader(key, CConfigReader::accountId);
    return readAccountId(text, id);
}

bool CConfigReaders::check(const std::string& key, const std::string& text, CExpEval* evaluator, CMessage& reason) {
    const CConfigReader* reader = find(key);
    if (reader == nullptr || text.empty())
        return true;
    switch (reader->kind) {
    case CConfigReader::number: {
        int64_t value = 0;
        return readNumber(*reader, text, value, reason);
    }
    case CConfigReader::duration: {
        uint32_t microseconds = 0;
        if (CStringMap::readMicroseconds(text, microseconds))
            return true;
        reason = HLX_MSG("'%1' is not a duration of at most 4294 seconds, such as 3, 3s, 250ms or 250us.").push(text);
        return false;
    }
    case CConfigReader::fileMode: {
        int32_t mode = 0;
        if (readFileMode(text, mode))
            return true;
        reason =
            HLX_MSG("'%1' is not a file mode: a number up to 65535, or in octal with a leading 0 (0660).").push(text);
        return false;
    }
    case CConfigReader::accountId: {
        int64_t id = 0;
        if (readAccountId(text, id))
            return true;
        reason = HLX_MSG("'%1' is not a user or group id.").push(text);
        return false;
    }
    case CConfigReader::boolean:
        if (isBoolean(text))
            return true;
        reason = HLX_MSG("'%1' is not a boolean (true or false).").push(text);
        return false;
    case CConfigReader::booleanRule:
        if (isRule(text))
            return compiles(text, evaluator, reason);
        if (isBoolean(text))
            return true;
        reason = HLX_MSG("'%1' is neither a boolean (true or false) nor a rule in square brackets.").push(text);
        return false;
    case CConfigReader::rule:
        return !isRule(text) || compiles(text, evaluator, reason);
    case CConfigReader::logLevels: {
        int32_t mask = 0;
        std::string unknown;
        if (CException::readSeverityMask(text, mask, unknown))
            return true;
        reason =
            HLX_MSG("'%1' is not a log level (error, warning, info, audit, debug, verbose, all or *).").push(unknown);
        return false;
    }
    case CConfigReader::logTargets:
        for (const std::string& kind : CCmdConfigureLog::targetKinds(text)) {
            if (CCmdConfigureLog::knownKind(kind))
                continue;
            reason = HLX_MSG("'%1' is not a log target (stdout, file, syslog, eventlog, rsyslog or null).").push(kind);
            return false;
        }
        return true;
    case CConfigReader::logFacility: {
        CLogFacility facility;
        if (facility.fromString(text))
            return true;
        reason = HLX_MSG("'%1' is not a syslog facility (kern, user, mail, daemon, auth, syslog, local0 to local7, "
                         "or a number from 0 to 23).")
                     .push(text);
        return false;
    }
    }
    return true;
}

} // namespace hlx
