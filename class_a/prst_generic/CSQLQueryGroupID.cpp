#include "prst_generic/CSQLQueryGroupID.h"

#include "security/id_value.h"

CSQLQueryGroupID::~CSQLQueryGroupID() = default;

CSQLQueryGroupID& CSQLQueryGroupID::operator+=(const CSQLQueryGroupID& other) {
    m_id = hlx::wrappingSum(m_id, other.m_id);
    return *this;
}

CSQLQueryGroupID& CSQLQueryGroupID::operator-=(const CSQLQueryGroupID& other) {
    m_id = hlx::wrappingDifference(m_id, other.m_id);
    return *this;
}

CSQLQueryGroupID CSQLQueryGroupID::operator++(int) {
    CSQLQueryGroupID before(*this);
    ++*this;
    return before;
}

CSQLQueryGroupID CSQLQueryGroupID::operator--(int) {
    CSQLQueryGroupID before(*this);
    --*this;
    return before;
}

void CSQLQueryGroupID::fromText(const std::string& text) {
    m_id = hlx::readLenientId(text);
}

std::string CSQLQueryGroupID::text() const {
    return std::to_string(m_id);
}
