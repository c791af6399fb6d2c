/*
 * Holds one SNMP query definition as four text columns and a list of group links, and moves it in
 * and out of key=value text. Each constructor ends in _init(), which registers the link class with
 * the session before the group list starts. fromString() and string() share the same eight keys,
 * so a written text can be read back. Group work goes to m_groups, domain memberships to the
 * secured record, and the write itself to the base commit.
 */
#include "prst_generic/CPrstSNMPQuery.h"

#include "oodb_persistence/CPrstException.h"
#include "prst_generic/CPrstGenericNames.h"
#include "security/CExtDomainID.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "standard/CTimeT.h"

namespace {
const char* const kSNMPString = "[__DB_TYPE_STRING__]";
} // namespace

std::string CPrstSNMPQuery::classNameConstant() {
    return SNMP_QUERY_CLASS_NAME();
}

std::string CPrstSNMPQuery::consoleClassName() {
    return SNMP_QUERY_OBJECT_NAME();
}

const std::string& CPrstSNMPQuery::tableName() {
    return SNMP_QUERY_TABLE_NAME();
}

// The name comes from the group class, so both ends of the link share one spelling.
const std::string& CPrstSNMPQuery::GROUP_MEMBERS_NAME() {
    return CPrstSNMPQueryGroup::queryEndName();
}

CPrstSNMPQuery::CPrstSNMPQuery(CPrstContext* context, bool persistent)
    : CPrstSecuredQuery(context, classNameConstant(), false, tableName(), tableName(), persistent),
      m_name("NAME", kSNMPString, tableName(), std::string(), this),
      m_description("DESCRIPTION", kSNMPString, tableName(), std::string(), this),
      m_prefixName("PREFIX_NAME", kSNMPString, tableName(), std::string(), this),
      m_objectName("OBJECT_NAME", kSNMPString, tableName(), std::string(), this), m_groups(this, tableName()) {
    _init();
}

CPrstSNMPQuery::CPrstSNMPQuery(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPrstSecuredQuery(context, id, tableName(), persistent),
      m_name("NAME", kSNMPString, tableName(), std::string(), this),
      m_description("DESCRIPTION", kSNMPString, tableName(), std::string(), this),
      m_prefixName("PREFIX_NAME", kSNMPString, tableName(), std::string(), this),
      m_objectName("OBJECT_NAME", kSNMPString, tableName(), std::string(), this), m_groups(this, tableName()) {
    _init();
}

CPrstSNMPQuery::CPrstSNMPQuery(const CPrstSNMPQuery& other)
    : CPrstSecuredQuery(other), m_name(other.m_name, this), m_description(other.m_description, this),
      m_prefixName(other.m_prefixName, this), m_objectName(other.m_objectName, this),
      m_groups(other.m_groups, this) {
    _init();
}

CPrstSNMPQuery::~CPrstSNMPQuery() = default;

void CPrstSNMPQuery::_init() {
    _setAttrsState(true);
    using link_t = CPrstSNMPQueryGroup::link_t;
    // Registered ahead of m_groups.init(), because the group list works with links of this class.
    CPrstUserClassFactory<link_t>(contextSession())
        .registerPrototype(link_t::classNameConstant(), hlx::CType2Type<link_t>());
    m_groups.init();
}

void CPrstSNMPQuery::_postConstruction() {
    CPrstSecuredQuery::_postConstruction();
    // Made by the constructor of a new record, not from an identity; the sample is not persistent.
    if (isNew() && isPersistent()) {
        CDomainMembershipsProxy memberships = domainMemberships();
        memberships->addIfMissing(CExtDomainID::allDevices(), CDomainID::device);
    }
}

// Example: " IF-MIB:ifDescr:1 " gives the prefix "IF-MIB" and the object name "ifDescr:1", since
// later colons stay in the object name. Without a colon the whole text becomes the prefix and the
// object name is emptied.
void CPrstSNMPQuery::setObjectIdentifier(const std::string& identifier) {
    std::string text = identifier;
    const size_t first = text.find_first_not_of(' ');
    // A text of nothing but spaces has no first character to keep, and substr() would throw on
    // npos, so that case becomes an empty text. Tabs are not trimmed.
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
    const size_t colon = text.find(':');
    setPrefixName(colon == std::string::npos ? text : text.substr(0, colon));
    setObjectName(colon == std::string::npos ? std::string() : text.substr(colon + 1));
}

bool CPrstSNMPQuery::fromString(const std::string& text) {
    const hlx::CStringMap pairs(text, "\n", 0, false);
    if (pairs.exists("oid"))
        setOID(pairs.getLong("oid"));
    // A missing name and an empty one are refused alike. By now an "oid" in the text has already
    // been applied.
    if (pairs.get("name", std::string()).empty())
        hlx::raise<CPrstException<14>>(HLX_SITE("CPrstSNMPQuery::string"),
                                       HLX_MSG("Failed to set an SMP query record from text."),
                                       HLX_MSG("Missing 'name'."));
    setName(pairs.get("name"));
    setDescription(pairs.get("description", std::string()));
    if (pairs.exists("prefix_name"))
        setPrefixName(pairs.get("prefix_name"));
    if (pairs.exists("object_name"))
        setObjectName(pairs.get("object_name"));
    if (pairs.exists("domains"))
        _record().fromString(pairs.get("domains"));
    if (pairs.exists("groups"))
        _groups(pairs.get("groups"));
    if (pairs.exists("mod_time")) {
        // The time is read into a local value first, so the record's own time changes after the
        // parsing is done.
        hlx::CTimeT time(0);
        time.set(pairs.get("mod_time"));
        modTime() = time;
    }
    return true;
}

std::string CPrstSNMPQuery::string() const {
    // _groupsText() is not const, so this const method reaches it through a cast.
    auto& self = const_cast<CPrstSNMPQuery&>(*this);
    hlx::CStringMap pairs(false);
    pairs.set("oid", std::to_string(uniqueID()));
    pairs.set("mod_time", modTimeValue().dateUTC());
    pairs.set("name", name());
    pairs.set("description", description());
    pairs.set("prefix_name", prefixName());
    pairs.set("object_name", objectName());
    pairs.set("domains", _record().string());
    pairs.set("groups", self._groupsText());
    return pairs.string();
}

void CPrstSNMPQuery::commit(int32_t mode, int32_t dbMode) {
    // The check runs before the base commit, so a refusal stops the call before it has written
    // anything. No result is looked at here, so a refusal has to leave as an exception.
    if (hasAccessToken())
        m_groups.checkCommit(accessToken());
    CPrstSecuredQuery::commit(mode, dbMode);
}

CPrstSNMPQuery* CPrstSNMPQuery::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstSNMPQuery(context(), id, persistent);
    // The clone flags of this object carry over to an instance made for an identity; the overload
    // for a new record passes none.
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstSNMPQuery* CPrstSNMPQuery::newInstance(bool persistent) {
    return new CPrstSNMPQuery(context(), persistent);
}
