#pragma once

#include "prst_generic/CPersistentSecuredObject.h"
#include "security/CDomainID.h"

#include <cstdint>
#include <string>

class CPrstContext;

// A user role (hlx_roles), which owns a domain of type user_role. This is the lookup through which
// secured records tell role domains from device domains; the record itself, its text form and its
// registration come with the roles.
class CPrstRole : public CPersistentSecuredObject<CPrstRole> {
public:
    static std::string classNameConstant();

    CPrstRole(CPrstContext* context, bool persistent);
    CPrstRole(CPrstContext* context, const CPrstID& id, bool persistent);
    CPrstRole(const CPrstRole& other);
    ~CPrstRole() override;

    // The roles of the domain ("role.domain_id"), at most count; the caller owns the list.
    list_t* _selectByDomainID(const CDomainID& domain, int32_t mode, int32_t count);
};
