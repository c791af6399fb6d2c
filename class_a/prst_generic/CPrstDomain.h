#pragma once

#include "prst_generic/CPersistentSecuredObject.h"
#include "security/CDomainID.h"

#include <cstdint>
#include <string>

class CPrstContext;

// A domain (hlx_domains): a named scope of rights. Its domain id is its unique object id. These are
// the lookups through which secured records resolve domains given as text; the record itself, its
// text form and its registration come with the domain model.
class CPrstDomain : public CPersistentSecuredObject<CPrstDomain> {
public:
    static std::string classNameConstant();

    CPrstDomain(CPrstContext* context, bool persistent);
    CPrstDomain(CPrstContext* context, const CPrstID& id, bool persistent);
    CPrstDomain(const CPrstDomain& other);
    ~CPrstDomain() override;

    // The domain of the object id.
    CDomainID domainID() const { return CDomainID(uniqueID()); }

    // The domains of the name ("domain.name"), at most count; the caller owns the list.
    list_t* _selectByName(const std::string& name, int32_t mode, int32_t count);
    // The domain of the id, by its object id.
    list_t* _selectByDomainID(int32_t id, int32_t mode) { return selectByOID(id, mode); }
};
