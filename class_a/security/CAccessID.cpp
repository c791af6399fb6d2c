#include "security/CAccessID.h"

#include "security/id_value.h"

CAccessID::~CAccessID() = default;

CAccessID& CAccessID::operator+=(const CAccessID& other) {
    m_id = hlx::wrappingSum(m_id, other.m_id);
    return *this;
}

CAccessID& CAccessID::operator-=(const CAccessID& other) {
    m_id = hlx::wrappingDifference(m_id, other.m_id);
    return *this;
}

CAccessID CAccessID::operator++(int) {
    CAccessID before(*this);
    ++*this;
    return before;
}

CAccessID CAccessID::operator--(int) {
    CAccessID before(*this);
    --*this;
    return before;
}

void CAccessID::setFromText(const std::string& text) {
    m_id = hlx::readLenientId(text);
}

std::string CAccessID::text() const {
    return std::to_string(m_id);
}

const std::string& passwordMask() {
    static const std::string mask = "**********";
    return mask;
}
