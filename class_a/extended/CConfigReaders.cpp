#include "extended/CConfigReaders.h"

#include "exp_eval/CExpEval.h"
#include "exp_eval/CExpression.h"
#include "exp_eval/CValueForm.h"
#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CLogCommands.h"
#include "extended/CLogFacility.h"
#include "extended/CMasterController.h"
#include "extended/CPlugin.h"
#include "extended/CUDPSocketSet.h"
#include "platform/shared_library.h"
#include "standard/CEndpoint.h"
#include "standard/CException.h"
#include "standard/CHexStore.h"
#include "standard/CNumberConversion.h"
#include "standard/CStringMap.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <set>
#include <sys/stat.h>

namespace hlx {

namespace {

std::string trimmed(std::string text) {
    ltrimSet(text, " \t");
    rtrimSet(text, " \t");
    return text;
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

bool readDurationWithin(const CConfigReader& reader, const std::string& text, uint32_t& microseconds) {
    return CConfigReaders::readDuration(text, microseconds) && microseconds >= reader.lowest &&
           microseconds <= reader.highest;
}

CMessage durationReason(const CConfigReader& reader, const std::string& text) {
    if (reader.lowest > 0)
        return HLX_MSG("'%1' is not a time above 0 of at most 4294 seconds: digits followed by s, ms, us or nothing "
                       "(seconds), such as 3, 3s, 250ms or 250us.")
            .push(text);
    return HLX_MSG("'%1' is not a time of at most 4294 seconds: digits followed by s, ms, us or nothing (seconds), "
                   "such as 3, 3s, 250ms or 250us.")
        .push(text);
}

// A bracketed rule that compiles but cannot give what it is there for: false with the reason. The
// value of a boolean rule is the first of its result, as admission reads it; that of any other rule is
// the last, as an expression's value is.
bool ruleGivesValues(const CConfigReader& reader, const std::string& text, CExpEval* evaluator,
                     const CSyntaxTreePtr& tree, CMessage& reason) {
    if (!CConfigReaders::isRule(text))
        return true;
    if (tree.isNull() || tree.get()->size() == 0) {
        reason = HLX_MSG("The rule '%1' is empty: it gives no value.").push(text);
        return false;
    }
    const std::vector<std::string> unknown = evaluator->unknownFunctions(text);
    if (!unknown.empty()) {
        reason = HLX_MSG("The rule calls the function '%1', which does not exist.").push(unknown.front());
        return false;
    }
    const bool boolean = reader.kind == CConfigReader::booleanRule;
    const CVariantType::value_t needs = boolean ? CVariantType::kBoolean : reader.needs;
    if (needs == CVariantType::kUnknown)
        return true;
    const CSyntaxTreeProxy& elements = *tree.get();
    const CValueForm form(elements, boolean ? 0 : elements.size() - 1);
    if (form.mayGive(needs))
        return true;
    const std::string wanted = CVariantType(needs).string();
    reason = form.givesNothing()
                 ? HLX_MSG("The rule '%1' cannot give a %2, which the key needs: by its form it gives no value.")
                       .push(text)
                       .push(wanted)
                 : HLX_MSG("The rule '%1' cannot give a %2, which the key needs: by its form its value is of the "
                           "type %3.")
                       .push(text)
                       .push(wanted)
                       .push(form.text());
    return false;
}

bool ruleUsable(const CConfigReader& reader, const std::string& text, CExpEval* evaluator, CMessage& reason) {
    if (evaluator == nullptr)
        return true;
    try {
        const CExpression compiled(evaluator, text);
        return ruleGivesValues(reader, text, evaluator, compiled.tree(), reason);
    } catch (CException& e) {
        reason = e.reason().format().empty() ? e.message() : e.reason();
        return false;
    }
}

CMessage notAnEndpoint(const CConfigReader& reader, const std::string& entry) {
    return reader.resolveNames
               ? HLX_MSG("'%1' is not an endpoint: an IP address or a host name, with a colon and a port up to "
                         "65535 or no port.")
                     .push(entry)
               : HLX_MSG("'%1' is not an endpoint: an IP address, with a colon and a port up to 65535 or no port.")
                     .push(entry);
}

bool readEndpoints(const CConfigReader& reader, const std::string& text, CMessage& reason) {
    // The front end's list is read as the front end reads it.
    if (reader.resolveNames) {
        for (const CUDPSocketSet::CListenEntry& entry : CUDPSocketSet::listenEntries(text, 0)) {
            if (entry.valid)
                continue;
            reason = notAnEndpoint(reader, entry.text);
            return false;
        }
        return true;
    }
    std::string rest = trimmed(text);
    std::string piece;
    while (next_token(rest, ',', piece)) {
        const std::string entry = trimmed(piece);
        CEndpoint endpoint;
        if (entry.empty() || endpoint.set(entry, false))
            continue;
        reason = notAnEndpoint(reader, entry);
        return false;
    }
    return true;
}

// Each name as the loader takes it: the folder stands for every library in it, any other name for the
// one library it names there, which must be a file. When the key names an interface, a plug-in that
// offers it must be among those the list loads: the host knows which of its loaded plug-ins do.
bool readPlugins(const CConfigReader& reader, const std::string& text, CMasterController* controller,
                 CMessage& reason) {
    if (controller == nullptr)
        return true;
    const std::string folder = controller->pluginDirectory();
    std::set<std::string> files;
    bool wholeFolder = false;
    std::string rest = text;
    std::string piece;
    while (next_token(rest, ',', piece)) {
        if (piece.empty())
            continue;
        if (piece == folder && isDirectory(piece)) {
            wholeFolder = true;
            continue;
        }
        const std::string name = trimmed(piece);
        const std::string file = controller->pluginFile(name);
        if (file.empty()) {
            reason = HLX_MSG("'%1' is not a plug-in name: it names a path, and plug-ins are loaded from the plug-in "
                             "folder '%2' only.")
                         .push(name)
                         .push(folder);
            return false;
        }
        struct stat status {};
        if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            reason = HLX_MSG("There is no plug-in '%1': the plug-in folder has no file '%2'.").push(name).push(file);
            return false;
        }
        files.insert(file);
    }
    if (reader.interface.empty())
        return true;
    std::string offering;
    for (CPlugin* plugin : controller->pluginsWithInterface(reader.interface)) {
        // Every plug-in is loaded from the plug-in folder.
        const std::string file = platform::libraryPath(plugin->handle());
        if (wholeFolder || files.count(file) != 0)
            return true;
        std::string name = file.substr(file.rfind('/') + 1);
        name.erase(name.size() - std::min<size_t>(name.size(), 3));
        offering += (offering.empty() ? "'" : ", '") + name + "'";
    }
    reason = offering.empty()
                 ? HLX_MSG("No plug-in of the list offers '%1', without which the service does not start; none of "
                           "the loaded plug-ins offers it either.")
                       .push(reader.interface)
                 : HLX_MSG("No plug-in of the list offers '%1', without which the service does not start; of the "
                           "loaded plug-ins, %2 offers it.")
                       .push(reader.interface)
                       .push(offering);
    return false;
}

} // namespace

const CConfigReader* CConfigReaders::find(const std::string& key) const {
    const auto found = m_table.find(key);
    return found == m_table.end() ? nullptr : &found->second;
}

const CConfigReader& CConfigReaders::_reader(const std::string& key, CConfigReader::kind_t kind) const {
    const CConfigReader* reader = find(key);
    if (reader == nullptr || reader->kind != kind)
        HLX_THROW("CConfigReaders::_reader", HLX_MSG("Cannot read the configuration key '%1'.").push(key),
                  HLX_MSG("The key has no reader of this kind."));
    return *reader;
}

const CConfigReaders& CConfigReaders::of(CMasterController& controller) {
    if (const CConfigNames* names = controller.configNames())
        return names->readers();
    static const CConfigNames framework;
    return framework.readers();
}

bool CConfigReaders::isTrue(const std::string& text) {
    return text == "true" || text == "TRUE" || text == "True";
}

bool CConfigReaders::isBoolean(const std::string& text) {
    return isTrue(text) || text == "false" || text == "FALSE" || text == "False";
}

bool CConfigReaders::isRule(const std::string& text) {
    const size_t first = text.find_first_not_of(CConfig::kBlanks);
    if (first == std::string::npos)
        return false;
    const size_t last = text.find_last_not_of(CConfig::kBlanks);
    return text[first] == '[' && text[last] == ']';
}

bool CConfigReaders::readFileMode(const std::string& text, int32_t& mode) {
    const std::string value = trimmed(text);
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

bool CConfigReaders::readDuration(const std::string& text, uint32_t& microseconds) {
    const size_t digits = text.find_first_not_of("0123456789");
    if (digits == 0 || text.empty())
        return false;
    const std::string unit = digits == std::string::npos ? std::string() : text.substr(digits);
    const uint64_t scale = CStringMap::microsecondsPerUnit(unit);
    if (scale == 0)
        return false;
    // More digits than 32 bits of microseconds can hold are refused before they could overflow.
    const std::string number = text.substr(0, digits);
    const size_t significant = number.find_first_not_of('0');
    if (significant != std::string::npos && number.size() - significant > 10)
        return false;
    const uint64_t value = significant == std::string::npos ? 0 : std::stoull(number.substr(significant)) * scale;
    if (value > std::numeric_limits<uint32_t>::max())
        return false;
    microseconds = static_cast<uint32_t>(value);
    return true;
}

int64_t CConfigReaders::number(const std::string& key, const std::string& text, int64_t defaultValue) const {
    const CConfigReader& reader = _reader(key, CConfigReader::number);
    if (text.empty())
        return defaultValue;
    int64_t value = 0;
    CMessage reason;
    if (!readNumber(reader, text, value, reason))
        HLX_THROW("CConfigReaders::number", HLX_MSG("Cannot read the configuration key '%1'.").push(key), reason);
    return value;
}

uint32_t CConfigReaders::duration(const std::string& key, const std::string& text, uint32_t defaultValue) const {
    const CConfigReader& reader = _reader(key, CConfigReader::duration);
    uint32_t microseconds = 0;
    if (text.empty() || !readDurationWithin(reader, text, microseconds))
        return defaultValue;
    return microseconds;
}

int32_t CConfigReaders::fileMode(const std::string& key, const std::string& text, int32_t defaultValue) const {
    _reader(key, CConfigReader::fileMode);
    int32_t mode = 0;
    return readFileMode(text, mode) ? mode : defaultValue;
}

bool CConfigReaders::accountId(const std::string& key, const std::string& text, int64_t& id) const {
    _reader(key, CConfigReader::accountId);
    return readAccountId(text, id);
}

bool CConfigReaders::boolean(const std::string& key, const std::string& text, bool defaultValue) const {
    _reader(key, CConfigReader::boolean);
    return text.empty() ? defaultValue : isTrue(text);
}

bool CConfigReaders::check(const std::string& key, const std::string& text, const CConfigCheckContext& context,
                           CMessage& reason) const {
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
        if (readDurationWithin(*reader, text, microseconds))
            return true;
        reason = durationReason(*reader, text);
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
            return ruleUsable(*reader, text, context.evaluator, reason);
        if (isBoolean(text))
            return true;
        reason = HLX_MSG("'%1' is neither a boolean (true or false) nor a rule in square brackets.").push(text);
        return false;
    case CConfigReader::rule:
        return !isRule(text) || ruleUsable(*reader, text, context.evaluator, reason);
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
    case CConfigReader::text:
        return true;
    case CConfigReader::hexBytes: {
        // The value is a secret: the reason does not repeat it.
        CHexStore parsed(16, "-");
        try {
            parsed.fromHex(text);
            return true;
        } catch (const CException&) {
            reason = HLX_MSG("The value is not hex: pairs of the digits 0 to 9 and a to f, '-' between pairs "
                             "allowed, such as 00112233aabbccdd or 00-11-22-33-aa-bb-cc-dd.");
            return false;
        }
    }
    case CConfigReader::endpoints:
        return readEndpoints(*reader, text, reason);
    case CConfigReader::plugins:
        return readPlugins(*reader, text, context.controller, reason);
    }
    return true;
}

bool CConfigReaders::checkRelations(const CStringMap& settings, const std::function<bool(const std::string&)>& given,
                                    std::string& key, CMessage& reason) const {
    for (const CConfigRelation& relation : m_relations) {
        const std::string* named = nullptr;
        for (const std::string& candidate : relation.keys)
            if (given(candidate)) {
                named = &candidate;
                break;
            }
        if (named == nullptr || relation.holds(settings, reason))
            continue;
        key = *named;
        return false;
    }
    return true;
}

std::vector<CMessage> CConfigReaders::startWarnings(const CStringMap& settings, CExpEval* evaluator) const {
    std::vector<CMessage> warnings;
    for (const auto& entry : m_table) {
        const std::string& key = entry.first;
        const CConfigReader& reader = entry.second;
        const bool rules =
            reader.kind == CConfigReader::rule || reader.kind == CConfigReader::booleanRule;
        if ((reader.kind != CConfigReader::duration && !rules) || !settings.exists(key))
            continue;
        const std::string& text = settings.get(key);
        if (text.empty())
            continue;
        uint32_t microseconds = 0;
        if (reader.kind == CConfigReader::duration) {
            if (!readDurationWithin(reader, text, microseconds))
                warnings.push_back(HLX_MSG("The configuration key '%1' takes its default: %2")
                                       .push(key)
                                       .push(durationReason(reader, text).formatted()));
            continue;
        }
        if (evaluator == nullptr || !isRule(text))
            continue;
        // Compiled by the evaluator itself, which keeps no failure on the thread's stack: a rule that does
        // not compile is refused where the start compiles it.
        CSyntaxTreePtr tree;
        try {
            evaluator->compile(tree, text);
        } catch (const CException&) {
            continue;
        }
        CMessage reason;
        if (!ruleGivesValues(reader, text, evaluator, tree, reason))
            warnings.push_back(
                HLX_MSG("The rule of configuration key '%1' cannot give a value: %2").push(key).push(reason.formatted()));
    }
    return warnings;
}

} // namespace hlx
