#include "prst_generic/CPrstCapability.h"

#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstLookupResult.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "prst_generic/CPrstRole.h"
#include "security/CSecurityException.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "standard/CTimeT.h"

namespace {
const char* const kCapabilityString = "[__DB_TYPE_STRING__]";
const char* const kCapabilityRights = "[__DB_TYPE_ACCESS_RIGHTS__]";
const char* const kCapabilityDomainID = "[__DB_TYPE_DOMAIN_ID__]";
} // namespace

std::string CPrstCapability::classNameConstant() {
    return CAPABILITY_CLASS_NAME();
}

const std::string& CPrstCapability::tableName() {
    return CAPABILITY_TABLE_NAME();
}

const std::string& CPrstCapability::CAPABILITY_ROLE_CLASS() {
    static const std::string name("capability.role_class");
    return name;
}

const std::string& CPrstCapability::CAPABILITY_ROLE() {
    static const std::string name("capability.role");
    return name;
}

CPrstCapability::CPrstCapability(CPrstContext* context, bool persistent)
    : CPersistentSecuredObject(context, classNameConstant(), false, tableName(), tableName(), persistent),
      m_targetClass("TARGET_CLASS", kCapabilityString, tableName(), std::string(), this),
      m_description("DESCRIPTION", kCapabilityString, tableName(), std::string(), this),
      m_rights("RIGHTS", kCapabilityRights, tableName(), CAccessRights(CAccessRights::none), this),
      m_roleID("ROLE_ID", kCapabilityDomainID, tableName(), CDomainID::invalid(), this) {
    _setAttrsState(true);
}

