#include "prst_generic/CPrstRole.h"

#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "prst_generic/CPrstDomainIDDeleter.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstNewPart.h"
#include "security/CAccessRights.h"
#include "security/CDomainGroupID.h"
#include "security/CSecurityException.h"
#include "standard/CException.h"
#include "standard/CTimeT.h"

#include <algorithm>
#include <vector>

namespace {
const std::string& ROLE_DOMAIN_ID_STATEMENT() {
    static const std::string name("role.domain_id");
    return name;
}

const std::string& ROLE_ID_STATEMENT() {
    static const std::string name("role.id");
    return name;
}

const std::string& ROLE_DOMAIN_NAME_STATEMENT() {
    static const std::string name("role.domain_name");
    return name;
}

// A new domain from the session's object prototype, written with the role's first commit.
CPrstDomain* newRoleDomain(CPrstContext* context, bool persistent) {
    return newPart<CPrstDomain>(context, DOMAIN_CLASS_NAME(), persistent, HLX_STATIC_SITE("CPrstRole::_createDomain"),
                                HLX_MSG("Cannot create the domain of a role."));
}
} // namespace

std::string CPrstRole::classNameConstant() {
    return ROLE_CLASS_NAME();
}

const std::string& CPrstRole::tableName() {
    return ROLES_TABLE_NAME();
}

const std::string& CPrstRole::CAPABILITIES_NAME() {
    static const std::string name("CAPABILITIES");
    return name;
}

const std::string& CPrstRole::DOMAIN_REF_NAME() {
    static const std::string name("DOMAIN_REF");
    return name;
}

CPrstID CPrstRole::_linkClassID() {
    return CPrstID(link_t::classNameConstant(), false, CPrstSimpleID(ROLE_LINKS_TABLE_NAME(), -1));
}

CPrstID CPrstRole::_domainID() {
    return CPrstID(DOMAIN_CLASS_NAME(), false, CPrstSimpleID(DOMAINS_TABLE_NAME(), -1));
}

CPrstRole::CPrstRole(CPrstContext* context, bool persistent)
    : CPersistentSecuredObject(context, classNameConstant(), false, tableName(), tableName(), persistent),
      m_capabilities(CAPABILITIES_NAME(), tableName(), _linkClassID(), this, ROLE_LINKS_TABLE_NAME(), std::string()),
      m_domainRef(DOMAIN_REF_NAME(), tableName(), newRoleDomain(context, persistent), this, true), m_helper(context) {
    m_domainRef.markNewTarget();
    _init();
}

