#pragma once

#include <cstdint>
#include <string>

namespace hlx {
class CStringMap;
}
class CIQuery;

// Chooses the pager of a console listing from the request's arguments: "pager_type" "db" pages by
// row, "pk" by key, anything else is no pager; a listing sorted by anything but the primary key
// always pages by row.
class CQueryFactory {
public:
    enum pager_t : int32_t { ROW_PAGER = 0, KEY_PAGER = 1, UNKNOWN_PAGER = 2 };

    // defaultPager stands for a missing "pager_type" (the connector passes "pk").
    CQueryFactory(const hlx::CStringMap& arguments, const std::string& defaultPager);
    virtual ~CQueryFactory();

    int32_t pagerType() const { return m_pagerType; }
    bool isType(int32_t type) const { return m_pagerType == type; }
    // A new query of the pager type under the name, the caller's; throws for no pager.
    CIQuery* create(const std::string& name) const;

private:
    int32_t m_pagerType;
};
