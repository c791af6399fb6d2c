#pragma once

#include "standard/CTimeT.h"

#include <cstdint>
#include <string>

namespace hlx {
class CStringMap;
}

// The record of one application event: something of a kind (add, modify, ...) happened to one instance
// of a class of objects. Built on one thread, then only read, by subscribers through shared pointers.
class CAppEvent {
public:
    // The kind names; each call returns the same string object.
    static const std::string& anyName();
    static const std::string& subscriptionName();
    static const std::string& configName();
    static const std::string& beginTransName();
    static const std::string& endTransName();
    static const std::string& prepareTransName();
    static const std::string& abortTransName();
    static const std::string& addName();
    static const std::string& delName();
    static const std::string& modifyName();
    static const std::string& controlName();

    // The time is now, the sequence 0 and the creator the calling thread.
    CAppEvent(const std::string& type, const std::string& eventClass, const std::string& instance);
    CAppEvent(const std::string& type, const std::string& eventClass, int32_t instance);
    CAppEvent(const CAppEvent& other) = default;
    CAppEvent& operator=(const CAppEvent& other) = default;
    virtual ~CAppEvent();

    // Writes event_type, event_class, event_instance, event_time (UTC date text) and event_sequence,
    // replacing those keys and keeping the others. Derived events add their own keys.
    virtual void toStringMap(hlx::CStringMap& map) const;

    // Empties the texts and zeroes the time and the creator thread; the sequence stays.
    void reset();

    const std::string& type() const { return m_type; }
    const std::string& eventClass() const { return m_class; }
    const std::string& instance() const { return m_instance; }
    const hlx::CTimeT& time() const { return m_time; }
    uint32_t sequence() const { return m_sequence; }
    void setSequence(uint32_t sequence) { m_sequence = sequence; }
    uint32_t creatorThread() const { return m_creatorThread; }

private:
    std::string m_type;
    std::string m_class;
    std::string m_instance;
    hlx::CTimeT m_time;
    uint32_t m_sequence = 0;
    uint32_t m_creatorThread = 0;
};
