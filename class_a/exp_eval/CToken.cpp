#include "exp_eval/CToken.h"

CToken::~CToken() = default;

bool CToken::operator==(const CToken& other) const {
    if (isOperator() != other.isOperator())
        return false;
    if (isOperator())
        return m_operator.type() == other.m_operator.type();
    // Values of different types are different tokens; comparing them would convert one to the
    // other's type, which can fail.
    if (m_operand.type() != other.m_operand.type() || m_operand.subtype() != other.m_operand.subtype())
        return false;
    return !m_operand.isKnown() || m_operand == other.m_operand;
}

std::string CToken::text() const {
    return isOperator() ? m_operator.text() : m_operand.string();
}
