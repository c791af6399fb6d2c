#include "prst_generic/CPrstDomainGroup.h"

#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "prst_generic/CLinkFlagScope.h"
#include "prst_generic/CPrstFarEndRights.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstLookupResult.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "standard/CException.h"
#include "standard/CNumberConversion.h"
#include "standard/CTimeT.h"
#include "standard/hlx_text.h"

#include <memory>
#include <vector>

namespace {
const char* const kGroupString = "[__DB_TYPE_STRING__]";

const std::string& DOMAIN_GROUP_NAME_STATEMENT() {
    static const std::string name("domain.group.name");
    return name;
}

} // namespace

std::string CPrstDomainGroup::classNameConstant() {
    return DOMAIN_GROUP_CLASS_NAME();
}

std::string CPrstDomainGroup::consoleClassName() {
    return DOMAIN_GROUP_OBJECT_NAME();
}

const std::string& CPrstDomainGroup::tableName() {
    return DOMAIN_GROUPS_TABLE_NAME();
}

CPrstDomainGroup::CPrstDomainGroup(CPrstContext* context, bool persistent)
    : CPersistentSecuredObject(context, classNameConstant(), false, tableName(), tableName(), persistent),
      m_name("NAME", kGroupString, tableName(), std::string(), this),
      m_description("DESCRIPTION", kGroupString, tableName(), std::string(), this),
      m_members(CPrstDomain::DOM_MEMBERS_NAME(), tableName(), CPrstDomain::biLinkID(), CPrstDomain::GROUPDOM_NAME(),
                this, CPrstDomain::BILINK_TABLE_NAME(), false, std::string()) {
    _init();
}

