#pragma once

#include "oodb_persistence/CPrstUserBase.h"

#include <string>
#include <vector>

class CRecordColumns;

// The sort arguments of a console select. "sort_order" and "sort_property" are checked for every
// session, "sort_column" for sessions that are no administrator's; each refusal is "Cannot process
// query." raised at the location given, with the value as CQueryRefusal shows it.
class CConsoleSort {
public:
    // "sort_column": items [T.]name [ASC|DESC] separated by commas, with blanks around the words, the
    // names columns of the table in any letter case. Printed again as T.NAME [ASC|DESC] joined by ",";
    // blanks only give the empty text. Else "Unsupported 'sort_column' value '%1'.".
    static std::string sortColumn(const std::string& text, const CRecordColumns& columns, const char* location);
    // "sort_order": empty, "asc" or "desc" in any letter case, given back in lower case, since a key-range
    // pager walks upwards for "asc" only. Else "Unsupported 'sort_order' value '%1'.".
    static std::string sortOrder(const std::string& text, const char* location);

    // Each name of the "sort_property" list, as sortColumns cuts it, must be a column of the table, in
    // any letter case, or a name that the class maps to a column of its own ("groups" of domains):
    // else "Unknown sort property '%1' for records of type %2.", %2 the console object name. The
    // finder gives the prototype of the record type's class (prototype()), which must exist.
    template <class Finder>
    static void checkSortProperties(const Finder& finder, const std::string& properties, const CRecordColumns& columns,
                                    const char* location) {
        for (const std::string& name : _properties(properties))
            _checkSortProperty(*finder.prototype(), name, columns, location);
    }

    // The sort column text of a "sort_property" list: the fields cut at ",", each the column that the
    // prototype gives for it (columnRef: "T." and the name unless the class maps it), joined by ",".
    // An empty list gives the empty text, a trailing comma ends the list, blanks stay in the names.
    // The prototype is asked anew for every field. Checks no name: see checkSortProperties.
    template <class Finder>
    static std::string sortColumns(const Finder& finder, const std::string& properties) {
        std::string result;
        bool first = true;
        for (const std::string& field : _properties(properties)) {
            if (!first)
                result += ",";
            first = false;
            result += finder.prototype()->columnRef(field);
        }
        return result;
    }

private:
    // The fields of the list cut at "," (hlx::next_token).
    static std::vector<std::string> _properties(const std::string& properties);
    static void _checkSortProperty(const CPrstUserBase& prototype, const std::string& name,
                                   const CRecordColumns& columns, const char* location);
};
