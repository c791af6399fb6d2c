#include "prst_generic/CPrstAccount.h"

#include "prst_generic/CPrstLookupResult.h"
#include "standard/CException.h"
#include "standard/CTimeT.h"

namespace {
const char* const kAccountString = "[__DB_TYPE_STRING__]";
const char* const kAccountBool = "[__DB_TYPE_BOOL__]";
} // namespace

CPrstAccount::CPrstAccount(CPrstContext* context, const std::string& className, const std::string& table,
                           bool persistent)
    : CPersistentSecuredObject(context, className, false, table, table, persistent),
      m_name("NAME", kAccountString, table, std::string(), this),
      m_description("DESCRIPTION", kAccountString, table, std::string(), this),
      m_enabled("ENABLED", kAccountBool, table, true, this) {
    _setAttrsState(true);
}

CPrstAccount::CPrstAccount(CPrstContext* context, const CPrstID& id, const std::string& table, bool persistent)
    : CPersistentSecuredObject(context, id, table, persistent), m_name("NAME", kAccountString, table, this),
      m_description("DESCRIPTION", kAccountString, table, this), m_enabled("ENABLED", kAccountBool, table, this) {
    _setAttrsState(true);
}

CPrstAccount::~CPrstAccount() = default;

void CPrstAccount::_refuse(const char* where, const hlx::CMessage& reason) const {
    hlx::raise(HLX_SITE(where), HLX_MSG("Failed to set an account record from text."), reason);
}

hlx::CTimeT CPrstAccount::_time(const std::string& text) {
    hlx::CTimeT time(0);
    time.set(text);
    return time;
}

void CPrstAccount::_checkName(const std::string& name, const char* where) {
    // Every lookup by name takes the first match: a second account of a name would never be found.
    const CPrstLookupResult<CPrstAccount> found(_selectSameName(name));
    for (CPrstAccount* other : *found.list)
        if (other->uniqueID() != uniqueID() && other->name() == name)
            _refuse(where, HLX_MSG("Account name '%1' is already in use.").push(name));
}

void CPrstAccount::_setCommon(const hlx::CStringMap& pairs, const char* where) {
    if (!pairs.exists("name") || pairs.get("name").empty())
        _refuse(where, HLX_MSG("Missing 'name' key."));
    const std::string& name = pairs.get("name");
    if (name != m_name.value() || !isLoaded())
        _checkName(name, where);
    if (pairs.exists("oid"))
        setOID(pairs.getLong("oid"));
    setName(name);
    if (pairs.exists("description"))
        setDescription(pairs.get("description"));
    setEnabled(pairs.getBool("enabled", true));
    _setDomainsAndTime(pairs);
}

void CPrstAccount::_writeCommon(hlx::CStringMap& pairs) const {
    pairs.set("description", description());
    pairs.set("domains", _record().string());
    pairs.set("enabled", std::string(enabled() ? "true" : "false"));
    pairs.set("mod_time", modTime().value().dateUTC());
    pairs.set("name", name());
    pairs.set("oid", std::to_string(oid()));
}
