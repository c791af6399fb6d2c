#include "prst_generic/CPrstDomain.h"

#include "oodb/CDBResultList.h"
#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "prst_generic/CGenericDBProxy.h"
#include "prst_generic/CLinkFlagScope.h"
#include "prst_generic/CPrstDeviceAccessControl.h"
#include "prst_generic/CPrstDomainGroup.h"
#include "prst_generic/CPrstDomainIDDeleter.h"
#include "prst_generic/CPrstDomainMemberships.h"
#include "prst_generic/CPrstFarEndRights.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstLookupResult.h"
#include "prst_generic/CPrstNewPart.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "prst_generic/CPrstRole.h"
#include "security/CAccessRights.h"
#include "security/CExtDomainID.h"
#include "security/CSecurityException.h"
#include "standard/CException.h"
#include "standard/CNumberConversion.h"
#include "standard/CTimeT.h"
#include "standard/hlx_text.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {
const char* const kDomainUInt32 = "[__DB_TYPE_UINT32__]";
const char* const kDomainString = "[__DB_TYPE_STRING__]";
const char* const kDomainShort = "[__DB_TYPE_SHORT__]";

const std::string& NAME_ID_REF_NAME() {
    static const std::string name("NAME_ID_REF");
    return name;
}

const std::string& DOMAIN_NAME_STATEMENT() {
    static const std::string name("domain.name");
    return name;
}

const std::string& DOMAIN_NAMES_STATEMENT() {
    static const std::string name("domain.names");
    return name;
}

const std::string& DOMAIN_TYPE_STATEMENT() {
    static const std::string name("domain.type");
    return name;
}

CPrstID domainNameRowID() {
    return CPrstID(DOMAIN_NAME_ID_CLASS_NAME(), false, CPrstSimpleID(DOMAIN_NAME_ID_TABLE_NAME(), -1));
}

// A new name row from the session's object prototype.
CPrstDomainNameID* newDomainNameRow(CPrstContext* context, bool persistent) {
    return newPart<CPrstDomainNameID>(context, DOMAIN_NAME_ID_CLASS_NAME(), persistent,
                                      HLX_STATIC_SITE("CPrstDomain::CPrstDomain"),
                                      HLX_MSG("Cannot create the name row of a domain."));
}

} // namespace

std::string CPrstDomain::classNameConstant() {
    return DOMAIN_CLASS_NAME();
}

std::string CPrstDomain::consoleClassName() {
    return DOMAIN_OBJECT_NAME();
}

const std::string& CPrstDomain::tableName() {
    return DOMAINS_TABLE_NAME();
}

const std::string& CPrstDomain::GROUPDOM_NAME() {
    static const std::string name("GROUPDOM");
    return name;
}

const std::string& CPrstDomain::DOM_MEMBERS_NAME() {
    static const std::string name("DOM_MEMBERS");
    return name;
}

const std::string& CPrstDomain::BILINK_TABLE_NAME() {
    return BI_DOMGRP_LINKS_TABLE_NAME();
}

CPrstID CPrstDomain::biLinkID() {
    return CPrstID(BILINK2ORDEREDMANY_TYPE_NAME(), false, CPrstSimpleID(BI_DOMGRP_LINKS_TABLE_NAME(), -1));
}

CPrstDomain::CPrstDomain(CPrstContext* context, bool persistent)
    : CPersistentSecuredObject(context, classNameConstant(), false, tableName(), tableName(), persistent),
      m_priority("PRIORITY", kDomainUInt32, tableName(), 0u, this),
      m_name("NAME", kDomainString, tableName(), std::string(), this),
      m_description("DESCRIPTION", kDomainString, tableName(), std::string(), this),
      m_mdata("MDATA", kDomainString, tableName(), std::string(), this),
      m_type("DOMAIN_TYPE", kDomainShort, tableName(), static_cast<int16_t>(0), this),
      m_nameRef(NAME_ID_REF_NAME(), tableName(), newDomainNameRow(context, persistent), this, true),
      m_groups(GROUPDOM_NAME(), tableName(), biLinkID(), DOM_MEMBERS_NAME(), this, BILINK_TABLE_NAME(), true,
               std::string()) {
    m_nameRef.markNewTarget();
    _nameRow().setName(name());
    _nameRow().setDomainID(domainID());
    _init();
}

