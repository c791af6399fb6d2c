#include "prst_generic/CPrstDeviceAccessControl.h"
#include "prst_generic/CPrstUserAccessControl.h"

#include "oodb_persistence/CPrstConstants.h"
#include "prst_generic/CLinkFlagScope.h"
#include "prst_generic/COIDTranslator.h"
#include "prst_generic/CPrstAccountLookup.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstLookupResult.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "standard/CTimeT.h"

namespace {

const char* const kEntryWhere = "CPrstAccessControl::string";

[[noreturn]] void refuseEntry(const hlx::CMessage& reason) {
    hlx::raise(HLX_STATIC_SITE(kEntryWhere), HLX_MSG("Failed to set an access control record from text."), reason);
}

const std::string& required(const hlx::CStringMap& pairs, const char* key, const hlx::CMessage& missing) {
    if (!pairs.exists(key) || pairs.get(key).empty())
        refuseEntry(missing);
    return pairs.get(key);
}

// The access id of the account that the text names; refused when none.
template <class ACCOUNT>
CAccessID namedAccount(CPrstDBSession* session, const std::string& text) {
    CAccessID found;
    if (!findAccount(requiredPrototype<ACCOUNT>(session, HLX_STATIC_SITE(kEntryWhere)), text, found))
        refuseEntry(HLX_MSG("Account '%1' does not exist.").push(text));
    return found;
}

// The common keys that follow the resolved ones.
template <class ENTRY>
void setEntryKeys(ENTRY& entry, const hlx::CStringMap& pairs) {
    if (pairs.exists("oid"))
        entry.setOID(pairs.getLong("oid"));
    if (pairs.exists("mod_time")) {
        hlx::CTimeT time(0);
        time.set(pairs.get("mod_time"));
        entry.modTime() = time;
    }
}

template <class ENTRY>
void writeEntryKeys(const ENTRY& entry, hlx::CStringMap& pairs) {
    pairs.set("mod_time", entry.modTime().value().dateUTC());
    pairs.set("oid", std::to_string(entry.oid()));
}

bool numericSession(CPrstContext* context) {
    return context != nullptr && context->numeric() != 0;
}

} // namespace

std::string CPrstDeviceAccessControl::classNameConstant() {
    return DEVICE_ACCESS_CONTROL_CLASS_NAME();
}

const std::string& CPrstDeviceAccessControl::tableName() {
    return ACCESS_CONTROL_TABLE_NAME();
}

CPrstDeviceAccessControl::CPrstDeviceAccessControl(CPrstContext* context, const CDomainID& domain, bool persistent)
    : base_t(context, classNameConstant(), tableName(), domain, persistent) {}

CPrstDeviceAccessControl::CPrstDeviceAccessControl(CPrstContext* context, const CPrstID& id, bool persistent)
    : base_t(context, id, tableName(), persistent) {}

CPrstDeviceAccessControl::~CPrstDeviceAccessControl() = default;

bool CPrstDeviceAccessControl::fromString(const std::string& text) {
    const hlx::CStringMap pairs(text, "\n", 0, false);
    const std::string& account = required(pairs, "account", HLX_MSG("Missing 'account' key."));
    const std::string& domainText = required(pairs, "domain", HLX_MSG("Missing 'domain' key."));
    const CAccessID accessID = namedAccount<CPrstDeviceAccount>(contextSession(), account);
    CPrstDomain& domains = requiredPrototype<CPrstDomain>(contextSession(), HLX_SITE(kEntryWhere));
    CDomainID domain = CDomainID::invalid();
    {
        const CPrstLookupResult<CPrstDomain> named(domains._selectByName(domainText, 6, DEFAULT_QUERY_VALUE()));
        if (!named.empty())
            domain = named.first().domainID();
    }
    int32_t number = 0;
    if (domain == CDomainID::invalid() && hlx::readLinkedNumber(domainText, number)) {
        const CPrstLookupResult<CPrstDomain> byID(domains._selectByDomainID(number, 6));
        if (!byID.empty())
            domain = byID.first().domainID();
    }
    if (domain == CDomainID::invalid())
        refuseEntry(HLX_MSG("Domain '%1' does not exist.").push(domainText));
    setAccessID(accessID);
    setDomainID(domain);
    setEntryKeys(*this, pairs);
    return true;
}

