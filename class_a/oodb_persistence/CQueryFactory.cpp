#include "oodb_persistence/CQueryFactory.h"

#include "oodb_persistence/CColumnQuery.h"
#include "oodb_persistence/CRowQuery.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"

CQueryFactory::CQueryFactory(const hlx::CStringMap& arguments, const std::string& defaultPager) {
    const std::string& pager = arguments.exists("pager_type") ? arguments.get("pager_type") : defaultPager;
    m_pagerType = pager == "db" ? ROW_PAGER : pager == "pk" ? KEY_PAGER : UNKNOWN_PAGER;
    // Key windows only page a listing sorted by the primary key.
    if (arguments.exists("sort_property") && arguments.get("sort_property") != "T.pk")
        m_pagerType = ROW_PAGER;
    else if (arguments.exists("sort_column") && arguments.get("sort_column") != "pk")
        m_pagerType = ROW_PAGER;
}

CQueryFactory::~CQueryFactory() = default;

CIQuery* CQueryFactory::create(const std::string& name) const {
    if (m_pagerType == KEY_PAGER)
        return new CColumnQuery(name);
    if (m_pagerType == ROW_PAGER)
        return new CRowQuery(name);
    hlx::raise(HLX_SITE("CQueryFactory::create"), HLX_MSG("Unable to create a pager query object."),
               HLX_MSG("Wrong pager type."));
}
