#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What one select of a database proxy asks for besides its condition: the sort, the further tables
// that a traversing select joins, and the rows to fetch.
class CPrstSelectArgs {
public:
    // Every row, ascending by primary key, nothing joined.
    CPrstSelectArgs();
    explicit CPrstSelectArgs(const std::string& where);
    CPrstSelectArgs(const std::string& sortOrder, const std::string& sortColumn, const std::string& where);
    CPrstSelectArgs(const CPrstSelectArgs& other) = default;
    CPrstSelectArgs& operator=(const CPrstSelectArgs& other) = default;
    virtual ~CPrstSelectArgs();

    // Whether rows sorted with the order run ascending: the database contract's rule
    // (isAscendingSortOrder), which the back ends also follow.
    static bool isAscending(const std::string& sortOrder);
    bool isAscending() const { return isAscending(m_sortOrder); }

    // Empty: ascending.
    std::string& sortOrder() { return m_sortOrder; }
    const std::string& sortOrder() const { return m_sortOrder; }
    void setSortOrder(const std::string& order) { m_sortOrder = order; }

    // One or more columns joined by ","; empty: the primary key.
    std::string& sortColumn() { return m_sortColumn; }
    const std::string& sortColumn() const { return m_sortColumn; }
    void setSortColumn(const std::string& column) { m_sortColumn = column; }

    // The join text: the names of the further tables, joined by ",", that the proxy hands to the back
    // end as the traverse argument of traversing selects and counts. Never part of a condition.
    std::string& where() { return m_where; }
    const std::string& where() const { return m_where; }
    void setWhere(const std::string& where) { m_where = where; }

    // The row range, 1-based with the last row included; in force only when neither is negative.
    int32_t firstRow() const { return m_firstRow; }
    void setFirstRow(int32_t row) { m_firstRow = row; }
    int32_t lastRow() const { return m_lastRow; }
    void setLastRow(int32_t row) { m_lastRow = row; }
    void advanceFirstRow(int32_t n) { m_firstRow += n; }

    // The bytes of its texts.
    size_t textSize() const { return m_sortOrder.size() + m_sortColumn.size() + m_where.size(); }

private:
    std::string m_sortOrder;
    std::string m_sortColumn;
    std::string m_where;
    int32_t m_firstRow = -1;
    int32_t m_lastRow = -1;
};