CPrstRole::CPrstRole(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPersistentSecuredObject(context, id, tableName(), persistent),
      m_capabilities(CAPABILITIES_NAME(), tableName(), _linkClassID(), this, ROLE_LINKS_TABLE_NAME(), std::string()),
      m_domainRef(DOMAIN_REF_NAME(), tableName(), _domainID(), this, true), m_helper(context) {
    _init();
}

CPrstRole::CPrstRole(const CPrstRole& other)
    : CPersistentSecuredObject(other), m_capabilities(other.m_capabilities, this),
      m_domainRef(other.m_domainRef, this), m_helper(other.m_helper) {}

CPrstRole::~CPrstRole() = default;

void CPrstRole::_init() {
    CPrstUserClassFactory<link_t>(contextSession())
        .registerPrototype(link_t::classNameConstant(), hlx::CType2Type<link_t>());
    // A capability goes with its link.
    m_capabilities.setRemoveDestinations(true);
    _setAttrsState(true);
}

void CPrstRole::_postConstruction() {
    CPersistentSecuredObject::_postConstruction();
    m_helper.setRoleID(CDomainID(uniqueID()));
}

void CPrstRole::setOID(int32_t oid) {
    CPersistentSecuredObject::setOID(oid);
    m_helper.setRoleID(CDomainID(uniqueID()));
}

CPrstDomain& CPrstRole::_domain() {
    domain_ptr_t& pointer = m_domainRef.pointer();
    pointer.setPersistent(isPersistent());
    return **pointer;
}

CPrstRole::domain_ptr_t CPrstRole::domain() {
    return m_domainRef.ref();
}

CDomainID CPrstRole::domainID() {
    return _domain().domainID();
}

std::string CPrstRole::name() {
    return _domain().name();
}

void CPrstRole::_removeDomainKeys(hlx::CStringMap& pairs) {
    for (const char* key : {"type", "mdata", "priority", "groups"})
        if (pairs.exists(key))
            pairs.erase(key);
}

void CPrstRole::_joinDomain() {
    const CDomainID own(domainID().id(), CDomainID::user_role);
    {
        CDomainMembershipsProxy memberships = domainMemberships();
        memberships->add(own, CDomainID::user_role);
    }
    CPrstDomain& domain = _domain();
    {
        CDomainMembershipsProxy memberships = domain.domainMemberships();
        memberships->add(own, CDomainID::user_role);
        memberships->addIfMissing(CDomainID::observers(), CDomainID::user_role);
    }
    domain.setType(CDomainID::user_role);
}

// In this order, nothing undone when a later step fails: "oid" sets the unique id and goes; "domains"
// sets the role's memberships; "mod_time"; "name" is required; the domain's own keys go, "groups"
// becomes "Operators" unless the domain is in group 1; the rest sets the domain; the domain
// relations; "capabilities" when present.
bool CPrstRole::fromString(const std::string& text) {
    hlx::CStringMap pairs(text, "\n", 0, false);
    if (pairs.exists("oid")) {
        setOID(pairs.getLong("oid"));
        pairs.erase("oid");
    }
    if (pairs.exists("domains"))
        _record().fromString(pairs.get("domains"));
    if (pairs.exists("mod_time")) {
        hlx::CTimeT time(0);
        time.set(pairs.get("mod_time"));
        modTime() = time;
    }
    if (!pairs.exists("name") || pairs.get("name").empty())
        hlx::raise(HLX_SITE("CPrstRole::string"), HLX_MSG("Failed to set a role record from text."),
                   HLX_MSG("Missing 'name' key."));
    _removeDomainKeys(pairs);
    CPrstDomain& domain = _domain();
    if (!domain.isMember(CDomainGroupID::operators()))
        pairs.set("groups", CDomainGroupID::operatorsName());
    domain.fromString(pairs.string());
    _joinDomain();
    if (pairs.exists("capabilities"))
        _setCapabilities(pairs.get("capabilities"));
    return true;
}

std::string CPrstRole::string() const {
    auto& self = const_cast<CPrstRole&>(*this);
    CPrstDomain& domain = self._domain();
    hlx::CStringMap pairs(domain.string(), "\n", 0, false);
    _removeDomainKeys(pairs);
    pairs.set("oid", std::to_string(uniqueID()));
    pairs.set("mod_time", modTime().value().dateUTC());
    pairs.set("domain_oid", std::to_string(domain.uniqueID()));
    CTableRightsEntry entry;
    self.tableRights(entry);
    pairs.set("capabilities", m_helper._tableRightsToString(entry));
    return pairs.string();
}

void CPrstRole::tableRights(CTableRightsEntry& entry) {
    for (auto it = m_capabilities.begin(); it != m_capabilities.end(); ++it) {
        const capability_ptr_t capability = it.dest();
        entry.grant(capability->targetClass(), capability->rights());
    }
    // Records that an earlier release stored, or that a capability's own writes changed, read domains
    // as a role set from text does.
    CRoleHelper::addDomainRead(entry);
}

void CPrstRole::_setCapabilities(const std::string& text) {
    CTableRightsEntry wanted;
    m_helper._tableRights(text, wanted);
    std::vector<std::string> gone;
    for (auto it = m_capabilities.begin(); it != m_capabilities.end(); ++it) {
        const std::string target = (*it)->nameKey();
        // The target's own line: the "*" line grants on every table but is a target of its own.
        const auto line =
            std::find_if(wanted.begin(), wanted.end(), [&](const auto& entry) { return entry.first == target; });
        if (line != wanted.end()) {
            capability_ptr_t capability = it.dest();
            capability->setRights(line->second);
            wanted.revoke(target);
            continue;
        }
        gone.push_back(target);
    }
    for (const std::string& target : gone)
        m_capabilities.remove(target, true);
    CRoleHelper::capabilities_t made;
    m_helper._createCapabilities(wanted, made);
    for (const auto& [target, capability] : made)
        m_capabilities.insert(target, capability);
}

void CPrstRole::remove() {
    // The domain leaves its group at once: the refusal that the commit would give comes first.
    if (!accessRights().has(CAccessRights::write))
        hlx::raise<CSecurityException>(
            HLX_SITE("CPrstRole::remove"),
            HLX_MSG("Cannot commit record %1 of class %2.").push(uniqueID()).push(className()),
            HLX_MSG("Access denied."));
    CPrstDomainIDDeleter<CPrstRole, CPrstUserAccessControl> entries(contextSession());
    entries(domainID());
    CPrstDomain& domain = _domain();
    // A domain moved out of group 1 does not keep its role from going.
    if (domain.isMember(CDomainGroupID::operators()))
        domain._removeGroup(CDomainGroupID::operators(), false);
    domain._setRemovedWithRole(true);
    CPersistentSecuredObject::remove();
}

std::string CPrstRole::columnRef(const std::string& property) const {
    if (property == "description")
        return "D.DESCRIPTION";
    if (property == "name")
        return "D.NAME";
    return CPersistentSecuredObject::columnRef(property);
}

CPrstRole::list_t* CPrstRole::_selectByDomainID(const CDomainID& domain, int32_t mode, int32_t count) {
    hlx::CStringMap arguments;
    arguments.set("OID", domain.id());
    return fastSelect(ROLE_DOMAIN_ID_STATEMENT(), arguments, 0, mode, count);
}

CPrstRole::list_t* CPrstRole::_selectByID(const CDomainID& domain, int32_t mode, int32_t count) {
    hlx::CStringMap arguments;
    arguments.set("OID", domain.id());
    return fastSelect(ROLE_ID_STATEMENT(), arguments, 0, mode, count);
}

CPrstRole::list_t* CPrstRole::_selectByDomainName(const std::string& name, int32_t mode, int32_t count) {
    hlx::CStringMap arguments;
    arguments.set("NAME", name);
    return fastSelect(ROLE_DOMAIN_NAME_STATEMENT(), arguments, 0, mode, count);
}

CPrstRole* CPrstRole::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstRole(context(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstRole* CPrstRole::newInstance(bool persistent) {
    return new CPrstRole(context(), persistent);
}
