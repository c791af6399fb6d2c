#pragma once

#include "extended/CAppEvent.h"

#include <cstdint>
#include <string>

// An application event about a persistent object: an application event whose instance is the
// object's number, kept beside its decimal text. Its text form is the application event's.
class CPrstObjectEvent : public CAppEvent {
public:
    CPrstObjectEvent(const std::string& type, const std::string& eventClass, int32_t instance);
    CPrstObjectEvent(const CPrstObjectEvent& other) = default;
    CPrstObjectEvent& operator=(const CPrstObjectEvent& other) = default;
    ~CPrstObjectEvent() override;

    int32_t instanceNumber() const { return m_instanceNumber; }

private:
    int32_t m_instanceNumber;
};