std::string CPrstDeviceAccessControl::string() const {
    CPrstDBSession* session = contextSession();
    const bool numeric = numericSession(context());
    hlx::CStringMap pairs(false);
    pairs.set("account", accountText(requiredPrototype<CPrstDeviceAccount>(session, HLX_SITE(kEntryWhere)),
                                     accessID(), numeric));
    std::string domain = std::to_string(domainID().id());
    if (!numeric) {
        CPrstDomain& domains = requiredPrototype<CPrstDomain>(session, HLX_SITE(kEntryWhere));
        const CPrstLookupResult<CPrstDomain> byID(domains._selectByDomainID(domainID(), 6));
        if (!byID.empty())
            domain = byID.first().name();
    }
    pairs.set("domain", domain);
    writeEntryKeys(*this, pairs);
    return pairs.string();
}

CPrstDeviceAccessControl* CPrstDeviceAccessControl::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstDeviceAccessControl(context(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstDeviceAccessControl* CPrstDeviceAccessControl::newInstance(bool persistent) {
    return new CPrstDeviceAccessControl(context(), domainID(), persistent);
}

std::string CPrstUserAccessControl::classNameConstant() {
    return USER_ACCESS_CONTROL_CLASS_NAME();
}

const std::string& CPrstUserAccessControl::tableName() {
    return USER_ACCESS_CONTROL_TABLE_NAME();
}

CPrstUserAccessControl::CPrstUserAccessControl(CPrstContext* context, const CDomainID& domain, bool persistent)
    : base_t(context, classNameConstant(), tableName(), domain, persistent) {}

CPrstUserAccessControl::CPrstUserAccessControl(CPrstContext* context, const CPrstID& id, bool persistent)
    : base_t(context, id, tableName(), persistent) {}

CPrstUserAccessControl::~CPrstUserAccessControl() = default;

bool CPrstUserAccessControl::fromString(const std::string& text) {
    const hlx::CStringMap pairs(text, "\n", 0, false);
    const std::string& account = required(pairs, "account", HLX_MSG("Missing 'account' key."));
    const std::string& roleText = required(pairs, "role", HLX_MSG("Missing 'role' key."));
    const CAccessID accessID = namedAccount<CPrstUserAccount>(contextSession(), account);
    const COIDTranslator<CPrstRole, CPrstRole> roles(contextSession());
    CDomainID role = CDomainID::invalid();
    if (!roles.toID(roleText, role)) {
        std::string name;
        int32_t number = 0;
        if (!hlx::readLinkedNumber(roleText, number) || !roles.toName(CDomainID(number), name))
            refuseEntry(HLX_MSG("Role '%1' does not exist.").push(roleText));
        role = CDomainID(number);
    }
    setAccessID(accessID);
    setDomainID(role);
    setEntryKeys(*this, pairs);
    return true;
}

std::string CPrstUserAccessControl::string() const {
    CPrstDBSession* session = contextSession();
    const bool numeric = numericSession(context());
    hlx::CStringMap pairs(false);
    pairs.set("account",
              accountText(requiredPrototype<CPrstUserAccount>(session, HLX_SITE(kEntryWhere)), accessID(), numeric));
    std::string role = std::to_string(domainID().id());
    if (!numeric)
        COIDTranslator<CPrstRole, CPrstRole>(session).toName(domainID(), role);
    pairs.set("role", role);
    writeEntryKeys(*this, pairs);
    return pairs.string();
}

CPrstUserAccessControl* CPrstUserAccessControl::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstUserAccessControl(context(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstUserAccessControl* CPrstUserAccessControl::newInstance(bool persistent) {
    return new CPrstUserAccessControl(context(), domainID(), persistent);
}
