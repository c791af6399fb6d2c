#pragma once

#include "prst_generic/CPrstAccessControl.h"
#include "prst_generic/CPrstRole.h"
#include "prst_generic/CPrstUserAccount.h"

#include <string>

class CPrstContext;

// A user access-control entry (hlx_user_access_control): a console user in a role, named by the
// role's domain id. Text form: key=value lines account (the user's name, the access id in a numeric
// session), mod_time, oid, role (the role's name, its domain id in a numeric session).
class CPrstUserAccessControl : public CPrstAccessControl<CPrstUserAccount, CPrstRole> {
public:
    using base_t = CPrstAccessControl<CPrstUserAccount, CPrstRole>;

    static std::string classNameConstant();
    static const std::string& tableName();

    CPrstUserAccessControl(CPrstContext* context, const CDomainID& domain, bool persistent);
    CPrstUserAccessControl(CPrstContext* context, const CPrstID& id, bool persistent);
    ~CPrstUserAccessControl() override;

    // "account" and "role" are required and name existing records; refused before anything changed.
    bool fromString(const std::string& text) override;
    std::string string() const override;

    CPrstUserAccessControl* newInstance(const CPrstID& id, bool persistent) override;
    CPrstUserAccessControl* newInstance(bool persistent) override;
};
