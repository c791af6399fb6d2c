#pragma once

#include "prst_generic/CPrstAccessControl.h"
#include "prst_generic/CPrstDeviceAccount.h"
#include "prst_generic/CPrstDomain.h"

#include <string>

class CPrstContext;

// A device access-control entry (hlx_access_control), the console's "access_control": a device
// account in a domain. Text form: key=value lines account (the account's name, its access id in a
// numeric session), domain (the domain's name, its id in a numeric session), mod_time, oid.
class CPrstDeviceAccessControl : public CPrstAccessControl<CPrstDeviceAccount, CPrstDomain> {
public:
    using base_t = CPrstAccessControl<CPrstDeviceAccount, CPrstDomain>;

    static std::string classNameConstant();
    static const std::string& tableName();

    CPrstDeviceAccessControl(CPrstContext* context, const CDomainID& domain, bool persistent);
    CPrstDeviceAccessControl(CPrstContext* context, const CPrstID& id, bool persistent);
    ~CPrstDeviceAccessControl() override;

    // "account" and "domain" are required and name existing records; refused before anything changed.
    bool fromString(const std::string& text) override;
    std::string string() const override;

    CPrstDeviceAccessControl* newInstance(const CPrstID& id, bool persistent) override;
    CPrstDeviceAccessControl* newInstance(bool persistent) override;
};
