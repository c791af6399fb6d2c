#include "VariantTestSupport.h"

#include <vector>

using namespace varianttest;
using hlx::CEndpoint;
using hlx::CHexStore;
using hlx::CIPAddress;
using hlx::CTimeT;

namespace {
enum Op { add, sub, mul, div_, bor, band, bxor, inv, neg };

CVariant apply(Op op, const CVariant& l, const CVariant& r) {
    switch (op) {
    case add:
        return l + r;
    case sub:
        return l - r;
    case mul:
        return l * r;
    case div_:
        return l / r;
    case bor:
        return l | r;
    case band:
        return l & r;
    case bxor:
        return l ^ r;
    case inv:
        return ~l;
    default:
        return -l;
    }
}

CVariant i64(int64_t v) {
    return CVariant(v);
}
CVariant u64(uint64_t v) {
    return CVariant(v);
}
// An address variant whose subtype does not name a family, as a text converts to.
CVariant generalAddress(const char* address) {
    CVariant v{CIPAddress(address)};
    v.setSubtype(CVariantSubType::kGeneral);
    return v;
}
} // namespace

TEST(CVariantOperators, Results) {
    struct Case {
        Op op;
        CVariant left;
        CVariant right;
        const char* expected;
    };
    const CVariant a4(CIPAddress("10.0.0.1"));
    const std::vector<Case> cases = {
        {div_, i64(9), i64(-2), "int:-4"},
        {div_, u64(9), u64(2), "uint:4"},
        {add, i64(INT64_MAX), i64(1), "int:-9223372036854775808"},
        {mul, i64(INT64_MAX), i64(2), "int:-2"},
        {sub, i64(INT64_MIN), i64(1), "int:9223372036854775807"},
        {neg, u64(5), CVariant(), "int:-5"},
        {neg, i64(5), CVariant(), "int:-5"},
        {neg, i64(INT64_MIN), CVariant(), "int:-9223372036854775808"},
        {inv, i64(0), CVariant(), "int:-1"},
        {inv, u64(0), CVariant(), "uint:18446744073709551615"},
        {add, text("1"), i64(2), "str:12/general"},
        {add, i64(1), text("2"), "int:3"},
        {add, i64(-1), u64(1), "int:0"},
        {sub, u64(0), i64(1), "uint:18446744073709551615"},
        {band, i64(6), u64(3), "int:2"},
        {bor, i64(5), i64(2), "int:7"},
        {bxor, u64(6), u64(3), "uint:5"},
        {add, CVariant(CTimeT(100)), i64(60), "time:160"},
        {sub, CVariant(CTimeT(100)), CVariant(CTimeT(40)), "time:60"},
        {mul, CVariant(CTimeT(7)), u64(3), "time:21"},
        {div_, CVariant(CTimeT(-7)), i64(2), "time:-3"},
        {add, CVariant(CHexStore(std::string("01-02"))), CVariant(CHexStore(std::string("03"), ":")), "bytes:01-02-03"},
        {add, a4, i64(1), "ip:10.0.0.2/ipv4"},
        {sub, a4, i64(2), "ip:9.255.255.255/ipv4"},
        {bor, a4, text("0.0.0.254"), "ip:10.0.0.255/ipv4"},
        {band, a4, CVariant(CIPAddress("255.0.0.0")), "ip:10.0.0.0/ipv4"},
        {bxor, a4, CVariant(CIPAddress("10.0.0.1")), "ip:0.0.0.0/ipv4"},
        {inv, a4, CVariant(), "ip:245.255.255.254/ipv4"},
        {add, CVariant(CIPAddress("::1")), u64(1), "ip:::2/ipv6"},
        {band, CVariant(CIPAddress("::ffff:10.1.2.3")), CVariant(CIPAddress("10.0.0.1")), "ip:::ffff:10.0.0.1/ipv6"},
    };
    for (const Case& c : cases) {
        const std::string left = describe(c.left);
        const std::string right = describe(c.right);
        const CVariant result = apply(c.op, c.left, c.right);
        EXPECT_EQ(describe(result), c.expected) << left << " op " << c.op << " " << right;
        EXPECT_EQ(result.subtype(), c.left.subtype());
        EXPECT_EQ(describe(c.left), left);
        EXPECT_EQ(describe(c.right), right);
    }
}

