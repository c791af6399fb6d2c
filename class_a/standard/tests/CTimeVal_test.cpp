#include "standard/CTimeVal.h"

#include <gtest/gtest.h>

using hlx::CTimeVal;

TEST(CTimeVal, Arithmetic) {
    CTimeVal sum = CTimeVal(10, 900000) + CTimeVal(0, 200000);
    EXPECT_EQ(sum, CTimeVal(11, 100000));
    EXPECT_EQ(CTimeVal(11, 100000) - CTimeVal(10, 900000), 200000);
    EXPECT_EQ(CTimeVal(10, 0) - CTimeVal(11, 0), -1000000);
    EXPECT_EQ(CTimeVal(10, 0) - 2500000u, 7500000);
    EXPECT_EQ(CTimeVal(1, 999999) + 1u, CTimeVal(2, 0));

    CTimeVal a(5, 0);
    a += CTimeVal(0, 600000);
    a += 500000u;
    EXPECT_EQ(a, CTimeVal(6, 100000));
    a -= CTimeVal(1, 100000);
    EXPECT_EQ(a, CTimeVal(5, 0));
    a -= 1000000u;
    EXPECT_EQ(a, CTimeVal(4, 0));
    // A negative difference stored as an unsigned count.
    a -= CTimeVal(4, 1);
    EXPECT_EQ(a.toMicroseconds(), 4294967295u);
    EXPECT_EQ(a, CTimeVal(4294, 967295));
}

TEST(CTimeVal, CountsAndTheirWrap) {
    CTimeVal v(2500000u);
    EXPECT_EQ(v, CTimeVal(2, 500000));
    EXPECT_EQ(v.toMicroseconds(), 2500000u);
    CTimeVal assigned;
    assigned = 1000005u;
    EXPECT_EQ(assigned.seconds(), 1);
    EXPECT_EQ(assigned.microseconds(), 5);

    // 4,295,000,000 microseconds wrap to 32,704.
    CTimeVal big(4295, 0);
    EXPECT_EQ(big.toMicroseconds(), 32704u);
    EXPECT_EQ(big.toString(), "0 minutes, 0 seconds, 32 ms, 704 us");
    EXPECT_EQ(CTimeVal(0, 0).toString(), "0 minutes, 0 seconds, 0 ms, 0 us");
    EXPECT_EQ(CTimeVal(61, 1001).toString(), "1 minutes, 1 seconds, 1 ms, 1 us");
    // Seconds far beyond the count still add and subtract without overflow.
    EXPECT_EQ(CTimeVal(INT32_MAX, 999999) + CTimeVal(0, 1), CTimeVal(INT32_MIN, 0));
    EXPECT_EQ(CTimeVal(INT32_MIN, 0) - CTimeVal(INT32_MAX, 0), 1000000);
}

TEST(CTimeVal, Comparisons) {
    EXPECT_TRUE(CTimeVal(1, 5) < CTimeVal(2, 0));
    EXPECT_TRUE(CTimeVal(2, 0) > CTimeVal(1, 999999));
    EXPECT_TRUE(CTimeVal(1, 5) == 1000005u);
    EXPECT_TRUE(CTimeVal(1, 5) != CTimeVal(1, 6));
    EXPECT_TRUE(CTimeVal(1, 5) <= CTimeVal(1, 5));
    EXPECT_TRUE(CTimeVal(1, 5) >= CTimeVal(1, 5));
    EXPECT_FALSE(CTimeVal(1, 5) > CTimeVal(1, 5));
    EXPECT_TRUE(CTimeVal(-1, 0) < CTimeVal(0, 0));
}

TEST(CTimeVal, CurrentTime) {
    CTimeVal a;
    CTimeVal b;
    hlx::gettimeofday(a);
    hlx::gettimeofday(b);
    EXPECT_GE(b, a);
    EXPECT_GE(a.microseconds(), 0);
    EXPECT_LT(a.microseconds(), 1000000);
    EXPECT_GT(a.seconds(), 1600000000);
    CTimeVal passed = a.elapsed();
    EXPECT_GE(passed, CTimeVal(0, 0));
    EXPECT_LT(passed, CTimeVal(1, 0));
}
