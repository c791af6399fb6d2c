#pragma once

#include <cstdint>
#include <string>

// One operator of the rule-expression language, identified by its code (0..26). Codes 5 and 10
// both read "-": the parser turns a binary minus into the unary one where no left operand can be.
class COperator {
public:
    enum code_t : int32_t {
        kUnknown = 0,
        kCall = 1,
        kCustomCall = 2,
        kColon = 3,
        kNot = 4,
        kNegate = 5,
        kInverse = 6,
        kMultiply = 7,
        kDivide = 8,
        kAdd = 9,
        kSubtract = 10,
        kLess = 11,
        kLessEqual = 12,
        kGreater = 13,
        kGreaterEqual = 14,
        kEqual = 15,
        kNotEqual = 16,
        kBitAnd = 17,
        kBitXor = 18,
        kBitOr = 19,
        kAnd = 20,
        kOr = 21,
        kQuestion = 22,
        kAssign = 23,
        kComma = 24,
        kOpen = 25,
        kClose = 26,
    };
    static constexpr int32_t kCount = 27;

    COperator() = default;
    // A code outside 0..26 throws.
    explicit COperator(int32_t code);
    explicit COperator(uint8_t code);
    COperator(code_t code) : COperator(static_cast<int32_t>(code)) {}
    // Any text but the operator texts of the language throws; "-" is the binary minus.
    explicit COperator(const std::string& text);
    // A failed assignment keeps the previous code.
    COperator& operator=(int32_t code);
    COperator& operator=(const std::string& text);

    int32_t type() const { return m_type; }
    // "unknown" for code 0.
    std::string text() const;
    bool isBinary() const;

    bool operator<(const COperator& other) const { return m_type < other.m_type; }
    bool operator<=(const COperator& other) const { return m_type <= other.m_type; }
    bool operator>(const COperator& other) const { return m_type > other.m_type; }
    bool operator>=(const COperator& other) const { return m_type >= other.m_type; }

private:
    void _checkValidity();

    int32_t m_type = kUnknown;
};
