#pragma once

#include "security/CDomainID.h"

#include <string>

class CPrstContext;
class CPrstDBSession;

// Turns the names that a console user gives for a stored query's argument into what the database
// stores: domain names into domain ids, domain-group names into group ids, account names into access
// ids, rights words into the rights mask. A name that finds nothing stays as it was; the caller's type check then judges it.
class CPrstResourceTranslator {
public:
    explicit CPrstResourceTranslator(CPrstContext* context);
    CPrstResourceTranslator(const CPrstResourceTranslator&) = delete;
    CPrstResourceTranslator& operator=(const CPrstResourceTranslator&) = delete;
    virtual ~CPrstResourceTranslator();

    // The mask of the rights words in decimal ("read,write" gives 3, "" 0).
    static std::string translateRights(std::string rights);
    // Each comma-separated name replaced by the id of the first domain (or group) of that name.
    std::string translateDomains(const std::string& names) const;
    std::string translateDomainGroups(const std::string& names) const;
    // Each name replaced by the access id of the device account of that name (of the class "device"),
    // else of the user account of that name.
    std::string translateAccounts(const std::string& names) const;
    // The name of the first domain of the id, else the id in decimal.
    std::string domainName(const CDomainID& domain) const;

    // "domain_group.id" and "sql_query_group.name".
    static const std::string& DOMAIN_GROUP_ID_NAME();
    static const std::string& SQL_QUERY_GROUP_NAME();

private:
    // The pieces of the list, each given to translate, joined by ",".
    template <class TRANSLATE>
    static std::string _eachName(const std::string& names, TRANSLATE translate);

    CPrstContext* m_context;
    CPrstDBSession* m_session;
};
