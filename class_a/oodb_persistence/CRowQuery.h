#pragma once

#include "oodb_persistence/CIQuery.h"
#include "oodb_persistence/CPrstSelectArgs.h"

#include <cstdint>
#include <string>

// The row pager: pages by row number through windows of at least MIN_ROW_STEP() rows, which the
// select arguments carry as their first and last row, up to the row limit.
class CRowQuery : public CIQuery {
public:
    explicit CRowQuery(const std::string& name);
    ~CRowQuery() override;

    // low is the first row, high the row limit (the connector's end: the row count plus 1).
    bool prepare(const std::string& where, const CPrstSelectArgs& args, int32_t low, int32_t high, int32_t mode,
                 int32_t depth, int32_t pageSize) override;
    bool nextWindow() override;
    const std::string& whereText() const override { return m_whereText; }
    const CPrstSelectArgs& selectArgs() const override { return m_args; }
    int32_t step() const override { return m_rowStep; }
    void advance(int32_t count, int32_t lastPK) override;
    void growStep() override {}
    void skipWindow() override {}
    bool needMore(int32_t, int32_t) const override { return false; }
    void buildWindow() override;
    size_t textSize() const override { return m_whereText.size() + m_args.textSize(); }

    int32_t rowLimit() const { return m_rowLimit; }

private:
    CPlace _place() const override { return {m_args.firstRow(), m_args.lastRow(), 0, 0, 0}; }
    void _setPlace(const CPlace& place) override;

    std::string m_whereText;
    CPrstSelectArgs m_args;
    int32_t m_rowLimit;
    int32_t m_rowStep = 0;
};
