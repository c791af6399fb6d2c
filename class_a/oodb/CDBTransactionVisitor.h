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
// The walk goes over the prototype's pool in key order; entries are the records of a transaction.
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
    // The following record of the pool, with the skip flag set passing over those with the
    // end-of-table mark; counts the step. Null at the pool's end, from the record limit on, and
    // without fetch.
    virtual CDBResultClone* next(bool fetch);
    virtual int32_t query1() { return 0; }
    // Starts at the prototype's first record with the prototype's skip flag; that record, or null for
    // an empty pool or without fetch. The count does not change.
    virtual CDBResultClone* first(bool fetch, CDBResultPrototype* prototype);
    // Each record into the prototype's pool under its key, unless the key is pooled already.
    virtual void adoptRecords(const CDBResultList& records, CDBResultPrototype* prototype);
    // A new visitor of the same kind, owned by the caller.
    virtual CDBTransactionVisitor* clone() = 0;
    virtual int32_t backEndOperation1() = 0;
    virtual int32_t backEndOperation2() = 0;
    // Deletes the result list and the back-end object.
    virtual ~CDBTransactionVisitor();
    // Each entry's record takes the state as its state flag and its foreign keys' stale marks.
    virtual void applyState(int32_t state, const entries_t& entries);
    // Modes 0, 3, 6, 7 and 9 always may; the others only over a prototype without records.
    virtual bool mayProceed(CDBResultPrototype* prototype);
    virtual void hook5() {}
    virtual std::string query2() { return std::string(); }
    virtual void hook6() {}
    // The current row into the record; at the table's end the record gets the end-of-table mark and
    // its state flag. Returns whether the table is at its end.
    virtual bool readRecord(CDBResultPtr& record, CDBDataPtr* data);
    virtual bool readRecord(CDBResultClone* record, CDBDataPtr* data);
    virtual bool writeRecord(CDBResultClone* record, CDBDataPtr* data);
    // The owner-thread mark of the accessor of the record's data pointer; nothing without one.
    virtual void claimTable(CDBResultClone* record);
    virtual CDBAccessorI* releaseTable(CDBResultClone* record);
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
    // The flag of the iterator that first copied.
    void setSkipFlag(bool skip) { m_iterator.setSkip(skip); }
    CDBResultList* resultList() const { return m_resultList; }
    // Deletes the current list and takes the given one.
    void setResultList(CDBResultList* list);
    void clearResultList();
    void append(void* entry) { m_entries.push_back(entry); }
    void clearList() { m_entries.clear(); }
    // Clears the end-of-table mark of each entry's record.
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
    static CDBAccessorI* _accessorOf(const CDBResultClone* record);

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
    CDBResultPrototype::CPoolIterator m_iterator;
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
