#pragma once

#include "prst_generic/CPrstObjectEvent.h"

#include <cstdint>
#include <string>

// An application event about a persistent object of the TFTP policy database.
class CPrstTFTPObjectEvent : public CPrstObjectEvent {
public:
    CPrstTFTPObjectEvent(const std::string& type, const std::string& eventClass, int32_t operation);
    CPrstTFTPObjectEvent(const CPrstTFTPObjectEvent& other) = default;
    CPrstTFTPObjectEvent& operator=(const CPrstTFTPObjectEvent& other) = default;
    ~CPrstTFTPObjectEvent() override;
};
