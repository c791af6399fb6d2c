#pragma once

#include <atomic>
#include <cstdint>

class CDBController;

// The token of a controller's lock timer: the controller and the hold that the timer guards, named by
// its thread and its number. Arming sets the hold from the holder's thread while the manager's thread
// may read it.
class CDBAccessorTimeOutACT {
public:
    CDBAccessorTimeOutACT() = default;
    CDBAccessorTimeOutACT(const uint64_t& thread, CDBController* controller, uint64_t hold = 0)
        : m_thread(thread), m_controller(controller), m_hold(hold) {}
    virtual ~CDBAccessorTimeOutACT();

    uint64_t threadId() const { return m_thread.load(); }
    void setThreadId(const uint64_t& thread) { m_thread.store(thread); }
    CDBController* controller() const { return m_controller.load(); }
    void setController(CDBController* controller) { m_controller.store(controller); }
    uint64_t hold() const { return m_hold.load(); }
    void setHold(uint64_t hold) { m_hold.store(hold); }

private:
    std::atomic<uint64_t> m_thread{0};
    std::atomic<CDBController*> m_controller{nullptr};
    std::atomic<uint64_t> m_hold{0};
};