TEST(CVariantOperators, Failures) {
    struct Case {
        Op op;
        CVariant left;
        CVariant right;
        const char* where;
        const char* text;
    };
    const CVariant endpoint(CEndpoint("10.0.0.1:69"));
    const std::vector<Case> cases = {
        {add, CVariant(true), CVariant(false), "CVariant::operator+",
         "Cannot perform 'addition' (+) on boolean values. (Illegal operation.)"},
        {div_, CVariant(CIPAddress("10.0.0.1")), i64(2), "CVariant::operator/",
         "Cannot perform 'division' (/) on ip address values. (Illegal operation.)"},
        {inv, CVariant(CHexStore(std::string("01"))), CVariant(), "CVariant::operator~",
         "Cannot perform 'bitwise-inverse' (~) on byte sequence values. (Illegal operation.)"},
        {neg, endpoint, CVariant(), "CVariant::operator-",
         "Cannot perform 'unary-negation' (-) on endpoint values. (Illegal operation.)"},
        {add, endpoint, endpoint, "CVariant::operator+",
         "Cannot perform 'addition' (+) on endpoint values. (Illegal operation.)"},
        {sub, text("5"), i64(1), "CVariant::operator-",
         "Cannot perform 'subtraction' (-) on string values. (Illegal operation.)"},
        {mul, CVariant(CTimeT(1)), CVariant(CTimeT(1)), nullptr, nullptr},
        {bor, CVariant(CTimeT(1)), i64(1), "CVariant::operator|",
         "Cannot perform 'bitwise-or' (|) on time values. (Illegal operation.)"},
        {neg, CVariant(CTimeT(1)), CVariant(), "CVariant::operator-",
         "Cannot perform 'unary-negation' (-) on time values. (Illegal operation.)"},
        {sub, CVariant(), CVariant(), "CVariant::operator-",
         "Cannot perform 'subtraction' (-) on variant values. (Left variant operand has unknown type.)"},
        {neg, CVariant(), CVariant(), "CVariant::operator-",
         "Cannot perform 'unary-negation' (-) on variant values. (Left variant operand has unknown type.)"},
        // Division by zero and the one overflowing quotient fail instead of killing the process.
        {div_, i64(1), i64(0), "CVariant::operator/",
         "Cannot perform 'division' (/) on integer values. (Division by zero.)"},
        {div_, i64(INT64_MIN), i64(-1), "CVariant::operator/",
         "Cannot perform 'division' (/) on integer values. (Integer overflow.)"},
        {div_, u64(1), u64(0), "CVariant::operator/",
         "Cannot perform 'division' (/) on uinteger values. (Division by zero.)"},
        {div_, CVariant(CTimeT(5)), i64(0), "CVariant::operator/",
         "Cannot perform 'division' (/) on time values. (Division by zero.)"},
        {div_, CVariant(CTimeT(INT64_MIN)), i64(-1), "CVariant::operator/",
         "Cannot perform 'division' (/) on time values. (Integer overflow.)"},
        // Addresses of different families do not combine.
        {band, generalAddress("10.0.0.1"), CVariant(CIPAddress("::1")),
         "CIPAddress::operator&=", "Illegal operation. (Type mismatch between ip addresses.)"},
        {add, generalAddress("10.0.0.1"), CVariant(CIPAddress("::1")),
         "CIPAddress::operator+=", "Illegal operation. (Type mismatch between ip addresses.)"},
        // The right operand's conversion fails first.
        {add, i64(1), text("x"), "CVariant::_stringToInteger",
         "Cannot convert variant value 'x' to type 'integer'. (Value is not an integer.)"},
        {add, CVariant(), i64(1), "CVariantConversion::_forbiddenConversion",
         "Cannot convert from type 'integer' to 'unknown'. (Invalid conversion.)"},
        {add, CVariant(CIPAddress("10.0.0.1")), CVariant(CIPAddress("2001:db8::1")), "CIPAddress::mapTo",
         "Cannot map address 2001:db8::1 to ipv4. (Address is not a v6-mapped-v4 address.)"},
    };
    for (const Case& c : cases) {
        if (c.where == nullptr) {
            EXPECT_NO_THROW(apply(c.op, c.left, c.right));
            continue;
        }
        const std::string left = describe(c.left);
        CException e = failure([&] { apply(c.op, c.left, c.right); });
        EXPECT_EQ(e.where(), c.where) << c.text;
        EXPECT_EQ(e.text(), c.text);
        EXPECT_EQ(e.severity(), CException::error);
        EXPECT_EQ(describe(c.left), left);
    }
}

