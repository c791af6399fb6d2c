#pragma once

#include "exp_eval/COperator.h"
#include "standard/CVariant.h"

#include <cstdint>
#include <deque>
#include <string>

// One element of a postfix list: an operator or an operand value.
class CToken {
public:
    enum kind_t : int32_t {
        kEmpty = 0,
        kOperator = 1,
        kOperand = 2,
    };

    CToken() = default;
    CToken(const CToken& other) = default;
    CToken(const hlx::CVariant& operand) : m_kind(kOperand), m_operand(operand) {}
    CToken(const COperator& op) : m_kind(kOperator), m_operator(op) {}
    CToken& operator=(const CToken& other) = default;
    virtual ~CToken();

    bool isOperator() const { return m_kind == kOperator; }
    COperator& getOperator() { return m_operator; }
    const COperator& getOperator() const { return m_operator; }
    hlx::CVariant& getOperand() { return m_operand; }
    const hlx::CVariant& getOperand() const { return m_operand; }

    // Operators by code, operands by type, subtype and value.
    bool operator==(const CToken& other) const;
    bool operator!=(const CToken& other) const { return !(*this == other); }

    std::string text() const;

private:
    int32_t m_kind = kEmpty;
    hlx::CVariant m_operand;
    COperator m_operator;
};

// A postfix list as the parser leaves it: the first token emitted is at the back.
using CTokenList = std::deque<CToken>;
