/*
 * Maps operator codes to texts and back, and keeps a COperator's code inside 0..26. Construction
 * and assignment from a number store the code first and then let _checkValidity judge the stored
 * member, while text is matched against kByText and needs no range check.
 */
#include "exp_eval/COperator.h"

#include "standard/CException.h"

namespace {

// Indexed by code, so the order must follow code_t: entry 5 (kNegate) and entry 10 (kSubtract) are
// both "-".
const char* const kTexts[COperator::kCount] = {
    "unknown", "$",  "$$", ":", "!", "-", "~",  "*",  "/", "+", "-", "<", "<=", ">",
    ">=",      "==", "!=", "&", "^", "|", "&&", "||", "?", "=", ",", "(", ")",
};

// The texts that name an operator; "$$" and "unknown" are never written by hand.
const struct {
    const char* text;
    COperator::code_t code;
} kByText[] = {
    {"?", COperator::kQuestion},      {":", COperator::kColon},      {",", COperator::kComma},
    {"$", COperator::kCall},          {"<=", COperator::kLessEqual}, {"<", COperator::kLess},
    {">=", COperator::kGreaterEqual}, {">", COperator::kGreater},    {"+", COperator::kAdd},
    {"-", COperator::kSubtract},      {"*", COperator::kMultiply},   {"/", COperator::kDivide},
    {"(", COperator::kOpen},          {")", COperator::kClose},      {"&&", COperator::kAnd},
    {"&", COperator::kBitAnd},        {"||", COperator::kOr},        {"|", COperator::kBitOr},
    {"!=", COperator::kNotEqual},     {"!", COperator::kNot},        {"==", COperator::kEqual},
    {"=", COperator::kAssign},        {"^", COperator::kBitXor},     {"~", COperator::kInverse},
};

} // namespace

COperator::COperator(int32_t code) : m_type(code) {
    _checkValidity();
}

COperator::COperator(uint8_t code) : m_type(code) {
    _checkValidity();
}

COperator::COperator(const std::string& text) {
    *this = text;
}

// The check reads m_type, so the new code has to be stored before it can be tested; the catch
// block then puts the old one back.
COperator& COperator::operator=(int32_t code) {
    const int32_t previous = m_type;
    m_type = code;
    try {
        _checkValidity();
    } catch (...) {
        m_type = previous;
        throw;
    }
    return *this;
}

// Whole texts are compared, so "<=" cannot match "<" and the table order is free. Going through
// text turns kNegate into kSubtract, as "-" is listed once.
COperator& COperator::operator=(const std::string& text) {
    for (const auto& entry : kByText) {
        if (text == entry.text) {
            m_type = entry.code;
            return *this;
        }
    }
    HLX_THROW("COperator::operator=", HLX_MSG("Cannot assign operator from text '%1'.").push(text),
              HLX_MSG("Illegal value."));
}

std::string COperator::text() const {
    if (m_type < kCall || m_type >= kCount)
        return kTexts[kUnknown];
    return kTexts[m_type];
}

// The default makes "?", ":", "=" and "," binary too; a new code that takes fewer operands must be
// listed here.
bool COperator::isBinary() const {
    switch (m_type) {
    case kUnknown:
    case kCall:
    case kCustomCall:
    case kNot:
    case kNegate:
    case kInverse:
    case kOpen:
    case kClose:
        return false;
    default:
        return true;
    }
}

void COperator::_checkValidity() {
    if (m_type < 0 || m_type >= kCount)
        HLX_THROW("COperator::_checkValidity", HLX_MSG("Cannot set variant operator type '%1'.").push(m_type),
                  HLX_MSG("Illegal value."));
}
