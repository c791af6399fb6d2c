#include "exp_eval/CExpEval.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <limits>
#include <vector>

namespace hlx {

namespace {

using O = COperator;

// The order matters: a longer text is tried before its prefix.
const struct {
    std::string_view text;
    O::code_t code;
} kScanOrder[] = {
    {"<=", O::kLessEqual}, {"<", O::kLess},     {"$", O::kCall},     {">=", O::kGreaterEqual}, {">", O::kGreater},
    {"+", O::kAdd},        {"-", O::kSubtract}, {"*", O::kMultiply}, {"/", O::kDivide},        {"(", O::kOpen},
    {")", O::kClose},      {"&&", O::kAnd},     {"&", O::kBitAnd},   {"||", O::kOr},           {"|", O::kBitOr},
    {"!=", O::kNotEqual},  {"!", O::kNot},      {"==", O::kEqual},   {"=", O::kAssign},        {"^", O::kBitXor},
    {"~", O::kInverse},    {"?", O::kQuestion}, {":", O::kColon},    {",", O::kComma},
};

// Binding levels, tightest first, as arithmetic and C have them.
int32_t level(int32_t code) {
    switch (code) {
    case O::kCall:
    case O::kCustomCall:
        return 1;
    case O::kNot:
    case O::kNegate:
    case O::kInverse:
        return 2;
    case O::kMultiply:
    case O::kDivide:
        return 3;
    case O::kAdd:
    case O::kSubtract:
        return 4;
    case O::kLess:
    case O::kLessEqual:
    case O::kGreater:
    case O::kGreaterEqual:
        return 5;
    case O::kEqual:
    case O::kNotEqual:
        return 6;
    case O::kBitAnd:
        return 7;
    case O::kBitXor:
        return 8;
    case O::kBitOr:
        return 9;
    case O::kAnd:
        return 10;
    case O::kOr:
        return 11;
    case O::kQuestion:
    case O::kColon:
        return 12;
    case O::kAssign:
        return 13;
    default:
        return 14;
    }
}

// Operators written before their operand: they wait for it and never take what precedes them.
bool isPrefix(int32_t code) {
    return code == O::kCall || code == O::kCustomCall || code == O::kNot || code == O::kNegate || code == O::kInverse;
}

bool groupsRight(int32_t code) {
    return code == O::kQuestion || code == O::kAssign;
}

// The variant reads a number without a sign as a uinteger; in an expression 1 - 2 is -1.
CVariant guessOperand(const std::string& text) {
    CVariant value;
    value.fromString(text);
    if (value.type().type() == CVariantType::kUInteger &&
        value.uinteger() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return CVariant(static_cast<int64_t>(value.uinteger()));
    return value;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The state of one parse: the lexical flags and the operator stack of the shunting-yard
// conversion. Tokens are emitted to the front of the postfix list.
class CInfixReader {
public:
    explicit CInfixReader(CTokenList& postfix) : m_postfix(postfix) {}

    void character(char c) {
        if (c == '"' || c == '\'')
            m_quoted = !m_quoted;
        m_pending += c;
        if (!isBlank(c))
            m_previous = O::kUnknown;
    }

    void op(COperator c) {
        flushOperand();
        // After an operand or ")" a minus subtracts; anywhere else it negates.
        if (c.type() == O::kSubtract && m_previous != O::kUnknown && m_previous != O::kClose)
            c = O::kNegate;
        m_previous = c.type();
        m_afterCall = c.type() == O::kCall;
        _stackStep(c);
    }

    void flushOperand() {
        ltrimSet(m_pending, " \t");
        rtrimSet(m_pending, " \t");
        if (m_pending.empty())
            return;
        CVariant value;
        if (m_afterCall) {
            value = CVariant(CVariantType::kString, m_pending);
            value.setSubtype(CVariantSubType::kFunctionName);
        } else {
            value = guessOperand(m_pending);
            // Only "$" names a function: a "$" that reaches an operand was quoted.
            if (value.subtype() == CVariantSubType::kFunctionName)
                value.setSubtype(CVariantSubType::kGeneral);
        }
        m_postfix.push_front(CToken(value));
        m_pending.clear();
    }

    // False when a "(" is left open.
    bool finish() {
        flushOperand();
        while (!m_stack.empty()) {
            const COperator top = m_stack.back();
            m_stack.pop_back();
            if (top.type() == O::kOpen)
                return false;
            _emit(top);
        }
        return true;
    }

    bool quoted() const { return m_quoted; }
    bool afterCall() const { return m_afterCall; }

private:
    // Separators and parentheses only shape the list.
    void _emit(const COperator& op) {
        const int32_t code = op.type();
        if (code == O::kComma || code == O::kColon || code == O::kOpen || code == O::kClose)
            return;
        m_postfix.push_front(CToken(op));
    }

    void _pop() {
        _emit(m_stack.back());
        m_stack.pop_back();
    }

    void _stackStep(const COperator& c) {
        const int32_t code = c.type();
        if (code == O::kClose) {
            while (!m_stack.empty()) {
                const bool open = m_stack.back().type() == O::kOpen;
                _pop();
                if (open)
                    break;
            }
            return;
        }
        if (code == O::kColon) {
            _closeThenBranch();
        } else if (code != O::kOpen && !isPrefix(code)) {
            while (!m_stack.empty() && m_stack.back().type() != O::kOpen) {
                const int32_t top = level(m_stack.back().type());
                if (top < level(code) || (top == level(code) && !groupsRight(code)))
                    _pop();
                else
                    break;
            }
        }
        m_stack.push_back(c);
    }

    // Before a ":" everything of the then branch goes out, and so does an inner conditional that
    // already has its ":"; the "?" that the ":" belongs to stays.
    void _closeThenBranch() {
        while (!m_stack.empty()) {
            const int32_t top = m_stack.back().type();
            if (top == O::kOpen)
                return;
            if (top == O::kColon) {
                m_stack.pop_back();
                if (!m_stack.empty() && m_stack.back().type() == O::kQuestion)
                    _pop();
            } else if (level(top) < level(O::kQuestion)) {
                _pop();
            } else {
                return;
            }
        }
    }

    CTokenList& m_postfix;
    std::vector<COperator> m_stack;
    std::string m_pending;
    bool m_quoted = false;
    bool m_afterCall = false;
    // A leading minus negates, as after "=".
    int32_t m_previous = O::kAssign;
};

} // namespace

void CExpEval::parse(std::string text, CTokenList& postfix) {
    const std::string original = text;
    ltrim(text, ' ');
    ltrim(text, '[');
    rtrim(text, ' ');
    rtrim(text, ']');
    postfix.clear();
    if (text.empty())
        return;

    CInfixReader reader(postfix);
    bool scanFlag = true;
    size_t position = 0;
    // A hook that answers true twice at one place would never let the parse move on.
    size_t customAt = std::string::npos;
    while (position < text.size()) {
        COperator c;
        if (!reader.quoted())
            c = _nextOperator(text, position, scanFlag);
        if (c.type() == O::kCustomCall) {
            if (reader.afterCall() || customAt == position)
                c = COperator();
            else
                customAt = position;
        }
        if (c.type() == O::kUnknown)
            reader.character(text[position++]);
        else
            reader.op(c);
    }
    if (!reader.finish())
        HLX_THROW("CExpEval::parse", HLX_MSG("Cannot parse expression '%1'.").push(original),
                  HLX_MSG("Mismatched parentheses."));
    _isUsable(original, postfix);
}

COperator CExpEval::_nextOperator(const std::string& text, size_t& position, bool& scanFlag) {
    const std::string_view rest = std::string_view(text).substr(position);
    for (const auto& candidate : kScanOrder) {
        if (rest.substr(0, candidate.text.size()) == candidate.text) {
            position += candidate.text.size();
            scanFlag = true;
            return COperator(candidate.code);
        }
    }
    const bool custom = customOperator(scanFlag, rest);
    if (text[position] != ' ')
        scanFlag = false;
    return custom ? COperator(O::kCustomCall) : COperator();
}

CVariant CExpEval::_guessOperand(const std::string& text) {
    return guessOperand(text);
}

void CExpEval::_isUsable(const std::string& text, const CTokenList& postfix) {
    if (postfix.empty())
        HLX_THROW("CExpEval::_isUsable", HLX_MSG("Invalid expression."),
                  HLX_MSG("Expression '%1' evaluates to nothing.").push(text));
}

} // namespace hlx