TEST(CVariantOperators, Logical) {
    EXPECT_TRUE((!CVariant()).boolean());
    EXPECT_TRUE((!CVariant(false)).boolean());
    EXPECT_FALSE((!text("x")).boolean());
    EXPECT_EQ((!i64(5)).type().type(), CVariantType::kBoolean);
    EXPECT_FALSE((CVariant(true) && CVariant()).boolean());
    EXPECT_TRUE((CVariant() || i64(1)).boolean());
    EXPECT_TRUE((text("yes") && u64(2)).boolean());
    // No short cut: the right operand is converted even when the left decides.
    EXPECT_THROW(CVariant(false) && CVariant(CEndpoint("10.0.0.1:69")), CException);
}

TEST(CVariantOperators, Equality) {
    struct Case {
        CVariant left;
        CVariant right;
        bool equal;
    };
    const std::vector<Case> cases = {
        {CVariant(), CVariant(), true},
        {CVariant(), i64(0), false},
        {text(""), CVariant(), false},
        {i64(5), text("5"), true},
        {text("5"), i64(5), true},
        {text("abc"), text("ABC"), false},
        {CVariant(true), CVariant(true), true},
        {CVariant(true), text("no"), true},
        {CVariant(CHexStore(std::string("01-02"))), CVariant(CHexStore(std::string("01:02"), ":")), true},
        {CVariant(CIPAddress("10.0.0.1")), text("10.0.0.1"), true},
        {CVariant(CIPAddress("::ffff:10.0.0.1")), CVariant(CIPAddress("10.0.0.1")), true},
        {CVariant(CEndpoint("10.0.0.1:69")), text("10.0.0.1:69"), true},
        {CVariant(CEndpoint("10.0.0.1:69")), text("10.0.0.1:70"), false},
        {i64(-1), u64(UINT64_MAX), true},
        {CVariant(CTimeT(5)), i64(5), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.left == c.right, c.equal) << describe(c.left) << " == " << describe(c.right);
        EXPECT_EQ(c.left != c.right, !c.equal) << describe(c.left) << " != " << describe(c.right);
    }
    EXPECT_THROW((void)(i64(5) == CVariant(CEndpoint("10.0.0.1:69"))), CException);
}

TEST(CVariantOperators, Ordering) {
    EXPECT_TRUE(i64(-1) < u64(0));
    EXPECT_TRUE(u64(0) < i64(-1));
    EXPECT_FALSE(i64(-1) > u64(0));
    EXPECT_TRUE(text("abc") < text("abcd"));
    EXPECT_TRUE(text("Z") < text("a"));
    EXPECT_TRUE(text("a") < text("\xE9"));
    EXPECT_FALSE(text("abc") < text("abc"));
    EXPECT_TRUE(text("abc") <= text("abc"));
    EXPECT_TRUE(text("b") >= text("abc"));
    EXPECT_TRUE(text("b") > text("abc"));
    EXPECT_TRUE(CVariant(CTimeT(-1)) < CVariant(CTimeT(0)));
    EXPECT_TRUE(CVariant(CIPAddress("10.0.0.1")) < text("10.0.0.2"));
    EXPECT_TRUE(i64(2) < text("10"));
    EXPECT_TRUE(text("2") > i64(10));

    struct Case {
        CVariant left;
        CVariant right;
        const char* text;
    };
    const std::vector<Case> cases = {
        {CVariant(true), CVariant(true), "Cannot perform 'less-than' (<) on boolean values. (Illegal operation.)"},
        {CVariant(CHexStore(std::string("01"))), CVariant(CHexStore(std::string("01"))),
         "Cannot perform 'less-than' (<) on byte sequence values. (Illegal operation.)"},
        {CVariant(CEndpoint("10.0.0.1:69")), CVariant(CEndpoint("10.0.0.1:69")),
         "Cannot perform 'less-than' (<) on endpoint values. (Illegal operation.)"},
        {CVariant(), CVariant(),
         "Cannot perform 'less-than' (<) on variant values. (Left variant operand has unknown type.)"},
    };
    for (const Case& c : cases) {
        for (int which = 0; which < 4; ++which) {
            CException e = failure([&] {
                if (which == 0)
                    (void)(c.left < c.right);
                else if (which == 1)
                    (void)(c.left <= c.right);
                else if (which == 2)
                    (void)(c.left > c.right);
                else
                    (void)(c.left >= c.right);
            });
            EXPECT_EQ(e.where(), "CVariant::operator<");
            EXPECT_EQ(e.text(), c.text) << which;
        }
    }
    // A known right operand never converts to "unknown".
    EXPECT_THROW((void)(CVariant() < i64(1)), CException);
}
