#pragma once

// What the oodb tests check of the layer's failures.

#include "oodb/CDBException.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <string>

namespace oodb_test {

// The failure that f raises, caught through the layer's base; a test failure unless it is a
// CDBException<N>.
template <int N, class F>
hlx::CException dbFailure(F f) {
    return hlx::test::caughtKind<CDBBaseException, CDBException<N>>(f);
}

// The texts, place and severity every throw site of the layer fills.
inline void expectRaised(hlx::CException e, const std::string& message, const std::string& reason,
                         const std::string& where) {
    EXPECT_EQ(e.message().text(), message);
    EXPECT_EQ(e.reason().text(), reason);
    EXPECT_EQ(e.where(), where);
    EXPECT_EQ(e.module(), "oodb");
    EXPECT_EQ(e.severity(), hlx::CException::error);
    EXPECT_EQ(e.errorCode(), 0u);
    EXPECT_EQ(e.file().rfind("class_a/oodb/", 0), 0u) << e.file();
}

} // namespace oodb_test