CPrstCapability::CPrstCapability(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPersistentSecuredObject(context, id, tableName(), persistent),
      m_targetClass("TARGET_CLASS", kCapabilityString, tableName(), this),
      m_description("DESCRIPTION", kCapabilityString, tableName(), this),
      m_rights("RIGHTS", kCapabilityRights, tableName(), this),
      m_roleID("ROLE_ID", kCapabilityDomainID, tableName(), CDomainID::invalid(), this) {
    _setAttrsState(true);
}

CPrstCapability::~CPrstCapability() = default;

bool CPrstCapability::fromString(const std::string& text) {
    const hlx::CStringMap pairs(text, "\n", 0, false);
    // A link row keeps its role and its name: a linked capability does not move.
    if (isLoaded()) {
        const bool moves = (pairs.exists("target_class") && pairs.get("target_class") != targetClass()) ||
                           (pairs.exists("role_id") && pairs.getLong("role_id") != roleID().id());
        bool linked = false;
        if (moves)
            _eachLinkingRole([&](CPrstRole&, const std::string&) { linked = true; });
        if (linked)
            hlx::raise(HLX_SITE("CPrstCapability::string"), HLX_MSG("Failed to set a rights record from text."),
                       HLX_MSG("Delete the capability and insert it again to move it."));
    }
    if (pairs.exists("oid"))
        setOID(pairs.getLong("oid"));
    if (pairs.exists("description"))
        setDescription(pairs.get("description"));
    if (!pairs.exists("target_class"))
        hlx::raise(HLX_SITE("CPrstCapability::string"), HLX_MSG("Failed to set a rights record from text."),
                   HLX_MSG("Missing 'target_class' key."));
    const std::string& target = pairs.get("target_class");
    if (!target.empty() && !_isValidTargetClass(target))
        hlx::raise<CPrstException<15>>(
            HLX_SITE("CPrstCapability::string"), HLX_MSG("Failed to set a rights record from text."),
            HLX_MSG("Target classes must be a set of '%1', '*' or ''.").push(contextSession()->prototypeList()));
    setTargetClass(target);
    if (!pairs.exists("rights"))
        hlx::raise(HLX_SITE("CPrstCapability::string"), HLX_MSG("Failed to set rights record from text."),
                   HLX_MSG("Missing 'rights' key."));
    CAccessRights rights(CAccessRights::none);
    if (!pairs.get("rights").empty())
        rights.fromString(pairs.get("rights"));
    setRights(rights);
    if (pairs.exists("domains"))
        _record().fromString(pairs.get("domains"));
    if (!pairs.exists("role_id"))
        hlx::raise(HLX_SITE("CPrstCapability::string"), HLX_MSG("Failed to set role_id record from text."),
                   HLX_MSG("Missing 'role_id' key."));
    setRoleID(CDomainID(pairs.getLong("role_id")));
    if (pairs.exists("mod_time")) {
        hlx::CTimeT time(0);
        time.set(pairs.get("mod_time"));
        setModTime(time);
    }
    return true;
}

std::string CPrstCapability::string() const {
    hlx::CStringMap pairs(false);
    pairs.set("description", description());
    pairs.set("domains", _record().string());
    pairs.set("mod_time", modTime().value().dateUTC());
    pairs.set("oid", oid());
    pairs.set("rights", rights().string());
    pairs.set("role_id", roleID().id());
    pairs.set("target_class", targetClass());
    return pairs.string();
}

std::string CPrstCapability::columnRef(const std::string& property) const {
    if (property == "target_class")
        return "T.TARGET_CLASS";
    return CPersistentSecuredObject::columnRef(property);
}

void CPrstCapability::remove() {
    if (!accessRights().has(CAccessRights::write))
        hlx::raise<CSecurityException>(
            HLX_SITE("CPrstCapability::remove"),
            HLX_MSG("Cannot commit record %1 of class %2.").push(uniqueID()).push(className()),
            HLX_MSG("Access denied."));
    if (!m_removedWithRole)
        _eachLinkingRole([](CPrstRole& role, const std::string& name) {
            // The link row goes, the capability stays the caller's to delete.
            CPrstRole::capabilities_t& links = role.capabilities();
            links.setRemoveDestinations(false);
            links.remove(name, true);
            links.setRemoveDestinations(true);
            role.commit(2, 6);
        });
    CPersistentSecuredObject::remove();
}

void CPrstCapability::_eachLinkingRole(const std::function<void(CPrstRole&, const std::string&)>& found) {
    CPrstDBSession* session = contextSession();
    CIPrstAbstractFactory* factory = session != nullptr ? session->abstractFactory() : nullptr;
    if (!isLoaded() || factory == nullptr || !factory->hasPrototype(ROLE_CLASS_NAME()))
        return;
    const int32_t pk = static_cast<CPrstUserBase&>(*this).id().topLevel().pk();
    CPrstRole& roles = requiredPrototype<CPrstRole>(session, HLX_SITE("CPrstCapability::string"));
    const CPrstLookupResult<CPrstRole> linking(roles.selectByOID(roleID().id(), 6));
    for (CPrstRole* role : *linking.list) {
        std::string name;
        bool linked = false;
        for (auto it = role->capabilities().begin(); it != role->capabilities().end(); ++it) {
            if ((*it)->destRef().pointer().id().topLevel().pk() == pk) {
                name = (*it)->nameKey();
                linked = true;
                break;
            }
        }
        if (linked)
            found(*role, name);
    }
}

void CPrstCapability::joinRole(const CPrstObjectPtr<CPrstCapability>& pointer) {
    CPrstObjectPtr<CPrstCapability> held(pointer);
    CPrstCapability& capability = **held;
    const CDomainID role = capability.roleID();
    const std::string target = capability.targetClass();
    const auto refuse = [&](const hlx::CMessage& reason) {
        hlx::raise(HLX_STATIC_SITE("CPrstCapability::joinRole"), HLX_MSG("Failed to set a rights record from text."),
                   reason);
    };
    CPrstRole& roles =
        requiredPrototype<CPrstRole>(capability.contextSession(), HLX_STATIC_SITE("CPrstCapability::joinRole"));
    const CPrstLookupResult<CPrstRole> found(roles.selectByOID(role.id(), 6));
    if (role == CDomainID::invalid() || found.empty())
        refuse(HLX_MSG("No role has the id %1.").push(role.id()));
    CPrstRole& owner = found.first();
    for (auto it = owner.capabilities().begin(); it != owner.capabilities().end(); ++it)
        if ((*it)->nameKey() == target)
            refuse(HLX_MSG("Role '%1' already has a capability for '%2'.").push(owner.name()).push(target));
    owner.capabilities().insert(target, held);
    owner.commit(2, 6);
}

bool CPrstCapability::_isValidTargetClass(const std::string& target) const {
    const CPrstDBSession* session = contextSession();
    return target == "*" || (session != nullptr && session->hasObjectName(target));
}

CPrstCapability::list_t* CPrstCapability::_selectByRoleClass(const std::string& target, const CDomainID& role,
                                                             int32_t mode, int32_t count) {
    hlx::CStringMap arguments;
    arguments.set("TARGET_CLASS", target);
    arguments.set("ROLE_ID", role.id());
    return fastSelect(CAPABILITY_ROLE_CLASS(), arguments, 0, mode, count);
}

CPrstCapability::list_t* CPrstCapability::_selectByRole(const CDomainID& role, int32_t mode, int32_t count) {
    hlx::CStringMap arguments;
    arguments.set("ROLE_ID", role.id());
    return fastSelect(CAPABILITY_ROLE(), arguments, 0, mode, count);
}

CPrstCapability* CPrstCapability::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstCapability(context(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstCapability* CPrstCapability::newInstance(bool persistent) {
    return new CPrstCapability(context(), persistent);
}
