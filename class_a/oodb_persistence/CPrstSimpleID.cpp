/*
 * Manages the key, prototype name and optional record that identify a row. Names are stored as
 * pointers to interned text, and equality compares those pointers, so a new name must pass through
 * hlx::interned_text before it is stored.
 */
#include "oodb_persistence/CPrstSimpleID.h"

#include "oodb/CDBConstants.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb_persistence/CPrstConstants.h"
#include "standard/hlx_text.h"

#include <utility>

CPrstSimpleID::CPrstSimpleID() : m_pk(-1), m_prototypeName(&hlx::interned_text(UNDEFINED_NAME())) {}

CPrstSimpleID::CPrstSimpleID(const std::string& prototypeName, int32_t pk)
    : m_pk(pk), m_prototypeName(&hlx::interned_text(prototypeName)) {}

CPrstSimpleID::CPrstSimpleID(const std::string& prototypeName, int32_t pk, const CDBResultPtr& record)
    : m_record(record), m_pk(pk), m_prototypeName(&hlx::interned_text(prototypeName)) {}

CPrstSimpleID::~CPrstSimpleID() = default;

CPrstSimpleID& CPrstSimpleID::operator=(const CPrstSimpleID& other) {
    // The copy is complete before this object changes, and self-assignment is harmless.
    CPrstSimpleID copy(other);
    swap(copy);
    return *this;
}

void CPrstSimpleID::swap(CPrstSimpleID& other) noexcept {
    std::swap(m_record, other.m_record);
    std::swap(m_pk, other.m_pk);
    std::swap(m_prototypeName, other.m_prototypeName);
}

void CPrstSimpleID::setPrototypeName(const std::string& name) {
    m_prototypeName = &hlx::interned_text(name);
}

// Leaves the same state as the default constructor.
void CPrstSimpleID::reset() {
    m_record.release();
    m_pk = -1;
    m_prototypeName = &hlx::interned_text(UNDEFINED_NAME());
}

int32_t CPrstSimpleID::setRecord(const CDBResultPtr& record) {
    m_record = record;
    // The key follows the record even when one was set before: an id with key 7 that is given a
    // null record ends with -1. The prototype name is left alone, so the caller keeps it in step.
    m_pk = record.isNull() ? -1 : pkOf(*record);
    return m_pk;
}

int32_t CPrstSimpleID::pkOf(const CDBResultClone& record) {
    return record.getLong(PRIMARY_KEY_NAME(), -1);
}

// A record without a prototype is a prototype's own, named after its table.
const std::string& CPrstSimpleID::prototypeNameOf(const CDBResultClone& record) {
    return record.prototype() != nullptr ? record.prototype()->name() : record.tableName();
}
