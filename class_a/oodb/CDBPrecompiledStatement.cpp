/*
 * Ties a statement's prepared mark to its source's change count, so a later change makes the
 * statement stale without any notice.
 */
#include "oodb/CDBPrecompiledStatement.h"

CIDBPreparedSource::~CIDBPreparedSource() = default;

CDBPrecompiledStatement::CDBPrecompiledStatement(void* owner) : m_owner(owner) {}

CDBPrecompiledStatement::~CDBPrecompiledStatement() = default;

void CDBPrecompiledStatement::markPrepared(const CIDBPreparedSource& source) {
    m_prepared.prepared = true;
    m_prepared.generation = source.generation();
}

void CDBPrecompiledStatement::markUnprepared(const CIDBPreparedSource& source) {
    m_prepared.prepared = false;
    m_prepared.generation = source.generation();
}

bool CDBPrecompiledStatement::isPreparedFor(const CIDBPreparedSource& source) const {
    // Prepared at generation 4, the statement no longer matches once the source reports 5.
    return m_prepared.matches(source.generation());
}
