#include "oodb/CDBTransaction.h"

#include "oodb/CDBException.h"
#include "oodb/CDBPrecompiledStatement.h"
#include "oodb/CDBTableInterface.h"
#include "oodb/CDBTableInterfaceProxy.h"
#include "oodb/CDBTransParam.h"

CDBTransaction::CDBTransaction() = default;

CDBTransaction::CDBTransaction(CDBTableInterfaceProxy* owner, const CDBTransParam& param)
    : m_owner(owner), m_accessMode(param.accessMode() == 3 ? 2 : param.accessMode()) {
    _setTransaction(param);
}

CDBTransaction::~CDBTransaction() = default;

void CDBTransaction::reset(const CDBTransParam& param) {
    m_statements.clear();
    m_currentStatement = nullptr;
    _setTransaction(param);
}

void CDBTransaction::setStatement(int32_t cursor, CDBPrecompiledStatement* statement) {
    m_statements[cursor] = statement;
}

CDBPrecompiledStatement* CDBTransaction::statementAt(int32_t cursor) const {
    const auto it = m_statements.find(cursor);
    return it != m_statements.end() ? it->second : nullptr;
}

void CDBTransaction::setAccessMode(int32_t mode) {
    if (mode != 3)
        m_accessMode = mode;
}

bool CDBTransaction::isCompatible(int32_t requested) const {
    return requested == 3 || m_accessMode == 0 || m_accessMode == 1 || m_accessMode == requested;
}

bool CDBTransaction::atMost(int32_t level) const {
    return m_accessMode <= level;
}

CDBFieldCollection* CDBTransaction::fields() {
    return _requireStatement("CDBTransaction::fields")->fields();
}

CDBFieldCollection* CDBTransaction::fields() const {
    return _requireStatement("CDBTransaction::fields")->fields();
}

int32_t CDBTransaction::statementBackEndOperation8() {
    return _requireStatement("CDBTransaction::statementBackEndOperation8")->backEndOperation8();
}

CDBPrecompiledStatement* CDBTransaction::_requireStatement(const char* where) const {
    if (m_currentStatement == nullptr)
        hlx::raise<CDBException<14>>(HLX_SITE(where),
                                     HLX_MSG("Table '%1' has no current statement.")
                                         .push(m_owner != nullptr ? m_owner->tableName() : std::string()),
                                     HLX_MSG("No transaction has selected a statement."));
    return m_currentStatement;
}

void CDBTransaction::_setTransaction(const CDBTransParam& param) {
    const CDBTableInterface* table = m_owner != nullptr ? m_owner->tableInterface() : nullptr;
    for (const auto& [cursor, name] : param.statements()) {
        CDBPrecompiledStatement* found = table != nullptr ? table->statement(name) : nullptr;
        if (m_currentStatement == nullptr) {
            if (found == nullptr)
                hlx::raise<CDBException<5>>(HLX_SITE("CDBTransaction::_setTransaction"),
                                            HLX_MSG("Unable to find precompiled statement '%1'.").push(name),
                                            HLX_MSG("No such statement."));
            m_currentStatement = found;
        }
        m_statements[cursor] = found;
    }
    m_verify = param.verify();
}

bool CDBTransaction::_setTransaction(const std::string& name, bool start) {
    for (const auto& [cursor, statement] : m_statements) {
        // An absent binding (a statement the table did not know) has no name to compare.
        if (statement == nullptr || statement->name() != name)
            continue;
        m_currentStatement = statement;
        statement->setTransaction(this);
        if (start)
            this->start(m_accessMode, m_startArgument);
        return true;
    }
    hlx::raise<CDBException<5>>(HLX_SITE("CDBTransaction::_setTransaction"),
                                HLX_MSG("Failed to select precompiled statement '%1'.").push(name),
                                HLX_MSG("No such statement."));
}
