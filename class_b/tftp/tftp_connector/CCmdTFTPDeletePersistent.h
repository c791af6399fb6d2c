#pragma once

#include "rconsole_database/CCmdDeletePersistent.h"

// The delete command as the TFTP console's connector builds it, for the six record types.
template <class X, class Y>
class CCmdTFTPDeletePersistent : public CCmdDeletePersistent<X, Y> {
public:
    using typename CCmdDeletePersistent<X, Y>::result_t;

    CCmdTFTPDeletePersistent(CPrstContext* context, const CUserAccessToken& token, const std::string& typeName,
                             CPrstQueryTimeOut* timeOut, const hlx::CStringMap& args, result_t result)
        : CCmdDeletePersistent<X, Y>(context, token, typeName, timeOut, args, result) {}
    ~CCmdTFTPDeletePersistent() override = default;
};
