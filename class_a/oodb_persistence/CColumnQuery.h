#pragma once

#include "oodb_persistence/CIQuery.h"
#include "oodb_persistence/CPrstSelectArgs.h"

#include <cstdint>
#include <string>

// The key pager: pages through windows of primary keys, [position, position + step) ascending or
// (position - step, position] descending, added to the base condition. A window that comes back
// empty doubles the next step, up to MAX_KEY_STEP(). The listing runs from the lowest to the highest
// key given to prepare, both included, in the direction of the sort. A query that was never prepared
// has no step and lists nothing.
class CColumnQuery : public CIQuery {
public:
    explicit CColumnQuery(const std::string& name);
    ~CColumnQuery() override;

    // low and high are the lowest and the highest key of the table.
    bool prepare(const std::string& where, const CPrstSelectArgs& args, int32_t low, int32_t high, int32_t mode,
                 int32_t depth, int32_t pageSize) override;
    bool nextWindow() override;
    const std::string& whereText() const override { return m_whereText; }
    const CPrstSelectArgs& selectArgs() const override { return m_args; }
    int32_t step() const override { return m_nextKeyStep; }
    void advance(int32_t count, int32_t lastPK) override;
    void growStep() override;
    void skipWindow() override { nextWindow(); }
    bool needMore(int32_t count, int32_t wanted) const override { return count < wanted; }
    void buildWindow() override;
    size_t textSize() const override { return m_baseWhere.size() + m_whereText.size() + m_args.textSize(); }

    bool isAscending() const { return m_args.isAscending(); }
    // Wide, since a window may reach past either end of the 32-bit keys.
    int64_t position() const { return m_position; }
    int64_t windowStart() const { return m_windowStart; }
    int32_t keyStep() const { return m_keyStep; }
    int32_t lowPK() const { return m_lowPK; }
    int32_t highPK() const { return m_highPK; }

private:
    CPlace _place() const override { return {m_position, m_windowStart, m_keyStep, m_nextKeyStep, 0}; }
    void _setPlace(const CPlace& place) override;

    std::string m_baseWhere;
    std::string m_whereText;
    CPrstSelectArgs m_args;
    int32_t m_lowPK = 0;
    int32_t m_highPK;
    int32_t m_keyStep = 0;
    int32_t m_nextKeyStep = 0;
    int64_t m_windowStart = 0;
    int64_t m_position = 0;
};
