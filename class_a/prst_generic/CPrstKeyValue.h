#pragma once

#include "oodb_persistence/CPrstAttr.h"
#include "prst_generic/CPersistentSecuredObject.h"

#include <string>

class CPrstContext;

// A key value (hlx_keyvalues): a value filed under a class, a subclass and a key, with an enabled
// flag. Text form: key=value lines class, domains, enabled, key, mod_time, oid, subclass, value.
class CPrstKeyValue : public CPersistentSecuredObject<CPrstKeyValue> {
public:
    static std::string classNameConstant();
    static const std::string& tableName();

    CPrstKeyValue(CPrstContext* context, bool persistent);
    CPrstKeyValue(CPrstContext* context, const CPrstID& id, bool persistent);
    ~CPrstKeyValue() override;

    // Sets the keys the text carries; "key" is required. Nothing is committed.
    bool fromString(const std::string& text) override;
    std::string string() const override;

    const std::string& key() const { return m_key.value(); }
    const std::string& value() const { return m_value.value(); }

    CPrstKeyValue* newInstance(const CPrstID& id, bool persistent) override;
    CPrstKeyValue* newInstance(bool persistent) override;

private:
    CPrstAttr<std::string> m_class;
    CPrstAttr<std::string> m_subclass;
    CPrstAttr<std::string> m_key;
    CPrstAttr<std::string> m_value;
    CPrstAttr<bool> m_enabled;
};
