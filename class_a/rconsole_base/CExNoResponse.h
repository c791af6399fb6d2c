#pragma once

#include "standard/CException.h"

// The console's port query got no answer: nothing listens at the server's query port, or the server
// is not the product the client was started for.
class CExNoResponse : public hlx::CException {
public:
    CExNoResponse() = default;
    CExNoResponse(const CExNoResponse& other) = default;
    explicit CExNoResponse(const hlx::CException& other);
    CExNoResponse& operator=(const CExNoResponse& other) = default;
    ~CExNoResponse() override;
    hlx::CException* clone() const override;
};
