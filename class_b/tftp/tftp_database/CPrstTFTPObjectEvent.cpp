/*
 * Passes type, event class and operation unchanged to the generic event, adding no data.
 */
#include "tftp_database/CPrstTFTPObjectEvent.h"

CPrstTFTPObjectEvent::CPrstTFTPObjectEvent(const std::string& type, const std::string& eventClass, int32_t operation)
    : CPrstObjectEvent(type, eventClass, operation) {}

CPrstTFTPObjectEvent::~CPrstTFTPObjectEvent() = default;
