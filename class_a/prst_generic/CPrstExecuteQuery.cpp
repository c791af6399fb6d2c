#include "prst_generic/CPrstExecuteQuery.h"

#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "standard/CException.h"

namespace {

using query_list_t = CPrstUserClassPtrList<CPrstSQLQuery, CPrstSQLQuery>;

// The lookups take up to this many rows; two of them already decide.
const int32_t kLookupRows = 50;
const int32_t kQueryMode = 6;

const char* const kNoRight = "You have no right to access the object or it doesn't exist.";

CIPrstAbstractFactory* abstractFactoryOf(CPrstContext* context) {
    CPrstDBSession* session = context != nullptr ? context->session() : nullptr;
    CIPrstAbstractFactory* factory = session != nullptr ? session->abstractFactory() : nullptr;
    if (factory == nullptr)
        hlx::raise<CPrstException<15>>(HLX_STATIC_SITE("CPrstExecuteQuery::CPrstExecuteQuery"),
                                       HLX_MSG("Cannot look up stored queries without a persistence session."),
                                       HLX_MSG("Invalid value."));
    return factory;
}

} // namespace

CPrstExecuteQuery::CPrstExecuteQuery(CPrstContext* context, const CUserAccessToken& token)
    : m_context(context), m_token(new CUserAccessToken(token)), m_finder(abstractFactoryOf(context)) {}

CPrstExecuteQuery::CPrstExecuteQuery(CPrstContext* context)
    : m_context(context), m_finder(abstractFactoryOf(context)) {}

CPrstExecuteQuery::~CPrstExecuteQuery() = default;

std::string CPrstExecuteQuery::execute(const std::string& name, const hlx::CStringMap& arguments,
                                       const std::string& targetClass) {
    query_ptr_t query = _findObjByName(name);
    return _whereClause(query, arguments, targetClass);
}

std::string CPrstExecuteQuery::execute(int32_t oid, const hlx::CStringMap& arguments, const std::string& targetClass) {
    query_ptr_t query = _findObjByID(oid);
    return _whereClause(query, arguments, targetClass);
}

std::string CPrstExecuteQuery::_whereClause(query_ptr_t& query, const hlx::CStringMap& arguments,
                                            const std::string& targetClass) {
    query->validateTarget(targetClass);
    return query->whereClause(arguments, targetClass);
}

CPrstExecuteQuery::query_ptr_t CPrstExecuteQuery::_findObjByName(const std::string& name) {
    CPrstSQLQuery& sample = _sample();
    const bool secured = m_token.valid();
    // A query outside the token's domains is not told apart from a missing one.
    const hlx::CMessage reason = secured ? HLX_MSG(kNoRight) : HLX_MSG("Object doesn't exist");
    const query_list_t found(m_context->session(),
                             secured ? sample.selectByDomainName(name, *m_token.get(), kQueryMode, kLookupRows)
                                     : sample.selectByName(name, kQueryMode, kLookupRows));
    if (found.size() == 1)
        return found.front();
    if (found.empty())
        hlx::raise<CPrstException<14>>(HLX_SITE("CPrstExecuteQuery::_findObjByName"),
                                       HLX_MSG("Unable to find query object %1.").push(name), reason);
    hlx::raise<CPrstException<14>>(
        HLX_SITE("CPrstExecuteQuery::_findObjByName"), HLX_MSG("Ambigous query object name %1.").push(name),
        HLX_MSG("Found %2 objects with this name.").push(name).push(static_cast<int32_t>(found.size())));
}

CPrstExecuteQuery::query_ptr_t CPrstExecuteQuery::_findObjByID(int32_t oid) {
    CPrstSQLQuery& sample = _sample();
    const bool secured = m_token.valid();
    const hlx::CMessage reason = secured ? HLX_MSG(kNoRight) : HLX_MSG("Object doesn't exist.");
    const query_list_t found(m_context->session(),
                             secured ? sample.selectByDomainIdentity(oid, *m_token.get(), kQueryMode, kLookupRows)
                                     : sample.selectByOID(oid, kQueryMode));
    if (found.size() == 1)
        return found.front();
    hlx::raise<CPrstException<14>>(HLX_SITE("CPrstExecuteQuery::_findObjByID"),
                                   HLX_MSG("Unable to find query object with oid = %1.").push(oid), reason);
}

CPrstSQLQuery& CPrstExecuteQuery::_sample() const {
    CPrstSQLQuery* sample = m_finder.prototype();
    if (sample == nullptr)
        hlx::raise<CPrstException<18>>(
            HLX_SITE("CPrstExecuteQuery::_sample"),
            HLX_MSG("The sample of class '%1' is no stored query.").push(CPrstSQLQuery::classNameConstant()),
            HLX_MSG("Invalid value."));
    return *sample;
}
