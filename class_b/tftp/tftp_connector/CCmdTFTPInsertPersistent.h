#pragma once

#include "rconsole_database/CCmdInsertPersistent.h"

// The insert command as the TFTP console's connector builds it, for the six record types.
template <class X, class Y>
class CCmdTFTPInsertPersistent : public CCmdInsertPersistent<X, Y> {
public:
    using typename CCmdInsertPersistent<X, Y>::result_t;

    CCmdTFTPInsertPersistent(CPrstContext* context, const CUserAccessToken& token, const std::string& typeName,
                             CPrstQueryTimeOut* timeOut, const hlx::CStringMap& args, result_t result)
        : CCmdInsertPersistent<X, Y>(context, token, typeName, timeOut, args, result) {}
    ~CCmdTFTPInsertPersistent() override = default;
};