CPrstDomain::CPrstDomain(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPersistentSecuredObject(context, id, tableName(), persistent),
      m_priority("PRIORITY", kDomainUInt32, tableName(), 0u, this),
      m_name("NAME", kDomainString, tableName(), std::string(), this),
      m_description("DESCRIPTION", kDomainString, tableName(), std::string(), this),
      m_mdata("MDATA", kDomainString, tableName(), std::string(), this),
      m_type("DOMAIN_TYPE", kDomainShort, tableName(), static_cast<int16_t>(0), this),
      m_nameRef(NAME_ID_REF_NAME(), tableName(), domainNameRowID(), this, true),
      m_groups(GROUPDOM_NAME(), tableName(), biLinkID(), DOM_MEMBERS_NAME(), this, BILINK_TABLE_NAME(), true,
               std::string()) {
    _init();
}

CPrstDomain::CPrstDomain(const CPrstDomain& other)
    : CPersistentSecuredObject(other), m_priority(other.m_priority, this), m_name(other.m_name, this),
      m_description(other.m_description, this), m_mdata(other.m_mdata, this), m_type(other.m_type, this),
      m_nameRef(NAME_ID_REF_NAME(), tableName(), newDomainNameRow(other.context(), other.isPersistent()), this, true),
      m_groups(other.m_groups, this) {
    m_nameRef.markNewTarget();
    _nameRow().setName(name());
    _nameRow().setDomainID(domainID());
    _init();
}

CPrstDomain& CPrstDomain::operator=(const CPrstDomain& other) {
    if (this == &other)
        return *this;
    _assignSecured(other);
    m_priority = other.m_priority;
    m_name = other.m_name;
    m_description = other.m_description;
    m_mdata = other.m_mdata;
    _nameRow() = const_cast<CPrstDomain&>(other)._nameRow();
    m_groups = other.m_groups;
    return *this;
}

CPrstDomain::~CPrstDomain() = default;

void CPrstDomain::_init() {
    _setAttrsState(true);
    using link_t = CPrstBiLink2OrderedMany<CPrstDomainGroup, CPrstDomain>;
    CPrstUserClassFactory<link_t>(contextSession())
        .registerPrototype(link_t::classNameConstant(), hlx::CType2Type<link_t>());
    // Removing a domain or one of its links never removes a group.
    m_groups.setCascade(false);
}

CPrstDomainNameID& CPrstDomain::_nameRow() {
    return **m_nameRef.pointer();
}

bool CPrstDomain::_numeric() const {
    return context() != nullptr && (context()->numeric() & 0xFF) != 0;
}

void CPrstDomain::setName(const std::string& name) {
    m_name = name;
    _nameRow().setName(name);
}

void CPrstDomain::setOID(int32_t oid) {
    CPersistentSecuredObject::setOID(oid);
    _nameRow().setDomainID(CDomainID(oid));
}

void CPrstDomain::_postConstruction() {
    const bool unset = domainID() == CDomainID::invalid();
    CPersistentSecuredObject::_postConstruction();
    if (unset && m_nameRef.pointer().object() != nullptr)
        _nameRow().setDomainID(domainID());
}

void CPrstDomain::setDomainID(const CDomainID& domain, int32_t type) {
    const int32_t current = uniqueID();
    {
        CDomainMembershipsProxy memberships = domainMemberships();
        if (memberships->ids().count(current) != 0) {
            memberships->erase(current, false);
            memberships->add(CDomainID(domain.id()), type);
        }
    }
    setOID(domain.id());
    _nameRow().setDomainID(CDomainID(domain.id()));
}

void CPrstDomain::initAdministrators(CPrstDomain* domain) {
    domain->setDomainID(CDomainID::administrators(), CDomainID::user_role);
    domain->setName(CDomainID::administratorsName());
    domain->setDescription("Administrators");
}

void CPrstDomain::initObservers(CPrstDomain* domain) {
    domain->setDomainID(CDomainID::observers(), CDomainID::user_role);
    domain->setName(CDomainID::observersName());
    domain->setDescription("Members of this role have read-only access to a resource.");
}

void CPrstDomain::initAllDevices(CPrstDomain* domain) {
    domain->setDomainID(CExtDomainID::allDevices(), CDomainID::device);
    domain->setName(CExtDomainID::allDevicesName());
    domain->setDescription("All devices on your network");
}

// The names a text would give are checked before anything is applied: a name that the domain has
// already is kept whatever other records hold.
void CPrstDomain::_checkName(const std::string& name) {
    if (name == m_name.value())
        return;
    const auto refuse = [&](const hlx::CMessage& reason) {
        hlx::raise(HLX_SITE("CPrstDomain::string"), HLX_MSG("Failed to set a domain record from text."), reason);
    };
    if (name.find(',') != std::string::npos || name.front() == ' ')
        refuse(HLX_MSG("Name '%1' must not contain ',' or begin with a blank.").push(name));
    CPrstDomain& domains = requiredPrototype<CPrstDomain>(contextSession(), HLX_SITE("CPrstDomain::string"));
    const CPrstLookupResult<CPrstDomain> found(domains._selectByName(name, 6, DEFAULT_QUERY_VALUE()));
    for (CPrstDomain* other : *found.list)
        if (other->uniqueID() != uniqueID())
            refuse(HLX_MSG("Domain name '%1' is already in use.").push(name));
}

// In order: the id from "oid"; the name (required, checked first); priority (1000 when missing or
// empty), description and mdata (empty when missing); the type; the domain's own memberships from
// "domains"; the groups from "groups"; group 0 unless the domain is in group 1 or 2; "mod_time".
bool CPrstDomain::fromString(const std::string& text) {
    const hlx::CStringMap pairs(text, "\n", 0, false);
    const bool named = pairs.exists("name") && !pairs.get("name").empty();
    if (named)
        _checkName(pairs.get("name"));
    if (pairs.exists("oid"))
        setOID(pairs.getLong("oid"));
    const hlx::CLinkFlagScope flag(m_linkFlag, true);
    if (!named)
        hlx::raise(HLX_SITE("CPrstDomain::string"), HLX_MSG("Failed to set a domain record from text."),
                   HLX_MSG("Missing 'name' key."));
    setName(pairs.get("name"));
    setPriority(pairs.getULong("priority", 1000));
    setDescription(pairs.get("description", std::string()));
    setMData(pairs.get("mdata", std::string()));
    if (pairs.exists("type"))
        setTypeText(pairs.get("type"));
    if (pairs.exists("domains"))
        _record().fromString(pairs.get("domains"));
    if (pairs.exists("groups"))
        _groupMemberships(pairs.get("groups"));
    _ensureDefaultGroup();
    if (pairs.exists("mod_time")) {
        hlx::CTimeT time(0);
        time.set(pairs.get("mod_time"));
        setModTime(time);
    }
    return true;
}

std::string CPrstDomain::string() const {
    auto& self = const_cast<CPrstDomain&>(*this);
    hlx::CStringMap pairs(false);
    pairs.set("oid", std::to_string(uniqueID()));
    pairs.set("priority", std::to_string(priority()));
    pairs.set("name", name());
    pairs.set("description", description());
    pairs.set("mod_time", modTimeValue().dateUTC());
    pairs.set("mdata", mdata());
    pairs.set("type", typeText());
    pairs.set("domains", _record().string());
    pairs.set("groups", self._groupsText());
    return pairs.string();
}

std::string CPrstDomain::typeText() const {
    if (_numeric()) {
        char text[16];
        std::snprintf(text, sizeof text, "%hi", type());
        return text;
    }
    return CDomainID::toDomainTypeString(type());
}

void CPrstDomain::setTypeText(const std::string& text) {
    if (!_numeric()) {
        setType(static_cast<int16_t>(CDomainID::fromDomainTypeString(text)));
        return;
    }
    const int16_t type = hlx::CNumberConversion::toShort(text, 10);
    if (type != CDomainID::device && type != CDomainID::user_role)
        hlx::raise(HLX_SITE("CPrstDomain::setTypeText"), HLX_MSG("Illegal domain type %1").push(text),
                   HLX_MSG("Domain type not defined."));
    setType(type);
}

std::string CPrstDomain::columnRef(const std::string& property) const {
    if (property == "groups")
        return "DG.NAME";
    if (property == "type")
        return "T.domain_type";
    return CPersistentSecuredObject::columnRef(property);
}

bool CPrstDomain::isMember(const CDomainGroupID& group) {
    return m_groups.contains(_groupKey(group.id()));
}

void CPrstDomain::_addGroup(const group_ptr_t& group, bool linkFlag) {
    const hlx::CLinkFlagScope flag(m_linkFlag, linkFlag);
    const CDomainGroupID id = group->domainGroupID();
    m_groups.insert(_groupKey(id.id()), group);
}

void CPrstDomain::_addGroup(const group_object_ptr_t& group, bool linkFlag) {
    const hlx::CLinkFlagScope flag(m_linkFlag, linkFlag);
    const CDomainGroupID id = group->domainGroupID();
    m_groups.insert(_groupKey(id.id()), group);
}

CPrstDomain::group_object_ptr_t CPrstDomain::_findGroup(const CDomainGroupID& group) {
    group_object_ptr_t result(contextSession(), nullptr);
    CPrstDomainGroup& groups =
        requiredPrototype<CPrstDomainGroup>(contextSession(), HLX_SITE("CPrstDomain::_findGroup"));
    CPrstUserClassPtrList<CPrstDomainGroup, CPrstDomainGroup> found(contextSession(),
                                                                    groups._selectByOID(group.id(), 6));
    if (!found.empty())
        result = found.front();
    return result;
}

CPrstDomain::group_ptr_t CPrstDomain::_removeGroup(const CDomainGroupID& group, bool linkFlag) {
    const hlx::CLinkFlagScope flag(m_linkFlag, linkFlag);
    return m_groups.remove(_groupKey(group.id()), true);
}

void CPrstDomain::_clearGroups(bool linkFlag) {
    const hlx::CLinkFlagScope flag(m_linkFlag, linkFlag);
    std::vector<int32_t> numbers;
    for (iterator it = m_groups.begin(); it != m_groups.end(); ++it)
        numbers.push_back(static_cast<int32_t>((*it)->key().first()));
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it)
        _removeGroup(CDomainGroupID(*it), true);
}

