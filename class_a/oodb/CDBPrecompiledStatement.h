#pragma once

#include "oodb/CDBTypeStringMap.h"

#include <cstdint>
#include <string>

class CDBFieldCollection;
class CDBTransaction;

// Something whose state a statement is prepared for: the back end counts its changes.
class CIDBPreparedSource {
public:
    virtual ~CIDBPreparedSource();

    virtual int32_t generation() const = 0;
};

// A statement that a back end precompiled for a table. The layer keeps whether it was prepared for
// the current state of its source.
class CDBPrecompiledStatement {
public:
    explicit CDBPrecompiledStatement(void* owner);
    CDBPrecompiledStatement(const CDBPrecompiledStatement&) = delete;
    CDBPrecompiledStatement& operator=(const CDBPrecompiledStatement&) = delete;

    virtual const std::string& ownText() = 0;
    virtual CDBFieldCollection* fields() = 0;
    virtual int32_t backEndOperation1() = 0;
    virtual const std::string& name() = 0;
    virtual int32_t backEndOperation2() = 0;
    virtual bool prepare(const std::string& name, const std::string& text, const std::string& fieldList,
                         const CDBTypeStringMap& types, int32_t appendMode, const std::string& ownText) = 0;
    virtual int32_t backEndOperation3() = 0;
    virtual int32_t backEndOperation4() = 0;
    virtual int32_t backEndOperation5() = 0;
    virtual int32_t backEndOperation6() = 0;
    virtual int32_t backEndOperation7() = 0;
    virtual int32_t backEndOperation8() = 0;
    virtual int32_t backEndOperation9() = 0;
    virtual ~CDBPrecompiledStatement();

    CDBTransaction* transaction() const { return m_transaction; }
    void setTransaction(CDBTransaction* transaction) { m_transaction = transaction; }
    intptr_t statementValue() const { return m_statementValue; }
    void setStatementValue(intptr_t value) { m_statementValue = value; }
    void* owner() const { return m_owner; }

    void markPrepared(const CIDBPreparedSource& source);
    void markUnprepared(const CIDBPreparedSource& source);
    // Set, and for the source's current generation.
    bool isPreparedFor(const CIDBPreparedSource& source) const;

private:
    // Whether and for which generation of its source the statement was prepared.
    struct CPreparedState {
        bool prepared = false;
        int32_t generation = 0;

        void clear() {
            prepared = false;
            generation = 0;
        }
        bool matches(int32_t current) const { return prepared && generation == current; }
    };

    CDBTransaction* m_transaction = nullptr;
    intptr_t m_statementValue = 0;
    void* m_owner;
    CPreparedState m_prepared;
};
