#pragma once

#include "standard/CException.h"

// A failed security check: a right missing, or a change to rights that cannot be changed. Every
// handler of the general exception catches it too.
class CSecurityException : public hlx::CException {
public:
    CSecurityException() = default;
    CSecurityException(const CSecurityException& other) = default;
    explicit CSecurityException(const hlx::CException& other) : hlx::CException(other) {}
    CSecurityException& operator=(const CSecurityException& other) = default;
    ~CSecurityException() override;

    hlx::CException* clone() const override;
};
