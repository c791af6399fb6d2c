#pragma once

#include "oodb/CDBTypeStringMap.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CDBAbstractFactoryThreadFacade;
class CDBErrorCodeMap;
class CDBInternalTransaction;
class CDBPrecompiledStatement;
class CDBTableInterfaceProxy;
class CDBTagSpec;
class CDBTagSpecs;

// One thread's view of one table of the back end: the table's two field maps, the result types of
// the SQL functions, its precompiled statements by name, and the navigation that the numeric key
// context drives. Status codes: 0 success, 2 no such record or the end, anything else a failure.
class CDBTableInterface {
public:
    using statements_t = std::map<std::string, CDBPrecompiledStatement*>;

    CDBTableInterface(CDBTableInterfaceProxy* owner, const CDBTypeStringMap& firstFields,
                      const CDBTypeStringMap& secondFields);
    CDBTableInterface(const CDBTableInterface&) = delete;
    CDBTableInterface& operator=(const CDBTableInterface&) = delete;

    virtual void hook1() {}
    virtual void endWork(int32_t value) = 0;
    virtual int32_t backEndOperation1() = 0;
    virtual void finishKeyUpdate() = 0;
    virtual int32_t backEndOperation2() = 0;
    virtual bool isEmpty() = 0;
    // Whether the current row is marked deleted.
    virtual bool rowDeleted() = 0;
    virtual int32_t backEndOperation4() = 0;
    virtual int32_t recordNumber() { return -1; }
    virtual bool checkFirst() = 0;
    virtual bool checkSecond() = 0;
    virtual int32_t seekRange(const hlx::CStringMap& bounds) = 0;
    virtual int32_t seek(const std::string& key) = 0;
    // Opens the index file of a tag holder for the lookups; false when it cannot.
    virtual bool openIndex(const std::string& fileName, const CDBTagSpecs& tags) = 0;
    virtual int32_t seekNext(const std::string& key) = 0;
    virtual void selectTag(const std::string& tag, int32_t flag) = 0;
    virtual int32_t next() = 0;
    virtual int32_t backEndOperation6() = 0;
    virtual void hook2() {}
    virtual int32_t first() = 0;
    virtual int32_t backEndOperation7() = 0;
    virtual bool atEnd() { return false; }
    virtual void hook3() {}
    virtual void hook4() {}
    virtual int32_t query1() { return 0; }
    virtual int32_t query2() { return 0; }
    virtual int32_t flush() = 0;
    virtual ~CDBTableInterface();

    // Builds the statement text of the tag spec and has the back end precompile it; true once it is
    // stored. A name stored already is logged and keeps its first statement.
    bool create(const std::string& name, const CDBTagSpec& spec, const CDBTypeStringMap& types);
    void deleteStmnt(const std::string& name);
    bool hasStatement(const std::string& name) const;
    // Null for a name that is not stored.
    CDBPrecompiledStatement* statement(const std::string& name) const;
    // The key as "%lf" (six decimals) to the text forms.
    int32_t seek(double key);
    int32_t seekNext(double key);
    bool fieldMapsEqual(const CDBTableInterface& other) const;

    CDBTypeStringMap& firstFieldMap() { return m_firstFields; }
    CDBTypeStringMap& secondFieldMap() { return m_secondFields; }
    const CDBTypeStringMap& secondFieldMap() const { return m_secondFields; }
    void setFirstFieldMap(const hlx::CStringMap& fields) { m_firstFields = fields; }
    void setSecondFieldMap(const hlx::CStringMap& fields) { m_secondFields = fields; }
    CDBTableInterfaceProxy* owner() const { return m_owner; }
    CDBErrorCodeMap* errorCodeMap() const { return m_errorCodeMap; }

protected:
    // 100000 x group + cursor; a statement without a cursor draws a running number (modulo 100000)
    // above 100000000 and keeps the group of the last spec that named one.
    int32_t statementNumber(const CDBTagSpec& spec);

private:
    void _store(const std::string& name, std::unique_ptr<CDBPrecompiledStatement> statement);
    static std::string _keyText(double key);

    CDBTypeStringMap m_firstFields;
    CDBTypeStringMap m_secondFields;
    CDBTypeStringMap m_functionTypes;
    CDBTableInterfaceProxy* m_owner;
    statements_t m_statements;
    CDBErrorCodeMap* m_errorCodeMap = nullptr;
    int32_t m_unused = 0;
    CDBInternalTransaction* m_internalTransaction = nullptr;
    int32_t m_statementCounter = 0;
    int32_t m_lastGroup = -1;
    CDBAbstractFactoryThreadFacade* m_facade = nullptr;
};
