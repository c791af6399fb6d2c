#include "prst_generic/CPrstIPAddress.h"

#include "prst_generic/CPrstGenericNames.h"

namespace {
const char* const kAddressIP = "[__DB_TYPE_IP_ADDRESS__]";
const char* const kAddressLong = "[__DB_TYPE_LONG__]";
const char* const kAddressString = "[__DB_TYPE_STRING__]";
} // namespace

std::string CPrstIPAddress::classNameConstant() {
    return IP_ADDRESS_CLASS_NAME();
}

CPrstIPAddress::CPrstIPAddress(CPrstController* controller, bool persistent)
    : CIPersistentObject(controller, classNameConstant(), false, ADDRESS_TABLE_NAME(), ADDRESS_TABLE_NAME(), persistent),
      m_address("ADDR", kAddressIP, ADDRESS_TABLE_NAME(), hlx::CIPAddress("0.0.0.0"), this),
      m_sourcePK("SRC_PK", kAddressLong, ADDRESS_TABLE_NAME(), -1, this),
      m_sourceTable("SRC_TABLE", kAddressString, ADDRESS_TABLE_NAME(), std::string(), this) {}

CPrstIPAddress::CPrstIPAddress(CPrstController* controller, const CPrstID& id, bool persistent)
    : CIPersistentObject(controller, id, ADDRESS_TABLE_NAME(), persistent),
      m_address("ADDR", kAddressIP, ADDRESS_TABLE_NAME(), hlx::CIPAddress("0.0.0.0"), this),
      m_sourcePK("SRC_PK", kAddressLong, ADDRESS_TABLE_NAME(), -1, this),
      m_sourceTable("SRC_TABLE", kAddressString, ADDRESS_TABLE_NAME(), std::string(), this) {}

CPrstIPAddress::~CPrstIPAddress() = default;

bool CPrstIPAddress::fromString(const std::string& text) {
    setAddress(hlx::CIPAddress(text));
    return true;
}

std::string CPrstIPAddress::string() const {
    return address().string();
}

CPrstIPAddress* CPrstIPAddress::newInstance(const CPrstID& id, bool persistent) {
    return new CPrstIPAddress(controller(), id, persistent);
}

CPrstIPAddress* CPrstIPAddress::newInstance(bool persistent) {
    return new CPrstIPAddress(controller(), persistent);
}
