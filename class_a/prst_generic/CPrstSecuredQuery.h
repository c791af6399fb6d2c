#pragma once

#include "prst_generic/CPersistentSecuredObject.h"
#include "prst_generic/CPrstSecuredObjectImpl.h"
#include "security/CDomainMemberships.h"
#include "security/CUserAccessToken.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <string>

// The base of the stored-query classes (queries and their groups): a secured first-class object with
// ids of a range of its own, 625 keys above the base rule's, and the lookups of the console's query
// execution by name, and within a user's domains by name or id.
template <class X>
class CPrstSecuredQuery : public CPersistentSecuredObject<X> {
public:
    using base_t = CPersistentSecuredObject<X>;
    using list_t = typename base_t::list_t;

    static const std::string& QUERY_NAME() {
        static const std::string name("query.name");
        return name;
    }
    static const std::string& QUERY_DOM_NAME() {
        static const std::string name("query.dom_name");
        return name;
    }
    static const std::string& QUERY_DOM_IDENTITY() {
        static const std::string name("query.dom_identity");
        return name;
    }
    static const std::string& QUERY_NAME_OID() {
        static const std::string name("query.name_oid");
        return name;
    }

    using base_t::base_t;
    CPrstSecuredQuery(const CPrstSecuredQuery& other) : base_t(other) {}
    CPrstSecuredQuery& operator=(const CPrstSecuredQuery&) = delete;
    ~CPrstSecuredQuery() override = default;

    int32_t _makeUniqueID(int32_t n) override { return base_t::_makeUniqueID(n + kKeyOffset); }
    int32_t _keyOfID(int32_t oid) const override { return base_t::_keyOfID(oid) - kKeyOffset; }

    // Every object of the name ("query.name"); the caller owns the list and its objects.
    list_t* selectByName(const std::string& name, int32_t mode, int32_t count) {
        hlx::CStringMap arguments;
        arguments.set("NAME", name);
        return this->fastSelect(QUERY_NAME(), arguments, 0, mode, count);
    }
    // The same within the token's domains ("query.dom_name"): a token without domains selects nothing.
    list_t* selectByDomainName(const std::string& name, const CUserAccessToken& token, int32_t mode, int32_t count) {
        hlx::CStringMap arguments;
        arguments.set("NAME", name);
        _addTokenDomains(token, arguments);
        return this->fastSelect(QUERY_DOM_NAME(), arguments, 0, mode, count);
    }
    // The object of the unique id within the token's domains ("query.dom_identity").
    list_t* selectByDomainIdentity(int32_t oid, const CUserAccessToken& token, int32_t mode, int32_t count) {
        hlx::CStringMap arguments;
        arguments.set("OID", oid);
        _addTokenDomains(token, arguments);
        return this->fastSelect(QUERY_DOM_IDENTITY(), arguments, 0, mode, count);
    }

private:
    static constexpr int32_t kKeyOffset = 625;

    // DOMAIN_ID_n and SRC_TABLE_n per domain of the token, then DOM_ID_COUNT, on the object's table.
    void _addTokenDomains(const CUserAccessToken& token, hlx::CStringMap& arguments) const {
        CDomainMemberships domains;
        // Only the token's: a new set starts with the Administrators domain.
        domains.clear(true);
        for (const CDomainID& domain : token.domains())
            domains.add(domain.id(), domain.type());
        CPrstSecuredObjectImpl::addDomainArgs(domains, this->id().topLevel().prototypeName(), arguments);
    }
};
