#pragma once

#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/CPrstUserClassPtr.h"
#include "prst_generic/CPrstSQLQuery.h"
#include "security/CUserAccessToken.h"
#include "standard/CGeneralPtr.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <string>

class CPrstContext;

// Finds one stored query by name or by unique id and turns it into the where text of a select of a
// target class. Made with a token it looks only within the token's domains, and a query outside them
// is reported as missing; made without one it sees every stored query. Short-lived: one persistence
// context, one where text.
class CPrstExecuteQuery {
public:
    using query_ptr_t = CPrstObjectPtr<CPrstSQLQuery>;
    using token_ptr_t = hlx::CGeneralPtr<CUserAccessToken, hlx::CSTOwnerPolicy, hlx::CNoMethodLockPolicy>;

    // Looks within the domains of a copy of the token.
    CPrstExecuteQuery(CPrstContext* context, const CUserAccessToken& token);
    // Looks at every stored query.
    explicit CPrstExecuteQuery(CPrstContext* context);
    CPrstExecuteQuery(const CPrstExecuteQuery&) = delete;
    CPrstExecuteQuery& operator=(const CPrstExecuteQuery&) = delete;
    virtual ~CPrstExecuteQuery();

    // The where text of the query of the name, or of the unique id, for the target class, with the
    // argument values filled in. Fails when no query (or more than one of the name) is found, or
    // when the query does not accept the class.
    std::string execute(const std::string& name, const hlx::CStringMap& arguments, const std::string& targetClass);
    std::string execute(int32_t oid, const hlx::CStringMap& arguments, const std::string& targetClass);

    query_ptr_t _findObjByName(const std::string& name);
    query_ptr_t _findObjByID(int32_t oid);

private:
    static std::string _whereClause(query_ptr_t& query, const hlx::CStringMap& arguments,
                                    const std::string& targetClass);
    CPrstSQLQuery& _sample() const;

    CPrstContext* m_context;
    token_ptr_t m_token;
    CPrstPrototypeFinder<CPrstSQLQuery> m_finder;
};
