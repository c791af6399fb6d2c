#pragma once

// What the tests of the console's query arguments share: the columns of the record types as the
// TFTP policy database registers them, and the check of a refusal.

#include "rconsole_database/CRecordColumns.h"
#include "standard/CException.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <string>

namespace condition_test {

constexpr const char* kLocation = "CCmdSelectPersistent::execute";

inline const CRecordColumns& policyColumns() {
    static const CRecordColumns columns("policy", {"PK", "DATA", "NAME", "DESCRIPTION", "ENABLED", "OID", "MOD_TIME"},
                                        true);
    return columns;
}

inline const CRecordColumns& accessControlColumns() {
    static const CRecordColumns columns("access_control", {"PK", "DOMAIN_ID", "ACCESS_ID", "OID", "MOD_TIME"}, false);
    return columns;
}

// The refusal that f raises: "Cannot process query." with the reason, at the location, from this
// module.
template <class F>
void expectRefused(F f, const std::string& reason, const std::string& location = kLocation) {
    hlx::CException e = hlx::test::caught(f);
    EXPECT_EQ(e.message().formatted(), "Cannot process query.");
    EXPECT_EQ(e.reason().formatted(), reason);
    EXPECT_EQ(e.where(), location);
    EXPECT_EQ(e.module(), "rconsole_database");
    EXPECT_EQ(e.severity(), hlx::CException::error);
    EXPECT_EQ(e.errorCode(), 0u);
}

} // namespace condition_test
