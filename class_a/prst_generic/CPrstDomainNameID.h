#pragma once

#include "oodb_persistence/CIPersistentObject.h"
#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstDefaultConstruction.h"
#include "security/CDomainID.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <string>

class CPrstController;

// The name row of a domain in hlx_domain_name_id: the domain's number and its name, so that code
// holding a domain id finds the name with one lookup. The domains keep one row each; this class does
// not enforce it. Text form "name:id" ("Observers:1").
class CPrstDomainNameID : public CIPersistentObject<CPrstDomainNameID> {
public:
    static std::string classNameConstant();

    // An existing row, filled when its record is loaded: 0 and "no name" until then.
    CPrstDomainNameID(CPrstController* controller, const CPrstID& id, bool persistent);
    // A new row.
    CPrstDomainNameID(CPrstController* controller, int32_t domain, const std::string& name, bool persistent);
    CPrstDomainNameID(const CPrstDomainNameID& other);
    CPrstDomainNameID& operator=(const CPrstDomainNameID& other);
    ~CPrstDomainNameID() override;

    // The name, ":" and a signed decimal 32-bit id; the name may be empty, the id not. A text that
    // does not read leaves the row unchanged.
    bool fromString(const std::string& text) override;
    std::string string() const override;

    const std::string& name() const { return m_name.value(); }
    void setName(const std::string& name) { m_name = name; }
    // The type is not stored: always a device domain.
    CDomainID domainID() const { return CDomainID(m_domain.value(), CDomainID::device); }
    void setDomainID(const CDomainID& domain) { m_domain = domain.id(); }

    // The rows of the domain's number ("domainnameid.id") or of the name ("domainnameid.name"); the
    // caller owns the list and its rows.
    list_t* selectByDomainID(const CDomainID& domain, int32_t mode, int32_t count);
    // The statement and the arguments of that select by a domain's number.
    static const std::string& byDomainIDStatement();
    static hlx::CStringMap byDomainIDArguments(int32_t domainID);
    // The one argument of those arguments, "DOMAIN_ID".
    static const std::string& byDomainIDArgument();
    list_t* selectByName(const std::string& name, int32_t mode, int32_t count);

    CPrstDomainNameID* newInstance(const CPrstID& id, bool persistent) override;
    CPrstDomainNameID* newInstance(bool persistent) override;
    std::string metaClassName() const override { return classNameConstant(); }

private:
    CPrstAttr<int32_t> m_domain;
    CPrstAttr<std::string> m_name;
};

template <>
struct CPrstDefaultConstruction<CPrstDomainNameID> {
    static constexpr bool exists = true;
    static CPrstDomainNameID* create(CPrstController* controller, const CPrstID& id) {
        return new CPrstDomainNameID(controller, id, false);
    }
};
