#pragma once

#include "standard/CStringMap.h"

#include <cstdint>
#include <string>

// One select as the persistence proxy hands it to the database plug-in, and keeps it to repeat
// it for the next page.
class CDBQuerySpec {
public:
    // Result kinds: rows, or one value (counts, a derived column).
    enum result_t : int32_t { RESULT_ROWS = 1, RESULT_VALUE = 2 };

    CDBQuerySpec();
    CDBQuerySpec(const CDBQuerySpec& other) = default;
    // A failed copy leaves this spec as it was.
    CDBQuerySpec& operator=(const CDBQuerySpec& other);
    ~CDBQuerySpec();

    void swap(CDBQuerySpec& other) noexcept;

    const std::string& target() const { return m_target; }
    const std::string& condition() const { return m_condition; }
    const std::string& columns() const { return m_columns; }
    const hlx::CStringMap& arguments() const { return m_arguments; }
    int32_t resultKind() const { return m_resultKind; }
    const std::string& traverseSource() const { return m_traverseSource; }
    const std::string& traverseArgument() const { return m_traverseArgument; }

    void setTarget(const std::string& target) { m_target = target; }
    void setCondition(const std::string& condition) { m_condition = condition; }
    void setColumns(const std::string& columns) { m_columns = columns; }
    void setResultKind(int32_t kind) { m_resultKind = kind; }
    void setTraverseSource(const std::string& source) { m_traverseSource = source; }
    void setTraverseArgument(const std::string& argument) { m_traverseArgument = argument; }

    // Argument names compare without regard to case, whatever map they came from.
    void setArguments(const hlx::CStringMap& arguments);
    void setArgument(const std::string& key, const std::string& value);
    // "NO_VALUE_FOUND" when the key is absent.
    std::string argument(const std::string& key) const;

private:
    std::string m_target;
    std::string m_condition;
    std::string m_columns;
    hlx::CStringMap m_arguments;
    int32_t m_resultKind = RESULT_ROWS;
    std::string m_traverseSource;
    std::string m_traverseArgument;
};
