#pragma once

// An adapter's parts as plain values, for comparing adapters in the tests.

#include "prst_generic/CPrecmplStmntAdapter.h"

#include <array>
#include <string>
#include <vector>

namespace prst_test {

using partValues_t = std::vector<std::array<std::string, 4>>;

// Alias, column, name template and type template of each part, in order.
inline partValues_t partsOf(const CPrecmplStmntAdapter& adapter) {
    partValues_t parts;
    for (const CPrecmplStmntAdapterPart& part : adapter)
        parts.push_back({part.tableAlias(), part.columnName(), part.nameTempl(), part.typeTempl()});
    return parts;
}

} // namespace prst_test
