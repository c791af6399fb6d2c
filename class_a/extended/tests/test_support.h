#pragma once

#include "ace_ext/CGeneralReactor.h"
#include "extended/CMasterController.h"
#include "test_support/CTestController.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <string>

namespace hlx::test {

// The reactor of the tasks under test: the server's composition.
using CTestReactor = hlx::CDefaultReactor;

inline hlx::CException makeException(const std::string& message, const std::string& reason = "",
                                     hlx::CException::severity_t severity = hlx::CException::error) {
    hlx::CException e;
    e.setMessage(hlx::CMessage(message));
    e.setReason(hlx::CMessage(reason));
    e.setSeverity(severity);
    return e;
}

inline CExceptionFacade::pointer_t makePointer(const std::string& message, const std::string& reason = "",
                                               hlx::CException::severity_t severity = hlx::CException::error) {
    return CExceptionFacade::pointer_t(makeException(message, reason, severity).clone());
}

} // namespace hlx::test
