#include "oodb_persistence/CPrstAttrFunctor.h"

CPrstAttrFunctor::CPrstAttrFunctor() = default;

CPrstAttrFunctor::~CPrstAttrFunctor() = default;

void CPrstAttrFunctor::set(const std::string& column, CIPrstConverter* converter) {
    m_converters[column] = converter;
}

CIPrstConverter* CPrstAttrFunctor::remove(const std::string& column) {
    const auto it = m_converters.find(column);
    if (it == m_converters.end())
        return nullptr;
    CIPrstConverter* converter = it->second;
    m_converters.erase(it);
    return converter;
}
