#include "security/CDomainID.h"

#include "security/id_value.h"
#include "standard/CException.h"
#include "standard/CNumberConversion.h"
#include "standard/CStringMap.h"

CDomainID::~CDomainID() = default;

void CDomainID::fromString(const std::string& text) {
    const hlx::CStringMap map(text, "\n", 0, false);
    setFromText(map.get("id"));
    setType(fromDomainTypeString(map.get("type")));
}

std::string CDomainID::toString() const {
    hlx::CStringMap map(false);
    map.set("id", id());
    map.set("type", toDomainTypeString(type()));
    return map.string();
}

void CDomainID::setFromText(const std::string& text) {
    setId(hlx::CNumberConversion::toLong(text, 10));
}

std::string CDomainID::text() const {
    return std::to_string(id());
}

CDomainID& CDomainID::operator+=(const CDomainID& other) {
    m_id = hlx::wrappingSum(m_id, other.m_id);
    m_type = other.m_type;
    return *this;
}

CDomainID& CDomainID::operator-=(const CDomainID& other) {
    m_id = hlx::wrappingDifference(m_id, other.m_id);
    m_type = other.m_type;
    return *this;
}

CDomainID& CDomainID::operator++() {
    m_id = hlx::wrappingSum(m_id, 1);
    return *this;
}

CDomainID& CDomainID::operator--() {
    m_id = hlx::wrappingDifference(m_id, 1);
    return *this;
}

CDomainID CDomainID::operator++(int) {
    CDomainID before(*this);
    ++*this;
    return before;
}

CDomainID CDomainID::operator--(int) {
    CDomainID before(*this);
    --*this;
    return before;
}

std::string CDomainID::toDomainTypeString(int32_t type) {
    if (type == device)
        return "device";
    if (type == user_role)
        return "user_role";
    HLX_THROW_STATIC("CDomainID::fromDomainTypeString", HLX_MSG("Illegal domain type"), HLX_MSG("INTERNAL ERROR"));
}

int32_t CDomainID::fromDomainTypeString(const std::string& word) {
    if (word.empty() || word == "device")
        return device;
    if (word == "user_role")
        return user_role;
    HLX_THROW_STATIC("CDomainID::fromDomainTypeString", HLX_MSG("Illegal domain type %1").push(word),
                     HLX_MSG("Domain type not defined."));
}
