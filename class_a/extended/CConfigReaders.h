#pragma once

#include "standard/CMessage.h"

#include <cstdint>
#include <map>
#include <string>

namespace hlx {

class CExpEval;

// How the service takes apart the text of one setting.
struct CConfigReader {
    enum kind_t : uint8_t {
        // A decimal number from lowest to highest.
        number,
        // Microseconds: "5" and "5s" are seconds, "250ms", "7us".
        duration,
        // A file mode: decimal, or octal with a leading 0.
        fileMode,
        // A user or group id: digits only.
        accountId,
        // true or false.
        boolean,
        // true, false or a rule in square brackets.
        booleanRule,
        // Any text; a rule in square brackets must compile.
        rule,
        // The logger's list of severities, its list of target kinds, and the syslog facility.
        logLevels,
        logTargets,
        logFacility,
    };

    kind_t kind;
    int64_t lowest = 0;
    int64_t highest = 0;
};

// The one table of the settings whose text the service takes apart, with the reader of each. The start
// reads these keys through the readers below, and a console's set_properties checks a value with the
// same reader before it stores anything, so that what one takes the other takes too. Keys not in the
// table are used as they stand.
class CConfigReaders {
public:
    using table_t = std::map<std::string, CConfigReader>;

    static const table_t& table();
    // Null for a key that has no reader.
    static const CConfigReader* find(const std::string& key);

    // Whether the service can use the text as the key's value; otherwise false with the reason. An empty
    // text (the default applies) and a key without a reader pass. Rules are compiled with the evaluator,
    // and pass unchecked without one.
    static bool check(const std::string& key, const std::string& text, CExpEval* evaluator, CMessage& reason);

    // The start's readers. A key that the table does not give the reader's kind throws.
    // The number, or the default for an empty text; a text that is no number within the key's bounds
    // throws "Cannot read the configuration key '%1'." with the reason.
    static int64_t number(const std::string& key, const std::string& text, int64_t defaultValue);
    // Microseconds; the default for an empty text and for one that is no duration.
    static uint32_t duration(const std::string& key, const std::string& text, uint32_t defaultValue);
    // The mode; the default for an empty text and for one that is no mode.
    static int32_t fileMode(const std::string& key, const std::string& text, int32_t defaultValue);
    // False when the text is no id; an id fits uid_t and gid_t, and is never (uid_t)-1, which means
    // "no change" to the system.
    static bool accountId(const std::string& key, const std::string& text, int64_t& id);

    // The parsers behind them.
    static bool readFileMode(const std::string& text, int32_t& mode);
    static bool readAccountId(const std::string& text, int64_t& id);
    // The spellings of true and false that a boolean setting takes.
    static bool isBoolean(const std::string& text);
    // A value in square brackets, spaces around it aside.
    static bool isRule(const std::string& text);

private:
    static const CConfigReader& _reader(const std::string& key, CConfigReader::kind_t kind);
};

} // namespace hlx
