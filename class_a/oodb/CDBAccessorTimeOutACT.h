#pragma once

#include <atomic>
#include <cstdint>

class CDBAccessorI;

// The token of an accessor's lock timer: the accessor and the thread whose hold the timer guards.
// Arming sets the thread from the accessor's thread while the manager's thread may read it.
class CDBAccessorTimeOutACT {
public:
    CDBAccessorTimeOutACT() = default;
    CDBAccessorTimeOutACT(const uint64_t& thread, CDBAccessorI* accessor) : m_thread(thread), m_accessor(accessor) {}
    virtual ~CDBAccessorTimeOutACT();

    uint64_t threadId() const { return m_thread.load(); }
    void setThreadId(const uint64_t& thread) { m_thread.store(thread); }
    CDBAccessorI* accessor() const { return m_accessor.load(); }
    void setAccessor(CDBAccessorI* accessor) { m_accessor.store(accessor); }

private:
    std::atomic<uint64_t> m_thread{0};
    std::atomic<CDBAccessorI*> m_accessor{nullptr};
};
