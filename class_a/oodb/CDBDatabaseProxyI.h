#pragma once

#include "oodb/CDBTypeStringMap.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

// One connection to the database back end. The back end implements it; the layer keeps one per
// thread in the controller and counts the threads that registered a table with it. The layer calls
// createTable and the thread registration only while it holds the proxy's object lock (lock/unlock),
// so the set needs no lock of its own.
class CDBDatabaseProxyI {
public:
    explicit CDBDatabaseProxyI(intptr_t value);
    CDBDatabaseProxyI(const CDBDatabaseProxyI&) = delete;
    CDBDatabaseProxyI& operator=(const CDBDatabaseProxyI&) = delete;

    // The back end's own operations; the layer never calls them.
    virtual int32_t backEndOperation1() = 0;
    virtual int32_t backEndOperation2() = 0;
    virtual int32_t backEndOperation3() = 0;
    virtual int32_t backEndOperation4() = 0;
    virtual int32_t backEndOperation5() = 0;
    virtual int32_t backEndOperation6() = 0;
    virtual int32_t backEndOperation7() = 0;
    virtual int32_t backEndOperation8() = 0;
    virtual int32_t backEndOperation9() = 0;
    virtual int32_t backEndOperation10() = 0;
    virtual ~CDBDatabaseProxyI();
    // Called when the last registered thread has left the proxy.
    virtual int32_t close() = 0;
    // The object lock.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual int32_t createTable(const std::string& tableName, const CDBTypeStringMap& fields) = 0;
    // The back end's native database object; null here.
    virtual void* nativeDatabase();
    virtual intptr_t nativeHandle();
    // Called once on a freshly opened proxy with the controller's arguments.
    virtual int32_t init(int64_t first, void* second, int32_t third, bool makeDefault) = 0;

    // Threads are the platform's thread serials: a new thread never inherits a dead one's entry.
    void registerThread(uint64_t thread);
    // The number of threads left.
    int32_t deregisterThread(uint64_t thread);
    int32_t threadCount() const { return static_cast<int32_t>(m_threads->size()); }

    void setFirstFlag(bool flag) { m_firstFlag = flag; }
    bool firstFlag() const { return m_firstFlag; }
    void setSecondFlag(bool flag) { m_secondFlag = flag; }
    bool secondFlag() const { return m_secondFlag; }
    intptr_t value() const { return m_value; }
    void setThirdFlag(bool flag) { m_thirdFlag = flag; }
    bool thirdFlag() const { return m_thirdFlag; }

private:
    std::unique_ptr<std::set<uint64_t>> m_threads;
    bool m_firstFlag = false;
    bool m_secondFlag = false;
    intptr_t m_value;
    bool m_thirdFlag = true;
};