void CPrstDomain::_groupMemberships(const std::string& text) {
    _clearGroups(true);
    CPrstDomainGroup& groups =
        requiredPrototype<CPrstDomainGroup>(contextSession(), HLX_SITE("CPrstDomain::_groupMemberships"));
    std::string rest = text;
    std::string field;
    while (hlx::next_token(rest, ',', field)) {
        {
            CPrstUserClassPtrList<CPrstDomainGroup, CPrstDomainGroup> byName(
                contextSession(), groups._selectByName(field, 6, DEFAULT_QUERY_VALUE()));
            if (!byName.empty()) {
                _addGroup(byName.front(), true);
                continue;
            }
        }
        int32_t number = 0;
        group_object_ptr_t found(contextSession(), nullptr);
        if (hlx::readLinkedNumber(field, number))
            found = _findGroup(CDomainGroupID(number));
        if (found.get() == nullptr)
            hlx::raise<CPrstException<14>>(HLX_SITE("CPrstDomain::_groupMemberships"),
                                           HLX_MSG("Cannot find domain group with id '%1'.").push(field),
                                           HLX_MSG("No such domain group."));
        _addGroup(found, true);
    }
}

void CPrstDomain::_ensureDefaultGroup() {
    if (isMember(CDomainGroupID::operators()) || isMember(CDomainGroupID::deviceSpecific()))
        return;
    _addGroup(_findGroup(CDomainGroupID::all()), true);
}

