/*
 * Builds the no-answer exception from any other and lets it be duplicated whole.
 */
#include "rconsole_base/CExNoResponse.h"

CExNoResponse::CExNoResponse(const hlx::CException& other) : hlx::CException(other) {}

CExNoResponse::~CExNoResponse() = default;

hlx::CException* CExNoResponse::clone() const {
    return new CExNoResponse(*this);
}
