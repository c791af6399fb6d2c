#pragma once

#include "standard/CMessage.h"
#include "standard/CVariantType.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CMasterController;

namespace hlx {

class CExpEval;
class CStringMap;

// How the service takes apart the text of one setting.
struct CConfigReader {
    enum kind_t : uint8_t {
        // A decimal number from lowest to highest.
        number,
        // Microseconds from lowest to highest: digits, then s (or nothing), ms or us, and nothing else.
        duration,
        // A file mode: decimal, or octal with a leading 0.
        fileMode,
        // A user or group id: digits only.
        accountId,
        // true or false.
        boolean,
        // true, false or a rule in square brackets.
        booleanRule,
        // Any text; a rule in square brackets must compile, call only functions the evaluator has, not be
        // empty and, by its form, be able to give the type of value the key needs.
        rule,
        // The logger's list of severities, its list of target kinds, and the syslog facility.
        logLevels,
        logTargets,
        logFacility,
        // Free text, such as a path or a name.
        text,
        // Bytes as pairs of hex digits, "-" between pairs allowed.
        hexBytes,
        // Endpoints between commas: an address, then a colon and a port, or no port.
        endpoints,
        // Names of plug-ins between commas, each a library of the controller's plug-in folder, one of
        // them offering the key's interface when it names one.
        plugins,
    };

    kind_t kind = text;
    int64_t lowest = 0;
    int64_t highest = 0;
    // Rules: the type of value that the key needs (kUnknown: any), which a rule whose form cannot give it
    // is refused for. A boolean rule needs a boolean.
    CVariantType::value_t needs = CVariantType::kUnknown;
    // Plug-ins: an interface that a loaded plug-in of the list must offer, since the service does not
    // start without one; empty when none is needed.
    std::string interface = std::string();
    // Endpoints: the list as the UDP front end binds it (CUDPSocketSet::listenEntries), host names looked
    // up; without, an entry must be an IP address and empty entries are skipped, as the console's acceptor
    // takes them.
    bool resolveNames = false;
};

// A rule that ties settings together, checked on the settings as a request would leave them, when the
// request gives one of its keys: true when they hold together, else false with the reason.
struct CConfigRelation {
    std::vector<std::string> keys;
    std::function<bool(const CStringMap& settings, CMessage& reason)> holds;
};

// What a check may need besides the text: the service's evaluator for rules (rules pass unchecked
// without one) and the controller whose plug-in folder holds the plug-ins (names pass unchecked without
// one).
struct CConfigCheckContext {
    CExpEval* evaluator = nullptr;
    CMasterController* controller = nullptr;
};

// The table of the settings whose text the service takes apart, with the reader of each. The key
// registry holds one (hlx::CConfigNames, with the keys of each layer registered by that layer), and the
// controller hands it out with the registry. The start reads these keys through the readers below, and a
// console's set_properties checks a value with the same reader before it stores anything, so that what
// one takes the other takes too. Keys not in the table are used as they stand.
class CConfigReaders {
public:
    using table_t = std::map<std::string, CConfigReader>;

    // Registering a key again replaces its reader.
    void add(const std::string& key, const CConfigReader& reader) { m_table[key] = reader; }
    void addRelation(const CConfigRelation& relation) { m_relations.push_back(relation); }

    const table_t& table() const { return m_table; }
    const std::vector<CConfigRelation>& relations() const { return m_relations; }
    // Null for a key that has no reader.
    const CConfigReader* find(const std::string& key) const;

    // Whether the service can use the text as the key's value; otherwise false with the reason. An empty
    // text (the default applies) and a key without a reader pass.
    bool check(const std::string& key, const std::string& text, const CConfigCheckContext& context,
               CMessage& reason) const;
    // The first relation among those of the keys given that the settings break: false with the given key
    // it names first and the reason.
    bool checkRelations(const CStringMap& settings, const std::function<bool(const std::string&)>& given,
                        std::string& key, CMessage& reason) const;
    // What the start warns of and goes on: a time that does not read (its default is taken), and a rule
    // that compiles but calls a function the evaluator does not have or is empty.
    std::vector<CMessage> startWarnings(const CStringMap& settings, CExpEval* evaluator) const;

    // The start's readers. A key that the table does not give the reader's kind throws.
    // The number, or the default for an empty text; a text that is no number within the key's bounds
    // throws "Cannot read the configuration key '%1'." with the reason.
    int64_t number(const std::string& key, const std::string& text, int64_t defaultValue) const;
    // Microseconds; the default for an empty text and for one that is no duration within the bounds.
    uint32_t duration(const std::string& key, const std::string& text, uint32_t defaultValue) const;
    // The mode; the default for an empty text and for one that is no mode.
    int32_t fileMode(const std::string& key, const std::string& text, int32_t defaultValue) const;
    // False when the text is no id; an id fits uid_t and gid_t, and is never (uid_t)-1, which means
    // "no change" to the system.
    bool accountId(const std::string& key, const std::string& text, int64_t& id) const;
    // The default for an empty text; true for a spelling of true, false for any other text.
    bool boolean(const std::string& key, const std::string& text, bool defaultValue) const;

    // The parsers behind them.
    static bool readFileMode(const std::string& text, int32_t& mode);
    static bool readAccountId(const std::string& text, int64_t& id);
    // Digits followed by "s", "ms", "us" or nothing (seconds), and at most 32 bits of microseconds.
    static bool readDuration(const std::string& text, uint32_t& microseconds);
    // The spellings of true and false that a boolean setting takes.
    static bool isBoolean(const std::string& text);
    static bool isTrue(const std::string& text);
    // A value in square brackets, the blanks that a line's value loses around it aside (CConfig::kBlanks).
    static bool isRule(const std::string& text);

    // The table of the controller's key registry; the framework's own keys where it has none.
    static const CConfigReaders& of(CMasterController& controller);

private:
    const CConfigReader& _reader(const std::string& key, CConfigReader::kind_t kind) const;

    table_t m_table;
    std::vector<CConfigRelation> m_relations;
};

} // namespace hlx
