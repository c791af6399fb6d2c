#pragma once

#include "oodb_persistence/CPrstAttr.h"
#include "prst_generic/CPersistentSecuredObject.h"
#include "security/CAccessID.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <string>

class CPrstContext;

// What device accounts and console user accounts share: a name, unique among the accounts of one kind,
// a description and an enabled flag. The account's unique id is its access id, by which access-control
// entries name it. Lists of accounts hold this class.
class CPrstAccount : public CPersistentSecuredObject<CPrstAccount> {
public:
    CPrstAccount(CPrstContext* context, const std::string& className, const std::string& table, bool persistent);
    CPrstAccount(CPrstContext* context, const CPrstID& id, const std::string& table, bool persistent);
    CPrstAccount(const CPrstAccount&) = delete;
    CPrstAccount& operator=(const CPrstAccount&) = delete;
    ~CPrstAccount() override;

    const std::string& name() const { return m_name.value(); }
    void setName(const std::string& name) { m_name = name; }
    const std::string& description() const { return m_description.value(); }
    void setDescription(const std::string& description) { m_description = description; }
    bool enabled() const { return m_enabled.value(); }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    CAccessID accessID() const { return CAccessID(uniqueID()); }

    // The accounts of this kind with the name, whatever their other values; the caller owns the list.
    virtual list_t* _selectSameName(const std::string& name) = 0;

protected:
    // The keys both kinds read: name (required, unique among the kind), oid, description, enabled
    // (true when absent), domains and mod_time. Refused before anything changed.
    void _setCommon(const hlx::CStringMap& pairs, const char* where);
    void _writeCommon(hlx::CStringMap& pairs) const;
    [[noreturn]] void _refuse(const char* where, const hlx::CMessage& reason) const;
    // Reads a time value as mod_time is read: an unreadable text gives time 0.
    static hlx::CTimeT _time(const std::string& text);

private:
    void _checkName(const std::string& name, const char* where);

    CPrstAttr<std::string> m_name;
    CPrstAttr<std::string> m_description;
    CPrstAttr<bool> m_enabled;
};
