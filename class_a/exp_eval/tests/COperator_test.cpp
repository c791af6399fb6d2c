/*
 * Pins down the operator codes and the tokens built on them. A table takes codes to texts and back
 * through COperator, a second test feeds it texts and codes it must refuse, and the last compares
 * CToken objects that wrap either an operator or a CVariant value. The refusal test keeps an
 * operator alive across the throw, so it also shows that a failed assignment leaves the old value
 * in place.
 */
#include "exp_eval/COperator.h"
#include "exp_eval/CToken.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>

using hlx::CVariant;
using hlx::CVariantType;
using hlx::test::caught;

TEST(COperator, CodesTextsAndArity) {
    const struct {
        int32_t code;
        const char* text;
        bool binary;
    } table[] = {
        {0, "unknown", false}, {1, "$", false},  {2, "$$", false}, {3, ":", true},   {4, "!", false},  {5, "-", false},
        {6, "~", false},       {7, "*", true},   {8, "/", true},   {9, "+", true},   {10, "-", true},  {11, "<", true},
        {12, "<=", true},      {13, ">", true},  {14, ">=", true}, {15, "==", true}, {16, "!=", true}, {17, "&", true},
        {18, "^", true},       {19, "|", true},  {20, "&&", true}, {21, "||", true}, {22, "?", true},  {23, "=", true},
        {24, ",", true},       {25, "(", false}, {26, ")", false},
    };
    // The code, not the text, tells two operators apart: "-" belongs to both 5 and 10, and reading
    // "-" gives 10, the binary one.
    for (const auto& row : table) {
        const COperator op(row.code);
        EXPECT_EQ(op.type(), row.code);
        EXPECT_EQ(op.text(), row.text) << row.code;
        EXPECT_EQ(op.isBinary(), row.binary) << row.code;
        // Every text but "$$", "unknown" and the unary minus reads back as its own code.
        if (row.code != 0 && row.code != 2 && row.code != 5) {
            EXPECT_EQ(COperator(std::string(row.text)).type(), row.code) << row.text;
        }
    }
    EXPECT_EQ(COperator().type(), 0);
    // 26 is the highest code that is accepted, here passed as a narrower integer than the table's
    // int32_t.
    EXPECT_EQ(COperator(static_cast<uint8_t>(26)).type(), 26);
    EXPECT_TRUE(COperator(COperator::kMultiply) < COperator(COperator::kDivide));
    EXPECT_TRUE(COperator(COperator::kAssign) >= COperator(COperator::kQuestion));
}

TEST(COperator, RefusesUnknownTextsAndCodes) {
    // text() returns "$$" and "unknown" for codes 2 and 0, yet assignment refuses both. "- " shows
    // that blanks are not trimmed before the text is matched.
    for (const char* text : {"$$", "unknown", "", "**", "=>", "- "}) {
        // Starting from kAdd lets the last check of the loop tell an untouched operator from one
        // reset to 0.
        COperator op(COperator::kAdd);
        auto e = caught([&] { op = std::string(text); });
        EXPECT_EQ(e.message().formatted(), std::string("Cannot assign operator from text '") + text + "'.");
        EXPECT_EQ(e.reason().formatted(), "Illegal value.");
        EXPECT_EQ(e.where(), "COperator::operator=");
        EXPECT_EQ(e.module(), "exp_eval");
        EXPECT_EQ(e.className(), "class COperator *");
        EXPECT_EQ(e.severity(), hlx::CException::error);
        EXPECT_EQ(op.type(), COperator::kAdd);
    }
    // -1 and 27 lie just outside the accepted range of 0 to 26.
    for (int32_t code : {-1, 27, 1000}) {
        auto e = caught([&] { COperator op(code); });
        EXPECT_EQ(e.message().formatted(), "Cannot set variant operator type '" + std::to_string(code) + "'.");
        EXPECT_EQ(e.where(), "COperator::_checkValidity");
        EXPECT_EQ(e.reason().formatted(), "Illegal value.");
    }
    // An integer is checked before it is stored, so assigning 27 throws and kOr stays.
    COperator op(COperator::kOr);
    caught([&] { op = 27; });
    EXPECT_EQ(op.type(), COperator::kOr);
}

TEST(CToken, KindsEqualityAndText) {
    const CToken plus{COperator(COperator::kAdd)};
    const CToken one{CVariant(static_cast<int64_t>(1))};
    const CToken name{CVariant(CVariantType::kString, "F")};
    EXPECT_TRUE(plus.isOperator());
    EXPECT_FALSE(one.isOperator());
    EXPECT_FALSE(CToken().isOperator());
    EXPECT_EQ(plus.text(), "+");
    EXPECT_EQ(one.text(), "1");
    EXPECT_EQ(name.text(), "F");

    EXPECT_EQ(plus, CToken(COperator(COperator::kAdd)));
    EXPECT_NE(plus, CToken(COperator(COperator::kSubtract)));
    // The two minus codes share a text but are different tokens.
    EXPECT_NE(CToken(COperator(COperator::kNegate)), CToken(COperator(COperator::kSubtract)));
    EXPECT_EQ(one, CToken(CVariant(static_cast<int64_t>(1))));
    EXPECT_NE(one, CToken(CVariant(static_cast<int64_t>(2))));
    EXPECT_NE(one, plus);
    // Values of different types differ without being converted (an address would not read "a").
    EXPECT_NE(CToken(CVariant(CVariantType::kUnknown, "10.0.0.1")), CToken(CVariant(CVariantType::kString, "a")));
    // Both sides have the text "1"; the differing type alone makes the tokens unequal.
    EXPECT_NE(one, CToken(CVariant(CVariantType::kString, "1")));
}
