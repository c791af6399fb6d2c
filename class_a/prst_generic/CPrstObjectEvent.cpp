#include "prst_generic/CPrstObjectEvent.h"

CPrstObjectEvent::CPrstObjectEvent(const std::string& type, const std::string& eventClass, int32_t instance)
    : CAppEvent(type, eventClass, instance), m_instanceNumber(instance) {}

CPrstObjectEvent::~CPrstObjectEvent() = default;
