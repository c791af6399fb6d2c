#pragma once

#include "security/CDomainID.h"

#include <string>

// The domain identifier of the console plug-in, with the built-in "All devices" domain.
class CExtDomainID : public CDomainID {
public:
    CExtDomainID(int32_t id) : CDomainID(id) {}
    CExtDomainID(const CDomainID& other) : CDomainID(other) {}
    CExtDomainID(const CExtDomainID& other) = default;
    CExtDomainID& operator=(const CExtDomainID& other) = default;
    ~CExtDomainID() override;

    static CDomainID allDevices() { return CDomainID(2, device); }
    // Reserved; nothing uses it yet.
    static CDomainID reserved() { return CDomainID(-2, device); }
    static std::string allDevicesName() { return "All devices"; }
};
