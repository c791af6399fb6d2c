#include "oodb/CDBTagSpec.h"

#include <utility>

CDBTagSpec::CDBTagSpec() = default;

CDBTagSpec::CDBTagSpec(const CDBTagSpec& other)
    : m_statement(other.m_statement), m_argNames(other.m_argNames), m_argTypes(other.m_argTypes), m_name(other.m_name),
      m_cursorNumber(other.m_cursorNumber), m_cursorClause(other.m_cursorClause),
      m_statementType(other.m_statementType), m_transactionKind(other.m_transactionKind),
      m_tableNumber(other.m_tableNumber),
      m_adapterInfo(other.m_adapterInfo ? std::make_unique<CDBAdapterInfo>(*other.m_adapterInfo) : nullptr) {}

CDBTagSpec& CDBTagSpec::operator=(const CDBTagSpec& other) {
    CDBTagSpec copy(other);
    swap(copy);
    return *this;
}

CDBTagSpec::~CDBTagSpec() = default;

void CDBTagSpec::swap(CDBTagSpec& other) noexcept {
    using std::swap;
    swap(m_statement, other.m_statement);
    swap(m_argNames, other.m_argNames);
    swap(m_argTypes, other.m_argTypes);
    swap(m_name, other.m_name);
    swap(m_cursorNumber, other.m_cursorNumber);
    swap(m_cursorClause, other.m_cursorClause);
    swap(m_statementType, other.m_statementType);
    swap(m_transactionKind, other.m_transactionKind);
    swap(m_tableNumber, other.m_tableNumber);
    swap(m_adapterInfo, other.m_adapterInfo);
}

void CDBTagSpec::setAdapterInfo(CDBAdapterInfo* info) {
    if (info != m_adapterInfo.get())
        m_adapterInfo.reset(info);
}