CPrstDomainGroup::CPrstDomainGroup(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPersistentSecuredObject(context, id, tableName(), persistent),
      m_name("NAME", kGroupString, tableName(), std::string(), this),
      m_description("DESCRIPTION", kGroupString, tableName(), std::string(), this),
      m_members(CPrstDomain::DOM_MEMBERS_NAME(), tableName(), CPrstDomain::biLinkID(), CPrstDomain::GROUPDOM_NAME(),
                this, CPrstDomain::BILINK_TABLE_NAME(), false, std::string()) {
    _init();
}

CPrstDomainGroup::CPrstDomainGroup(const CPrstDomainGroup& other)
    : CPersistentSecuredObject(other), m_name(other.m_name, this), m_description(other.m_description, this),
      m_members(other.m_members, this) {
    _init();
}

CPrstDomainGroup::~CPrstDomainGroup() = default;

void CPrstDomainGroup::_init() {
    _setAttrsState(true);
    using link_t = CPrstBiLink2OrderedMany<CPrstDomainGroup, CPrstDomain>;
    CPrstUserClassFactory<link_t>(contextSession())
        .registerPrototype(link_t::classNameConstant(), hlx::CType2Type<link_t>());
    // Removing a member never removes the domain.
    m_members.setCascade(false);
}

bool CPrstDomainGroup::_numeric() const {
    return context() != nullptr && (context()->numeric() & 0xFF) != 0;
}

void CPrstDomainGroup::initAll(CPrstDomainGroup* group) {
    group->setOID(CDomainGroupID::all().id());
    group->setName(CDomainGroupID::allName());
    group->setDescription("All domains implicitly belong to this group.");
}

void CPrstDomainGroup::initOperators(CPrstDomainGroup* group) {
    group->setOID(CDomainGroupID::operators().id());
    group->setName(CDomainGroupID::operatorsName());
    group->setDescription("Operator domains belong to this group.");
}

void CPrstDomainGroup::initDeviceSpecific(CPrstDomainGroup* group) {
    group->setOID(CDomainGroupID::deviceSpecific().id());
    group->setName(CDomainGroupID::deviceSpecificName());
    group->setDescription("Each domain in this group is for use by a specific device only.");
}

void CPrstDomainGroup::_checkName(const std::string& name) {
    if (name == m_name.value())
        return;
    const auto refuse = [&](const hlx::CMessage& reason) {
        hlx::raise(HLX_SITE("CPrstDomainGroup::string"), HLX_MSG("Failed to set a domain record from text."), reason);
    };
    // The roles find group 1 by its name.
    if (uniqueID() == CDomainGroupID::operators().id())
        refuse(HLX_MSG("The name of built-in record %1 cannot be changed.").push(uniqueID()));
    if (name.find(',') != std::string::npos || name.front() == ' ')
        refuse(HLX_MSG("Name '%1' must not contain ',' or begin with a blank.").push(name));
    CPrstDomainGroup& groups =
        requiredPrototype<CPrstDomainGroup>(contextSession(), HLX_SITE("CPrstDomainGroup::string"));
    const CPrstLookupResult<CPrstDomainGroup> found(groups._selectByName(name, 6, DEFAULT_QUERY_VALUE()));
    for (CPrstDomainGroup* other : *found.list)
        if (other->uniqueID() != uniqueID())
            refuse(HLX_MSG("Domain group name '%1' is already in use.").push(name));
}

bool CPrstDomainGroup::fromString(const std::string& text) {
    const hlx::CStringMap pairs(text, "\n", 0, false);
    const bool named = pairs.exists("name") && !pairs.get("name").empty();
    if (named)
        _checkName(pairs.get("name"));
    if (pairs.exists("oid"))
        setOID(pairs.getLong("oid"));
    if (!named)
        hlx::raise(HLX_SITE("CPrstDomainGroup::string"), HLX_MSG("Failed to set a domain record from text."),
                   HLX_MSG("Missing 'name' key."));
    setName(pairs.get("name"));
    setDescription(pairs.get("description", std::string()));
    if (pairs.exists("domains"))
        _record().fromString(pairs.get("domains"));
    if (pairs.exists("mod_time")) {
        hlx::CTimeT time(0);
        time.set(pairs.get("mod_time"));
        modTime() = time;
    }
    return true;
}

std::string CPrstDomainGroup::string() const {
    hlx::CStringMap pairs(false);
    pairs.set("name", name());
    pairs.set("description", description());
    pairs.set("mod_time", modTimeValue().dateUTC());
    pairs.set("oid", std::to_string(uniqueID()));
    pairs.set("domains", _record().string());
    return pairs.string();
}

void CPrstDomainGroup::remove() {
    if (isBuiltIn(uniqueID()))
        hlx::raise(HLX_SITE("CPrstDomainGroup::remove"),
                   HLX_MSG("Cannot remove record %1 of class %2.").push(uniqueID()).push(className()),
                   HLX_MSG("Built-in records cannot be removed."));
    CPersistentSecuredObject::remove();
}

void CPrstDomainGroup::commit(int32_t mode, int32_t dbMode) {
    if (hasAccessToken())
        checkFarEndRights<CPrstDomain>(m_members, accessToken(), CPrstDomain::consoleClassName());
    CPersistentSecuredObject::commit(mode, dbMode);
}

CPrstDomainGroup::domain_ptr_t CPrstDomainGroup::_removeMember(const CDomainID& domain, bool linkFlag) {
    const hlx::CLinkFlagScope flag(m_linkFlag, linkFlag);
    return m_members.remove(_memberKey(domain.id()), true);
}

void CPrstDomainGroup::_clearMembers(bool linkFlag) {
    const hlx::CLinkFlagScope flag(m_linkFlag, linkFlag);
    std::vector<int32_t> domains;
    for (iterator it = m_members.begin(); it != m_members.end(); ++it)
        domains.push_back((*it)->key().second());
    for (auto it = domains.rbegin(); it != domains.rend(); ++it)
        _removeMember(CDomainID(*it), true);
}

std::string CPrstDomainGroup::_membersText() {
    const bool numeric = _numeric();
    std::string text;
    for (iterator it = m_members.begin(); it != m_members.end(); ++it) {
        if (!text.empty())
            text += ",";
        if (numeric)
            text += std::to_string((*it)->key().second());
        else
            text += it.dest()->name();
    }
    return text;
}

void CPrstDomainGroup::_members(const std::string& text, bool linkFlag) {
    std::string rest = text;
    _clearMembers(linkFlag);
    CPrstDomain& domains = requiredPrototype<CPrstDomain>(contextSession(), HLX_SITE("CPrstDomainGroup::_members"));
    std::string entry;
    while (hlx::next_token(rest, ',', entry)) {
        CPrstUserClassPtrList<CPrstDomain, CPrstDomain> byName(contextSession(),
                                                               domains._selectByName(entry, 6, DEFAULT_QUERY_VALUE()));
        if (!byName.empty()) {
            _insertMember(byName.front(), linkFlag);
            continue;
        }
        int32_t number = 0;
        if (!hlx::readLinkedNumber(entry, number))
            hlx::raise<CPrstException<14>>(HLX_SITE("CPrstDomainGroup::_members"),
                                           HLX_MSG("Cannot find domain with id '%1'.").push(entry),
                                           HLX_MSG("No such domain."));
        CPrstUserClassPtrList<CPrstDomain, CPrstDomain> byID(contextSession(),
                                                             domains._selectByDomainID(CDomainID(number), 6));
        if (byID.empty())
            hlx::raise<CPrstException<14>>(HLX_SITE("CPrstDomainGroup::_members"),
                                           HLX_MSG("Cannot find domain with id '%1'.").push(entry),
                                           HLX_MSG("No such domain."));
        _insertMember(byID.front(), linkFlag);
    }
}

void CPrstDomainGroup::moveTo(const CDomainID& domain, const group_ptr_t& target, bool linkFlag) {
    if (!contains(domain))
        hlx::raise(HLX_SITE("CPrstDomainGroup::moveTo"),
                   HLX_MSG("Cannot find domain %1 in group '%2'.").push(domain.text()).push(name()),
                   HLX_MSG("No such domain."));
    // An empty or dangling target fails here, before the domain leaves this group.
    CPrstDomainGroup& to = *target.operator->().operator->();
    const domain_ptr_t member = _removeMember(domain, true);
    to._insertMember(member, linkFlag);
}

void CPrstDomainGroup::moveTo(const CDomainID& domain, from_source_t, const group_ptr_t& source, bool linkFlag) {
    CPrstDomainGroup& from = *source.operator->().operator->();
    if (!from.contains(domain))
        hlx::raise(HLX_SITE("CPrstDomainGroup::moveTo"),
                   HLX_MSG("Cannot find domain %1 in group '%2'.").push(domain.text()).push(from.name()),
                   HLX_MSG("No such domain."));
    const domain_ptr_t member = from._removeMember(domain, true);
    _insertMember(member, linkFlag);
}

CPrstDomainGroup::list_t* CPrstDomainGroup::_selectByName(const std::string& name, int32_t mode, int32_t count) {
    hlx::CStringMap arguments(false);
    arguments.set("NAME", name);
    return fastSelect(DOMAIN_GROUP_NAME_STATEMENT(), arguments, 0, mode, count);
}

CPrstDomainGroup* CPrstDomainGroup::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstDomainGroup(context(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstDomainGroup* CPrstDomainGroup::newInstance(bool persistent) {
    return new CPrstDomainGroup(context(), persistent);
}
