#include "security/CAccessToken.h"

#include "standard/CException.h"

CAccessToken::~CAccessToken() = default;

std::string CAccessToken::string() const {
    _unsupported();
}

bool CAccessToken::fromString(const std::string& text) {
    _unsupported();
}

void CAccessToken::_unsupported() const {
    HLX_THROW("CAccessToken::string()", HLX_MSG("You cannot call string() on this object."),
              HLX_MSG("Internal error. Should be subclassed with either CDeviceAccessToken or CUserAccessToken."));
}
