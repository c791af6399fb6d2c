#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

class CPrstSelectArgs;

// Where a console listing stands: the window of rows that the next select reads, and how the window
// moves as pages arrive. The paged select of CIPersistentObject drives it in a fixed order:
// buildWindow, the select with whereText and selectArgs, then advance with what came back (or
// growStep and skipWindow after an empty window), and nextWindow once the window's rows are read.
class CIQuery {
public:
    enum type_t : int32_t { ROW_PAGER = 0, KEY_PAGER = 1 };

    // What a page moves of a listing, so that a page that fails can put it back.
    struct CPlace {
        // The key pager's next key and window start; the row pager's first and last row.
        int64_t position = 0;
        int64_t window = 0;
        // The key pager's steps.
        int32_t step = 0;
        int32_t nextStep = 0;
        uint64_t total = 0;
    };

    CIQuery(int32_t type, const std::string& name) : m_type(type), m_name(name) {}
    CIQuery(const CIQuery&) = delete;
    CIQuery& operator=(const CIQuery&) = delete;
    virtual ~CIQuery() = default;

    // The window bounds are the first and the end row (row pager) or the lowest and the highest key
    // (key pager). The started flag is cleared. True when the sort ascends.
    virtual bool prepare(const std::string& where, const CPrstSelectArgs& args, int32_t low, int32_t high,
                         int32_t mode, int32_t depth, int32_t pageSize) = 0;
    // Moves to the window after the current one; false when the listing is at its end.
    virtual bool nextWindow() = 0;
    virtual const std::string& whereText() const = 0;
    virtual const CPrstSelectArgs& selectArgs() const = 0;
    virtual int32_t step() const = 0;
    // count objects came back, the last with the key lastPK.
    virtual void advance(int32_t count, int32_t lastPK) = 0;
    virtual void growStep() = 0;
    virtual void skipWindow() = 0;
    // Whether a page of count objects, where wanted were asked for, is topped up from what follows.
    virtual bool needMore(int32_t count, int32_t wanted) const = 0;
    virtual void buildWindow() = 0;
    // The bytes of the texts the query keeps (where texts, sort and join), which a console session
    // bounds over all its queries.
    virtual size_t textSize() const = 0;

    CPlace place() const {
        CPlace kept = _place();
        kept.total = m_total;
        return kept;
    }
    void setPlace(const CPlace& place) {
        _setPlace(place);
        m_total = place.total;
    }

    int32_t type() const { return m_type; }
    const std::string& name() const { return m_name; }
    int32_t mode() const { return m_mode; }
    void setMode(int32_t mode) { m_mode = mode; }
    int32_t depth() const { return m_depth; }
    void setDepth(int32_t depth) { m_depth = depth; }
    int32_t pageSize() const { return m_pageSize; }
    void setPageSize(int32_t pageSize) { m_pageSize = pageSize; }
    bool isStarted() const { return m_started; }
    void setStarted() { m_started = true; }
    void clearStarted() { m_started = false; }
    // Whether a select has set the query up for a listing; a new query has nothing to list yet, and
    // a select that is refused before it prepares the query leaves it so.
    bool isPrepared() const { return m_prepared; }
    void clearPrepared() {
        m_prepared = false;
        m_started = false;
    }
    uint64_t total() const { return m_total; }

protected:
    // What prepare stores of every query.
    void _prepared(int32_t mode, int32_t depth, int32_t pageSize) {
        m_mode = mode;
        m_depth = depth;
        m_pageSize = pageSize;
        m_started = false;
        m_prepared = true;
    }
    virtual CPlace _place() const = 0;
    virtual void _setPlace(const CPlace& place) = 0;
    void _addTotal(int32_t count) { m_total += static_cast<uint64_t>(count); }
    void _clearTotal() { m_total = 0; }

private:
    int32_t m_type;
    std::string m_name;
    int32_t m_mode = 6;
    int32_t m_depth = 0;
    int32_t m_pageSize = 0;
    bool m_started = false;
    bool m_prepared = false;
    uint64_t m_total = 0;
};

// Keeps a query's place while a page is read: when the page ends by an exception, the place is put
// back and the started flag cleared, so that the next page selects its window again from there. The
// back end drops the rows of a select that failed, and the objects the page gathered go with the
// failure.
class CQueryPageGuard {
public:
    explicit CQueryPageGuard(CIQuery& query)
        : m_query(query), m_place(query.place()), m_exceptions(std::uncaught_exceptions()) {}
    CQueryPageGuard(const CQueryPageGuard&) = delete;
    CQueryPageGuard& operator=(const CQueryPageGuard&) = delete;
    ~CQueryPageGuard() {
        if (std::uncaught_exceptions() > m_exceptions) {
            m_query.setPlace(m_place);
            m_query.clearStarted();
        }
    }

private:
    CIQuery& m_query;
    const CIQuery::CPlace m_place;
    const int m_exceptions;
};
