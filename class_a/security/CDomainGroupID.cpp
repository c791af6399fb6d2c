#include "security/CDomainGroupID.h"

#include "security/id_value.h"

CDomainGroupID::~CDomainGroupID() = default;

CDomainGroupID& CDomainGroupID::operator+=(const CDomainGroupID& other) {
    m_id = hlx::wrappingSum(m_id, other.m_id);
    return *this;
}

CDomainGroupID& CDomainGroupID::operator-=(const CDomainGroupID& other) {
    m_id = hlx::wrappingDifference(m_id, other.m_id);
    return *this;
}

CDomainGroupID CDomainGroupID::operator++(int) {
    CDomainGroupID before(*this);
    ++*this;
    return before;
}

CDomainGroupID CDomainGroupID::operator--(int) {
    CDomainGroupID before(*this);
    --*this;
    return before;
}

void CDomainGroupID::setFromText(const std::string& text) {
    m_id = hlx::readLenientId(text);
}

std::string CDomainGroupID::text() const {
    return std::to_string(m_id);
}

const std::string& CDomainGroupID::allName() {
    static const std::string name = "All";
    return name;
}

const std::string& CDomainGroupID::operatorsName() {
    static const std::string name = "Operators";
    return name;
}

const std::string& CDomainGroupID::deviceSpecificName() {
    static const std::string name = "Device Specific";
    return name;
}
