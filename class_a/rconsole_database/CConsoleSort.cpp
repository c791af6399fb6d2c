/*
 * Checks sort texts against a record type's columns and returns them rebuilt, or raises a refusal
 * through CQueryRefusal. sortColumn takes a comma-separated list whose items may each carry a
 * direction, while sortOrder takes a single direction. _properties and _checkSortProperty deal
 * with names given as properties, which a prototype may map to something other than a plain
 * column.
 */
#include "rconsole_database/CConsoleSort.h"

#include "oodb/CDBCaseConverter.h"
#include "rconsole_database/CQueryRefusal.h"
#include "rconsole_database/CRecordColumns.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <cctype>

namespace {

// The words of a sort item between its blanks.
std::vector<std::string> sortWords(const std::string& item) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < item.size()) {
        // The cast matters: isspace is undefined for the negative values that a plain char can
        // have.
        if (std::isspace(static_cast<unsigned char>(item[at]))) {
            ++at;
            continue;
        }
        const size_t start = at;
        while (at < item.size() && !std::isspace(static_cast<unsigned char>(item[at])))
            ++at;
        words.push_back(item.substr(start, at - start));
    }
    return words;
}

} // namespace

std::string CConsoleSort::sortColumn(const std::string& text, const CRecordColumns& columns, const char* location) {
    auto refuse = [&] {
        CQueryRefusal::raise(location,
                             HLX_MSG("Unsupported 'sort_column' value '%1'.").push(CQueryRefusal::shown(text)));
    };
    // Blanks only mean no sorting. This has to come before the loop, which refuses an empty field.
    if (sortWords(text).empty())
        return std::string();
    const CDBCaseConverter upper;
    std::string result;
    // Every field counts, the empty ones and a last one after a trailing comma included.
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::vector<std::string> words =
            sortWords(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // An item is a column and at most one direction, so "NAME DESC X" is refused. For "NAME,"
        // the second field starts at the end of the text, where substr gives an empty string, and
        // is refused as well.
        if (words.empty() || words.size() > 2)
            refuse();
        std::string name = words[0];
        const size_t dot = name.find('.');
        // Only the first dot splits the name, and T is the sole qualifier accepted.
        if (dot != std::string::npos) {
            if (upper.toUpper(name.substr(0, dot)) != "T")
                refuse();
            name.erase(0, dot + 1);
        }
        const std::string column = columns.column(name);
        if (column.empty())
            refuse();
        if (!result.empty())
            result += ",";
        result += "T." + column;
        if (words.size() == 2) {
            const std::string direction = upper.toUpper(words[1]);
            if (direction != "ASC" && direction != "DESC")
                refuse();
            result += " " + direction;
        }
        if (comma == std::string::npos)
            return result;
        start = comma + 1;
    }
}

// Returns the direction in lower case, so "DESC" gives "desc"; an empty text stays empty. Blanks
// are not trimmed, so " asc" is refused.
std::string CConsoleSort::sortOrder(const std::string& text, const char* location) {
    const std::string lower = CDBCaseConverter().toLower(text);
    if (text.find('\0') == std::string::npos && (lower.empty() || lower == "asc" || lower == "desc"))
        return lower;
    CQueryRefusal::raise(location, HLX_MSG("Unsupported 'sort_order' value '%1'.").push(CQueryRefusal::shown(text)));
}

std::vector<std::string> CConsoleSort::_properties(const std::string& properties) {
    std::vector<std::string> names;
    std::string rest(properties);
    std::string field;
    while (hlx::next_token(rest, ',', field))
        names.push_back(field);
    return names;
}

void CConsoleSort::_checkSortProperty(const CPrstUserBase& prototype, const std::string& name,
                                      const CRecordColumns& columns, const char* location) {
    // Refuses only when the table lacks the column and the prototype merely puts "T." before the
    // name. A property that the prototype maps to any other text passes.
    if (!columns.column(name).empty() || prototype.columnRef(name) != "T." + name)
        return;
    CQueryRefusal::raise(location, HLX_MSG("Unknown sort property '%1' for records of type %2.")
                                       .push(CQueryRefusal::shown(name))
                                       .push(columns.objectName()));
}
