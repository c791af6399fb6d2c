#pragma once

#include "rconsole_database/CCmdUpdatePersistent.h"

// The update command as the TFTP console's connector builds it, for the six record types.
template <class X, class Y>
class CCmdTFTPUpdatePersistent : public CCmdUpdatePersistent<X, Y> {
public:
    using typename CCmdUpdatePersistent<X, Y>::result_t;

    CCmdTFTPUpdatePersistent(CPrstContext* context, const CUserAccessToken& token, const std::string& typeName,
                             CPrstQueryTimeOut* timeOut, const hlx::CStringMap& args, result_t result)
        : CCmdUpdatePersistent<X, Y>(context, token, typeName, timeOut, args, result) {}
    ~CCmdTFTPUpdatePersistent() override = default;
};
