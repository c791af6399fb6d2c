#pragma once

// What the persistence tests check of the framework's failures.

#include "oodb/CDBException.h"
#include "oodb_persistence/CPrstException.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <string>

namespace prst_test {

// The failure that f raises, caught through the framework's base; a test failure unless it is a
// CPrstException<N>.
template <int N, class F>
hlx::CException prstFailure(F f) {
    return hlx::test::caughtKind<CPrstBaseException, CPrstException<N>>(f);
}

// The failure that f raises, caught through the database's base; a test failure unless it is a
// CDBException<N>.
template <int N, class F>
hlx::CException dbFailure(F f) {
    return hlx::test::caughtKind<CDBBaseException, CDBException<N>>(f);
}

// The texts, place and severity every throw site of the framework fills; the source file is that of
// the class named by where, in the folder of the module.
inline void expectRaised(hlx::CException e, const std::string& message, const std::string& reason,
                         const std::string& where, const std::string& module = "oodb_persistence") {
    EXPECT_EQ(e.message().formatted(), message);
    EXPECT_EQ(e.reason().formatted(), reason);
    EXPECT_EQ(e.where(), where);
    EXPECT_EQ(e.module(), module);
    EXPECT_EQ(e.severity(), hlx::CException::error);
    EXPECT_EQ(e.errorCode(), 0u);
    const std::string file = "class_a/" + module + "/" + where.substr(0, where.find(':')) + ".";
    EXPECT_EQ(e.file().rfind(file, 0), 0u) << e.file();
}

} // namespace prst_test
