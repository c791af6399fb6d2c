#include "oodb/CDBNumericContext.h"

#include "oodb/CDBConstants.h"
#include "oodb/CDBResultClone.h"

CDBNumericContext::CDBNumericContext() : CDBNumericContext(PRIMARY_INDEX_TAG(), PRIMARY_KEY_NAME(), -1) {}

// Keys stay within 31 bits, so the unsigned primary key reads the same as a signed one.
CDBNumericContext::CDBNumericContext(const CDBResultClone* record)
    : CDBNumericContext(PRIMARY_INDEX_TAG(), PRIMARY_KEY_NAME(), static_cast<int32_t>(record->pk())) {}

CDBNumericContext::CDBNumericContext(const std::string& tag, const std::string& keyColumn, int32_t key)
    : m_keyColumn(keyColumn), m_key(key), m_tag(tag) {}

CDBNumericContext::~CDBNumericContext() = default;

CDBNumericContext* CDBNumericContext::clone(int32_t key) const {
    return new CDBNumericContext(m_tag, m_keyColumn, key);
}
