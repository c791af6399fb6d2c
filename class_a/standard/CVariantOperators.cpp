#include "standard/CException.h"
#include "standard/CVariant.h"

namespace hlx {

namespace {
using T = CVariantType;
} // namespace

enum class CVariant::operation_t { add, subtract, multiply, divide, bitOr, bitAnd, bitXor, invert, negate };

namespace {
struct COperationText {
    const char* name;
    const char* symbol;
    const char* where;
};

const COperationText& textOf(int operation) {
    static const COperationText texts[] = {
        {"addition", "+", "CVariant::operator+"},       {"subtraction", "-", "CVariant::operator-"},
        {"multiplication", "*", "CVariant::operator*"}, {"division", "/", "CVariant::operator/"},
        {"bitwise-or", "|", "CVariant::operator|"},     {"bitwise-and", "&", "CVariant::operator&"},
        {"bitwise-xor", "^", "CVariant::operator^"},    {"bitwise-inverse", "~", "CVariant::operator~"},
        {"unary-negation", "-", "CVariant::operator-"},
    };
    return texts[operation];
}

// The word for a type in operator failures: its name, but "endpoint" for "ip endpoint".
std::string valueWord(const CVariantType& type) {
    return type.type() == T::kEndpoint ? "endpoint" : type.string();
}
} // namespace

void CVariant::_illegal(operation_t operation) const {
    const COperationText& text = textOf(static_cast<int>(operation));
    if (!isKnown())
        HLX_THROW(text.where,
                  HLX_MSG("Cannot perform '%1' (%2) on %3 values.").push(text.name).push(text.symbol).push("variant"),
                  HLX_MSG("Left variant operand has unknown type."));
    HLX_THROW(
        text.where,
        HLX_MSG("Cannot perform '%1' (%2) on %3 values.").push(text.name).push(text.symbol).push(valueWord(m_type)),
        HLX_MSG("Illegal operation."));
}

bool CVariant::operator==(CVariant right) const {
    const bool leftKnown = isKnown();
    const bool rightKnown = right.isKnown();
    if (!leftKnown || !rightKnown)
        return leftKnown == rightKnown;
    right.convert(m_type, m_subtype);
    switch (m_type.type()) {
    case T::kIPAddress:
        return m_address == right.m_address;
    case T::kBoolean:
        return m_flag == right.m_flag;
    case T::kTime:
        return m_time == right.m_time;
    case T::kString:
        return m_text == right.m_text;
    case T::kByteSequence:
        return m_bytes == right.m_bytes;
    case T::kInteger:
        return m_integer == right.m_integer;
    case T::kEndpoint:
        return m_endpoint == right.m_endpoint;
    default:
        return m_uinteger == right.m_uinteger;
    }
}

bool CVariant::operator<(CVariant right) const {
    right.convert(m_type, m_subtype);
    switch (m_type.type()) {
    case T::kIPAddress:
        return m_address < right.m_address;
    case T::kTime:
        return m_time < right.m_time;
    case T::kString:
        // char_traits<char> compares bytes as unsigned values.
        return m_text < right.m_text;
    case T::kInteger:
        return m_integer < right.m_integer;
    case T::kUInteger:
        return m_uinteger < right.m_uinteger;
    case T::kUnknown:
        HLX_THROW("CVariant::operator<", HLX_MSG("Cannot perform 'less-than' (<) on variant values."),
                  HLX_MSG("Left variant operand has unknown type."));
    default:
        HLX_THROW("CVariant::operator<",
                  HLX_MSG("Cannot perform 'less-than' (<) on %1 values.").push(valueWord(m_type)),
                  HLX_MSG("Illegal operation."));
    }
}

bool CVariant::operator<=(const CVariant& right) const {
    return *this < right || *this == right;
}

bool CVariant::operator>(const CVariant& right) const {
    if (*this < right)
        return false;
    return !(*this == right);
}

bool CVariant::operator>=(const CVariant& right) const {
    return *this > right || *this == right;
}

CVariant CVariant::_arithmetic(operation_t operation, CVariant right) const {
    if (right.m_type != m_type || right.m_subtype != m_subtype)
        right.convert(m_type, m_subtype);
    CVariant result(*this);
    switch (m_type.type()) {
    case T::kIPAddress:
        switch (operation) {
        case operation_t::add:
            result.m_address = m_address + right.m_address;
            return result;
        case operation_t::subtract:
            result.m_address = m_address - right.m_address;
            return result;
        case operation_t::bitOr:
            result.m_address = m_address | right.m_address;
            return result;
        case operation_t::bitAnd:
            result.m_address = m_address & right.m_address;
            return result;
        case operation_t::bitXor:
            result.m_address = m_address ^ right.m_address;
            return result;
        default:
            break;
        }
        break;
    case T::kTime: {
        const int64_t a = m_time.value();
        const int64_t b = right.m_time.value();
        switch (operation) {
        case operation_t::add:
            result.m_time = m_time + b;
            return result;
        case operation_t::subtract:
            result.m_time = m_time - b;
            return result;
        case operation_t::multiply:
            result.m_time = m_time * b;
            return result;
        case operation_t::divide:
            if (b == 0 || (a == INT64_MIN && b == -1))
                HLX_THROW("CVariant::operator/", HLX_MSG("Cannot perform 'division' (/) on time values."),
                          HLX_MSG(b == 0 ? "Division by zero." : "Integer overflow."));
            result.m_time = a / b;
            return result;
        default:
            break;
        }
        break;
    }
    case T::kString:
        if (operation == operation_t::add) {
            result.m_text += right.m_text;
            return result;
        }
        break;
    case T::kByteSequence:
        if (operation == operation_t::add) {
            result.m_bytes += right.m_bytes;
            return result;
        }
        break;
    case T::kInteger: {
        const uint64_t a = static_cast<uint64_t>(m_integer);
        const uint64_t b = static_cast<uint64_t>(right.m_integer);
        switch (operation) {
        case operation_t::add:
            result.m_integer = static_cast<int64_t>(a + b);
            return result;
        case operation_t::subtract:
            result.m_integer = static_cast<int64_t>(a - b);
            return result;
        case operation_t::multiply:
            result.m_integer = static_cast<int64_t>(a * b);
            return result;
        case operation_t::divide:
            if (right.m_integer == 0 || (m_integer == INT64_MIN && right.m_integer == -1))
                HLX_THROW("CVariant::operator/", HLX_MSG("Cannot perform 'division' (/) on integer values."),
                          HLX_MSG(right.m_integer == 0 ? "Division by zero." : "Integer overflow."));
            result.m_integer = m_integer / right.m_integer;
            return result;
        case operation_t::bitOr:
            result.m_integer = m_integer | right.m_integer;
            return result;
        case operation_t::bitAnd:
            result.m_integer = m_integer & right.m_integer;
            return result;
        case operation_t::bitXor:
            result.m_integer = m_integer ^ right.m_integer;
            return result;
        default:
            break;
        }
        break;
    }
    case T::kUInteger: {
        const uint64_t a = m_uinteger;
        const uint64_t b = right.m_uinteger;
        switch (operation) {
        case operation_t::add:
            result.m_uinteger = a + b;
            return result;
        case operation_t::subtract:
            result.m_uinteger = a - b;
            return result;
        case operation_t::multiply:
            result.m_uinteger = a * b;
            return result;
        case operation_t::divide:
            if (b == 0)
                HLX_THROW("CVariant::operator/", HLX_MSG("Cannot perform 'division' (/) on uinteger values."),
                          HLX_MSG("Division by zero."));
            result.m_uinteger = a / b;
            return result;
        case operation_t::bitOr:
            result.m_uinteger = a | b;
            return result;
        case operation_t::bitAnd:
            result.m_uinteger = a & b;
            return result;
        case operation_t::bitXor:
            result.m_uinteger = a ^ b;
            return result;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    _illegal(operation);
}

CVariant CVariant::_unary(operation_t operation) const {
    CVariant result(*this);
    switch (m_type.type()) {
    case T::kIPAddress:
        if (operation == operation_t::invert) {
            result.m_address = ~m_address;
            return result;
        }
        break;
    case T::kInteger:
        if (operation == operation_t::invert)
            result.m_integer = ~m_integer;
        else
            result.m_integer = static_cast<int64_t>(UINT64_C(0) - static_cast<uint64_t>(m_integer));
        return result;
    case T::kUInteger:
        if (operation == operation_t::invert) {
            result.m_uinteger = ~m_uinteger;
        } else {
            result.m_integer = static_cast<int64_t>(UINT64_C(0) - m_uinteger);
            result.m_type = T::kInteger;
        }
        return result;
    default:
        break;
    }
    _illegal(operation);
}

CVariant CVariant::operator+(CVariant right) const {
    return _arithmetic(operation_t::add, std::move(right));
}

CVariant CVariant::operator-(CVariant right) const {
    return _arithmetic(operation_t::subtract, std::move(right));
}

CVariant CVariant::operator*(CVariant right) const {
    return _arithmetic(operation_t::multiply, std::move(right));
}

CVariant CVariant::operator/(CVariant right) const {
    return _arithmetic(operation_t::divide, std::move(right));
}

CVariant CVariant::operator|(CVariant right) const {
    return _arithmetic(operation_t::bitOr, std::move(right));
}

CVariant CVariant::operator&(CVariant right) const {
    return _arithmetic(operation_t::bitAnd, std::move(right));
}

CVariant CVariant::operator^(CVariant right) const {
    return _arithmetic(operation_t::bitXor, std::move(right));
}

CVariant CVariant::operator~() const {
    return _unary(operation_t::invert);
}

CVariant CVariant::operator-() const {
    return _unary(operation_t::negate);
}

CVariant CVariant::operator!() const {
    CVariant result(*this);
    result.convert(T::kBoolean);
    result.m_flag = !result.m_flag;
    return result;
}

CVariant CVariant::operator&&(CVariant right) const {
    CVariant result(*this);
    result.convert(T::kBoolean);
    right.convert(T::kBoolean);
    result.m_flag = result.m_flag && right.m_flag;
    return result;
}

CVariant CVariant::operator||(CVariant right) const {
    CVariant result(*this);
    result.convert(T::kBoolean);
    right.convert(T::kBoolean);
    result.m_flag = result.m_flag || right.m_flag;
    return result;
}

} // namespace hlx
