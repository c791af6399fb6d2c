#include "prst_generic/CPrstDomain.h"

#include "prst_generic/CPrstGenericNames.h"

std::string CPrstDomain::classNameConstant() {
    return DOMAIN_CLASS_NAME();
}

CPrstDomain::CPrstDomain(CPrstContext* context, bool persistent)
    : CPersistentSecuredObject(context, classNameConstant(), false, DOMAINS_TABLE_NAME(), DOMAINS_TABLE_NAME(),
                               persistent) {}

CPrstDomain::CPrstDomain(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPersistentSecuredObject(context, id, DOMAINS_TABLE_NAME(), persistent) {}

CPrstDomain::CPrstDomain(const CPrstDomain& other) : CPersistentSecuredObject(other) {}

CPrstDomain::~CPrstDomain() = default;

CPrstDomain::list_t* CPrstDomain::_selectByName(const std::string& name, int32_t mode, int32_t count) {
    hlx::CStringMap arguments;
    arguments.set("NAME", name);
    return fastSelect("domain.name", arguments, 0, mode, count);
}