std::string CPrstDomain::_groupsText() {
    const bool numeric = _numeric();
    std::string text;
    for (iterator it = m_groups.begin(); it != m_groups.end(); ++it) {
        if (!text.empty())
            text += ",";
        if (numeric)
            text += std::to_string((*it)->key().first());
        else
            text += it.dest()->name();
    }
    return text;
}

// Works on the domain's own group list, which the caller's commit of the domain writes; the groups
// found here only name the ends and are released on return.
void CPrstDomain::move(const CDomainGroupID& from, const CDomainGroupID& to, bool linkFlag) {
    const group_object_ptr_t source = _findGroup(from);
    if (source.get() == nullptr)
        hlx::raise(HLX_SITE("CPrstDomain::move"), HLX_MSG("Cannot find domain group %1.").push(from.id()),
                   HLX_MSG("No such domain group."));
    if (!isMember(from))
        hlx::raise(HLX_SITE("CPrstDomain::move"),
                   HLX_MSG("Cannot find domain %1 in domain group %2.").push(name()).push(source->name()),
                   HLX_MSG("No such domain."));
    const group_object_ptr_t target = _findGroup(to);
    if (target.get() == nullptr)
        hlx::raise(HLX_SITE("CPrstDomain::move"), HLX_MSG("Cannot find domain group %1.").push(to.id()),
                   HLX_MSG("No such domain group."));
    _removeGroup(from, true);
    _addGroup(target, linkFlag);
}

