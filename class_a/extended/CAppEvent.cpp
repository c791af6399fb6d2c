#include "extended/CAppEvent.h"

#include "platform/thread_id.h"
#include "standard/CStringMap.h"

#include <cinttypes>
#include <cstdio>

#define HLX_EVENT_NAME(accessor, text)                                                                                 \
    const std::string& CAppEvent::accessor() {                                                                         \
        static const std::string name(text);                                                                           \
        return name;                                                                                                   \
    }

HLX_EVENT_NAME(anyName, "*")
HLX_EVENT_NAME(subscriptionName, "subscription")
HLX_EVENT_NAME(configName, "config")
HLX_EVENT_NAME(beginTransName, "begin_trans")
HLX_EVENT_NAME(endTransName, "end_trans")
HLX_EVENT_NAME(prepareTransName, "prepare_trans")
HLX_EVENT_NAME(abortTransName, "abort_trans")
HLX_EVENT_NAME(addName, "add")
HLX_EVENT_NAME(delName, "del")
HLX_EVENT_NAME(modifyName, "modify")
HLX_EVENT_NAME(controlName, "control")

namespace {
std::string decimal(int32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "%" PRId32, n);
    return text;
}
} // namespace

CAppEvent::CAppEvent(const std::string& type, const std::string& eventClass, const std::string& instance)
    : m_type(type), m_class(eventClass), m_instance(instance), m_time(hlx::CTimeT::now()),
      m_creatorThread(hlx::platform::threadId()) {}

CAppEvent::CAppEvent(const std::string& type, const std::string& eventClass, int32_t instance)
    : CAppEvent(type, eventClass, decimal(instance)) {}

CAppEvent::~CAppEvent() = default;

void CAppEvent::reset() {
    m_type.clear();
    m_class.clear();
    m_instance.clear();
    m_time = 0;
    m_creatorThread = 0;
}

void CAppEvent::toStringMap(hlx::CStringMap& map) const {
    map.set("event_type", m_type);
    map.set("event_class", m_class);
    map.set("event_instance", m_instance);
    map.set("event_time", m_time.dateUTC());
    map.set("event_sequence", m_sequence);
}
