#include "prst_generic/CPrstRole.h"

#include "prst_generic/CPrstGenericNames.h"

std::string CPrstRole::classNameConstant() {
    return ROLE_CLASS_NAME();
}

CPrstRole::CPrstRole(CPrstContext* context, bool persistent)
    : CPersistentSecuredObject(context, classNameConstant(), false, ROLES_TABLE_NAME(), ROLES_TABLE_NAME(),
                               persistent) {}

CPrstRole::CPrstRole(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPersistentSecuredObject(context, id, ROLES_TABLE_NAME(), persistent) {}

CPrstRole::CPrstRole(const CPrstRole& other) : CPersistentSecuredObject(other) {}

CPrstRole::~CPrstRole() = default;

CPrstRole::list_t* CPrstRole::_selectByDomainID(const CDomainID& domain, int32_t mode, int32_t count) {
    hlx::CStringMap arguments;
    arguments.set("OID", domain.id());
    return fastSelect("role.domain_id", arguments, 0, mode, count);
}
