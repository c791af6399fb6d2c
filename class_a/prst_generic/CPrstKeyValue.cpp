#include "prst_generic/CPrstKeyValue.h"

#include "prst_generic/CPrstGenericNames.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "standard/CTimeT.h"

namespace {
const char* const kKeyValueString = "[__DB_TYPE_STRING__]";
const char* const kKeyValueBool = "[__DB_TYPE_BOOL__]";
} // namespace

std::string CPrstKeyValue::classNameConstant() {
    return KEY_VALUE_CLASS_NAME();
}

const std::string& CPrstKeyValue::tableName() {
    return KEYVALUES_TABLE_NAME();
}

CPrstKeyValue::CPrstKeyValue(CPrstContext* context, bool persistent)
    : CPersistentSecuredObject(context, classNameConstant(), false, tableName(), tableName(), persistent),
      m_class("KCLASS", kKeyValueString, tableName(), std::string(), this),
      m_subclass("SUBCLASS", kKeyValueString, tableName(), std::string(), this),
      m_key("KKEY", kKeyValueString, tableName(), std::string(), this),
      m_value("KVALUE", kKeyValueString, tableName(), std::string(), this),
      m_enabled("ENABLED", kKeyValueBool, tableName(), true, this) {
    _setAttrsState(true);
}

CPrstKeyValue::CPrstKeyValue(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPersistentSecuredObject(context, id, tableName(), persistent),
      m_class("KCLASS", kKeyValueString, tableName(), this), m_subclass("SUBCLASS", kKeyValueString, tableName(), this),
      m_key("KKEY", kKeyValueString, tableName(), this), m_value("KVALUE", kKeyValueString, tableName(), this),
      m_enabled("ENABLED", kKeyValueBool, tableName(), this) {
    _setAttrsState(true);
}

CPrstKeyValue::~CPrstKeyValue() = default;

bool CPrstKeyValue::fromString(const std::string& text) {
    const hlx::CStringMap pairs(text, "\n", 0, false);
    if (!pairs.exists("key") || pairs.get("key").empty())
        hlx::raise(HLX_SITE("CPrstKeyValue::string"), HLX_MSG("Failed to set a key value record from text."),
                   HLX_MSG("Missing 'key' key."));
    if (pairs.exists("oid"))
        setOID(pairs.getLong("oid"));
    m_key = pairs.get("key");
    if (pairs.exists("class"))
        m_class = pairs.get("class");
    if (pairs.exists("subclass"))
        m_subclass = pairs.get("subclass");
    if (pairs.exists("value"))
        m_value = pairs.get("value");
    m_enabled = pairs.getBool("enabled", true);
    _setDomainsAndTime(pairs);
    return true;
}

std::string CPrstKeyValue::string() const {
    hlx::CStringMap pairs(false);
    pairs.set("class", m_class.value());
    pairs.set("subclass", m_subclass.value());
    pairs.set("key", m_key.value());
    pairs.set("value", m_value.value());
    pairs.set("enabled", std::string(m_enabled.value() ? "true" : "false"));
    pairs.set("mod_time", modTime().value().dateUTC());
    pairs.set("domains", _record().string());
    pairs.set("oid", std::to_string(oid()));
    return pairs.string();
}

CPrstKeyValue* CPrstKeyValue::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstKeyValue(context(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstKeyValue* CPrstKeyValue::newInstance(bool persistent) {
    return new CPrstKeyValue(context(), persistent);
}