void CPrstDomain::remove() {
    if (isBuiltIn(uniqueID()))
        hlx::raise(HLX_SITE("CPrstDomain::remove"),
                   HLX_MSG("Cannot remove record %1 of class %2.").push(uniqueID()).push(className()),
                   HLX_MSG("Built-in records cannot be removed."));
    if (!m_removedWithRole && _hasRole())
        hlx::raise(HLX_SITE("CPrstDomain::remove"),
                   HLX_MSG("Cannot remove record %1 of class %2.").push(uniqueID()).push(className()),
                   HLX_MSG("The domain of a role is removed with its role."));
    // The memberships are committed at once, so the refusal that the commit would give comes first.
    if (!accessRights().has(CAccessRights::write))
        hlx::raise<CSecurityException>(
            HLX_SITE("CPrstDomain::remove"),
            HLX_MSG("Cannot commit record %1 of class %2.").push(uniqueID()).push(className()),
            HLX_MSG("Access denied."));
    CPrstDomainIDDeleter<CPrstDomainMemberships, CPrstDomainMemberships> deleter(contextSession());
    deleter(domainID());
    CPrstDomainIDDeleter<CPrstDomain, CPrstDeviceAccessControl> entries(contextSession());
    entries(domainID());
    CPersistentSecuredObject::remove();
}

bool CPrstDomain::_hasRole() const {
    CPrstDBSession* session = contextSession();
    CIPrstAbstractFactory* factory = session != nullptr ? session->abstractFactory() : nullptr;
    // A session without roles has no role domains to keep.
    if (factory == nullptr || !factory->hasPrototype(ROLE_CLASS_NAME()))
        return false;
    CPrstRole& roles = requiredPrototype<CPrstRole>(session, HLX_SITE("CPrstDomain::remove"));
    const CPrstLookupResult<CPrstRole> found(roles._selectByDomainID(domainID(), 6, DEFAULT_QUERY_VALUE()));
    return !found.empty();
}

void CPrstDomain::commit(int32_t mode, int32_t dbMode) {
    if (hasAccessToken())
        checkFarEndRights<CPrstDomainGroup>(m_groups, accessToken(), CPrstDomainGroup::consoleClassName());
    CPersistentSecuredObject::commit(mode, dbMode);
}

CPrstDomain::list_t* CPrstDomain::_selectByName(const std::string& name, int32_t mode, int32_t count) {
    hlx::CStringMap arguments(false);
    arguments.set("NAME", name);
    return fastSelect(DOMAIN_NAME_STATEMENT(), arguments, 0, mode, count);
}

bool CPrstDomain::_domainIDsByNames(const std::vector<std::string>& names, std::map<std::string, CDomainID>& found) {
    if (names.empty() || names.size() > kMaxSelectedNames)
        hlx::raise<CPrstException<14>>(HLX_SITE("CPrstDomain::_domainIDsByNames"), HLX_MSG("Cannot select domains by name."),
                                       HLX_MSG("%1 names given, from 1 to %2 allowed.")
                                           .push(static_cast<uint32_t>(names.size()))
                                           .push(static_cast<uint32_t>(kMaxSelectedNames)));
    hlx::CStringMap arguments(false);
    for (size_t i = 0; i < names.size(); ++i)
        arguments.set("NAME_" + std::to_string(i + 1), names[i]);
    arguments.set("NAME_COUNT", static_cast<int32_t>(names.size()));
    static const std::vector<std::string> columns{"NAME", "OID"};
    std::vector<std::vector<std::string>> rows;
    (*contextSession())[id().topLevel().prototypeName()]->fastSelectValues(DOMAIN_NAMES_STATEMENT(), arguments, columns,
                                                                           rows, 6, 2);
    if (rows.size() >= static_cast<size_t>(DEFAULT_QUERY_VALUE()))
        return false;
    // In key order, so the first row of a name is kept.
    for (const std::vector<std::string>& row : rows)
        found.emplace(row[0], CDomainID(hlx::CNumberConversion::toLong(row[1])));
    return true;
}

bool CPrstDomain::_selectsByNames() {
    return CGenericDBProxy::templateOnTable(contextSession(), id().topLevel().prototypeName(),
                                            DOMAIN_NAMES_STATEMENT());
}

CPrstDomain::list_t* CPrstDomain::_selectByType(int16_t type, int32_t mode, int32_t count) {
    hlx::CStringMap arguments(false);
    arguments.set("DOMAIN_TYPE", type);
    return fastSelect(DOMAIN_TYPE_STATEMENT(), arguments, 0, mode, count);
}

CPrstDomain* CPrstDomain::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstDomain(context(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstDomain* CPrstDomain::newInstance(bool persistent) {
    return new CPrstDomain(context(), persistent);
}
