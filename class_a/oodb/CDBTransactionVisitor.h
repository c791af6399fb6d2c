#pragma once

#include "oodb/CDBResultPrototype.h"

#include <cstdint>
#include <list>
#include <string>

class CDBAccessorI;
class CDBDataPtr;
class CDBResultClone;
class CDBResultList;
class CDBResultPtr;

// Walks the records of a result prototype for a transaction; a back end extends it with its own
// steps. Made by the back end through the facade with a visitor number; sessions hand out clones.
// The walk and the record operations are still to be given their bodies here; until then a back end
// supplies them.
class CDBTransactionVisitor {
public:
    // An owned object of the back end's.
    class CBackEndObject {
    public:
        virtual ~CBackEndObject();
    };
    using entries_t = std::list<void*>;

    CDBTransactionVisitor();
    CDBTransactionVisitor(const CDBTransactionVisitor&) = delete;
    CDBTransactionVisitor& operator=(const CDBTransactionVisitor&) = delete;

    virtual void hook1() {}
    virtual void hook2() {}
    virtual void hook3() {}
    virtual void hook4() {}
    virtual CDBResultClone* next(bool fetch) = 0;
    virtual int32_t query1() { return 0; }
    virtual CDBResultClone* first(bool fetch, CDBResultPrototype* prototype) = 0;
    virtual void adoptRecords(const CDBResultList& records, CDBResultPrototype* prototype) = 0;
    // A new visitor of the same kind, owned by the caller.
    virtual CDBTransactionVisitor* clone() = 0;
    virtual int32_t backEndOperation1() = 0;
    virtual int32_t backEndOperation2() = 0;
    // Deletes the result list and the back-end object.
    virtual ~CDBTransactionVisitor();
    virtual void applyState(int32_t state, const entries_t& entries) = 0;
    virtual bool mayProceed(CDBResultPrototype* prototype) = 0;
    virtual void hook5() {}
    virtual std::string query2() { return std::string(); }
    virtual void hook6() {}
    virtual bool readRecord(CDBResultPtr& record, CDBDataPtr* data) = 0;
    virtual bool readRecord(CDBResultClone* record, CDBDataPtr* data) = 0;
    virtual bool writeRecord(CDBResultClone* record, CDBDataPtr* data) = 0;
    virtual void claimTable(CDBResultClone* record) = 0;
    virtual CDBAccessorI* releaseTable(CDBResultClone* record) = 0;
    virtual void hook7() {}
    virtual void hook8() {}
    virtual bool query3() { return false; }

    int32_t count() const { return m_count; }
    void setCount(int32_t count) { m_count = count; }
    void incrementCount() { ++m_count; }
    int32_t recordLimit() const { return m_recordLimit; }
    void setRecordLimit(int32_t limit) { m_recordLimit = limit; }
    int32_t mode() const { return m_mode; }
    void setMode(int32_t mode) { m_mode = mode; }
    void* sharedContext() const { return m_sharedContext; }
    void setSharedContext(void* context) { m_sharedContext = context; }
    CDBResultPrototype* visitedPrototype() const { return m_visitedPrototype; }
    void setVisitedPrototype(CDBResultPrototype* prototype) { m_visitedPrototype = prototype; }
    void setSkipFlag(bool skip) { m_skip = skip; }
    CDBResultList* resultList() const { return m_resultList; }
    // Deletes the current list and takes the given one.
    void setResultList(CDBResultList* list);
    void clearResultList();
    void append(void* entry) { m_entries.push_back(entry); }
    void clearList() { m_entries.clear(); }
    void clearEndMarks(const entries_t& entries);

    bool flag1() const { return m_flag1; }
    void setFlag1(bool flag) { m_flag1 = flag; }
    std::string& firstText() { return m_firstText; }
    std::string& secondText() { return m_secondText; }
    bool flag2() const { return m_flag2; }
    void setFlag2(bool flag) { m_flag2 = flag; }
    CBackEndObject* backEndObject() const { return m_backEndObject; }
    void setBackEndObject(CBackEndObject* object) { m_backEndObject = object; }
    std::string& columns() { return m_columns; }
    int32_t firstNumber() const { return m_firstNumber; }
    void setFirstNumber(int32_t number) { m_firstNumber = number; }
    int32_t secondNumber() const { return m_secondNumber; }
    void setSecondNumber(int32_t number) { m_secondNumber = number; }
    entries_t& entries() { return m_entries; }
    std::string& thirdText() { return m_thirdText; }
    std::string& fourthText() { return m_fourthText; }
    int64_t value64() const { return m_value64; }
    void setValue64(int64_t value) { m_value64 = value; }
    int32_t thirdNumber() const { return m_thirdNumber; }
    void setThirdNumber(int32_t number) { m_thirdNumber = number; }
    int32_t fourthNumber() const { return m_fourthNumber; }
    void setFourthNumber(int32_t number) { m_fourthNumber = number; }

private:
    int32_t m_count = 0;
    bool m_flag1 = true;
    int32_t m_recordLimit = 200000;
    std::string m_firstText;
    std::string m_secondText;
    bool m_flag2 = true;
    CBackEndObject* m_backEndObject = nullptr;
    std::string m_columns = "*";
    int32_t m_firstNumber = 1;
    int32_t m_secondNumber = 0;
    entries_t m_entries;
    bool m_skip = true;
    bool m_flag3 = false;
    void* m_pointer1 = nullptr;
    CDBResultList* m_resultList = nullptr;
    std::string m_thirdText;
    CDBResultPrototype* m_visitedPrototype = nullptr;
    int32_t m_mode = 1;
    bool m_flag4 = false;
    int64_t m_value64 = -1;
    int32_t m_thirdNumber = -1;
    bool m_flag5 = false;
    void* m_pointer2 = nullptr;
    std::string m_fourthText;
    bool m_flag6 = true;
    void* m_sharedContext = nullptr;
    int32_t m_fourthNumber = 2;
    bool m_flag7 = false;
};
