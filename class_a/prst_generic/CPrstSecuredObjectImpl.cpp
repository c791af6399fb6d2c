#include "prst_generic/CPrstSecuredObjectImpl.h"

#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstPrefetch.h"
#include "prst_generic/CPrstDomain.h"
#include "prst_generic/CPrstDomainID.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstLookupResult.h"
#include "prst_generic/CPrstMembershipPrefetch.h"
#include "prst_generic/CPrstMembershipsText.h"
#include "prst_generic/CPrstNewPart.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "prst_generic/CPrstRole.h"
#include "standard/CException.h"
#include "standard/CNumberConversion.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

CPrstID membershipsTargetID() {
    return CPrstID(DOMAIN_MEMBERSHIPS_CLASS_NAME(), false, CPrstSimpleID(DOMAIN_MSHIPS_TABLE_NAME(), -1));
}

const std::string& DOM_ID_COUNT_NAME() {
    static const std::string name("DOM_ID_COUNT");
    return name;
}

} // namespace

bool CPrstSecuredObjectImpl::_readDomainID(const std::string& text, int32_t& id) {
    if (text.empty() || text.find_first_of("+-") != std::string::npos)
        return false;
    const hlx::CNumberConversion number(text, 10);
    if (!number.isValid() || number.value() > static_cast<uint64_t>(INT32_MAX))
        return false;
    id = static_cast<int32_t>(number.value());
    return true;
}

std::string CPrstSecuredObjectImpl::classNameConstant() {
    return SECURED_OBJECT_IMPL_CLASS_NAME();
}

const std::string& CPrstSecuredObjectImpl::DOM_MEMBERSHIPS_REF_NAME() {
    static const std::string name("DOM_MEMBERSHIPS_REF");
    return name;
}

CPrstSecuredObjectImpl::CPrstSecuredObjectImpl(CPrstContext* context, int32_t mode, bool persistent)
    : CIPersistentObject(context, classNameConstant(), false, SECURED_OBJECT_TABLE_NAME(), SECURED_OBJECT_TABLE_NAME(),
                         persistent),
      m_membershipsRef(DOM_MEMBERSHIPS_REF_NAME(), SECURED_OBJECT_TABLE_NAME(), membershipsTargetID(), this, true),
      m_mode(mode) {
    if (m_mode == 1) {
        _createMemberships(true);
        return;
    }
    // Set up as a new record of its table through the pointer, as every object a pointer makes.
    std::unique_ptr<CPrstDomainMemberships> bare(new CPrstDomainMemberships(context, 0, false));
    memberships_ptr_t pointer(contextSession(), membershipsTargetID(), true, bare.get(), nullptr);
    if (pointer.get() == bare.get())
        bare.release();
    m_membershipsRef.pointer() = pointer;
    m_membershipsRef.setValue(static_cast<CPrstUserBase&>(*pointer.get()).id().topLevel().pk());
    _setAttrsState(false);
}

CPrstSecuredObjectImpl::CPrstSecuredObjectImpl(CPrstContext* context, const CPrstID& id, bool persistent)
    : CIPersistentObject(context, id, SECURED_OBJECT_TABLE_NAME(), persistent),
      m_membershipsRef(DOM_MEMBERSHIPS_REF_NAME(), SECURED_OBJECT_TABLE_NAME(), membershipsTargetID(), this, true),
      m_mode(1) {
    _createMemberships(false);
}

CPrstSecuredObjectImpl& CPrstSecuredObjectImpl::operator=(const CPrstSecuredObjectImpl& other) {
    if (this == &other)
        return *this;
    CASecuredObjectImpl::assign(other);
    _memberships() = other._memberships();
    CASecuredObjectImpl::clearAccessRights();
    return *this;
}

CPrstSecuredObjectImpl::~CPrstSecuredObjectImpl() = default;

void CPrstSecuredObjectImpl::_createMemberships(bool create) {
    if (create) {
        auto* memberships =
            newPart<CPrstDomainMemberships>(context(), DOMAIN_MEMBERSHIPS_CLASS_NAME(), isPersistent(),
                                            HLX_SITE("CPrstSecuredObjectImpl::_createMemberships"),
                                            HLX_MSG("Cannot create secured object domain memberships."));
        _pointAt(memberships);
        m_membershipsRef.markNewTarget();
        memberships->addIfMissing(CDomainID::administrators(), CDomainID::user_role);
    }
    _setAttrsState(true);
}

bool CPrstSecuredObjectImpl::fromString(const std::string& text) {
    CDomainMemberships& memberships = _memberships();
    memberships.clear(false);
    std::vector<std::string> items;
    std::string rest = text;
    std::string item;
    while (hlx::next_token(rest, ',', item)) {
        const size_t first = item.find_first_not_of(' ');
        item.erase(0, first == std::string::npos ? item.size() : first);
        items.push_back(item);
    }
    const std::map<std::string, CDomainID> named = _domainsByName(items);
    for (const std::string& entry : items) {
        CDomainID domain(CDomainID::administrators().id());
        const auto found = named.find(entry);
        bool role = false;
        if (found != named.end()) {
            domain = found->second;
            role = evalDomainType(domain);
        } else {
            role = string(entry, domain);
        }
        if (domain != CDomainID::administrators())
            memberships.add(domain.id(), role ? CDomainID::user_role : CDomainID::device);
    }
    CASecuredObjectImpl::setAccessRights(currentRights());
    return true;
}

std::string CPrstSecuredObjectImpl::string() const {
    const CPrstMembershipPrefetch::domains_t* domains = _prefetchedDomains();
    if (domains == nullptr)
        return _joinedNames(_memberships().string());
    CPrstDBSession* session = contextSession();
    // The memberships record would be made by its prototype, in the prototype's context.
    const CPrstContext* made = static_cast<CPrstUserBase&>(requiredPrototype<CPrstDomainMemberships>(
                                                               session, HLX_SITE("CPrstSecuredObjectImpl::string")))
                                   .context();
    const bool numeric = made != nullptr && made->numeric();
    return CPrstMembershipPrefetch::text(*session->prefetch(), numeric, *domains, [&] {
        CPrstMembershipsText lines(session, numeric);
        for (const auto& [id, type] : *domains)
            lines.add(id, type);
        return _joinedNames(lines.string());
    });
}

std::string CPrstSecuredObjectImpl::_joinedNames(const std::string& memberships) {
    const hlx::CStringMap lines(memberships, "\n", 0, false);
    std::vector<std::string> keys;
    for (const auto& [key, type] : lines)
        keys.push_back(key);
    // Names in the order of their letters whatever their case; two that differ only in case both stay.
    std::stable_sort(keys.begin(), keys.end(), hlx::less_string(false));
    std::string text;
    for (const std::string& key : keys)
        text += (text.empty() ? "" : ",") + key;
    return text;
}

CDomainMembershipsProxy CPrstSecuredObjectImpl::domainMemberships() const {
    CDomainMembershipsProxy proxy(const_cast<CPrstSecuredObjectImpl*>(this));
    proxy.setWritable(false);
    return proxy;
}

CDomainMembershipsProxy CPrstSecuredObjectImpl::domainMemberships() {
    CDomainMembershipsProxy proxy(this);
    proxy.setWritable(true);
    return proxy;
}

void CPrstSecuredObjectImpl::domainMemberships(const CDomainMemberships& memberships) {
    const auto* stored = dynamic_cast<const CPrstDomainMemberships*>(&memberships);
    if (stored == nullptr)
        hlx::raise<CPrstException<18>>(
            HLX_SITE("CPrstSecuredObjectImpl::domainMemberships"),
            HLX_MSG("Cannot set secured object domain memberships."),
            HLX_MSG("Unable to downcast argument from 'CDomainMemberships' to 'CPrstDomainMemberships'."));
    _pointAt(const_cast<CPrstDomainMemberships*>(stored));
}

bool CPrstSecuredObjectImpl::evalDomainType(const CDomainID& domain) const {
    // The Observers domain is a role's even without a role row; the Administrators domain only with one.
    if (domain == CDomainID::observers())
        return true;
    // A session without roles knows no other role domains.
    if (!hasRegisteredPrototype<CPrstRole>(contextSession()))
        return false;
    CPrstRole& roles =
        requiredPrototype<CPrstRole>(contextSession(), HLX_SITE("CPrstSecuredObjectImpl::evalDomainType"));
    const CPrstLookupResult<CPrstRole> found(roles._selectByDomainID(domain, 6, DEFAULT_QUERY_VALUE()));
    return !found.empty();
}

void CPrstSecuredObjectImpl::assign(const CASecuredObjectImpl& other) {
    if (&other == static_cast<const CASecuredObjectImpl*>(this))
        return;
    CASecuredObjectImpl::assign(other);
    {
        const CDomainMembershipsProxy theirs = other.domainMemberships();
        _memberships().assign(*theirs);
    }
    CASecuredObjectImpl::clearAccessRights();
}

std::map<std::string, CDomainID> CPrstSecuredObjectImpl::_domainsByName(const std::vector<std::string>& items) const {
    std::map<std::string, CDomainID> named;
    std::vector<std::string> names;
    for (const std::string& item : items)
        if (!item.empty() && std::find(names.begin(), names.end(), item) == names.end())
            names.push_back(item);
    CPrstDomain& domains =
        requiredPrototype<CPrstDomain>(contextSession(), HLX_SITE("CPrstSecuredObjectImpl::_domainsByName"));
    // Each name is looked up on its own (string()) when one page might not hold every match.
    if (names.empty() || names.size() > CPrstDomain::kMaxSelectedNames || !domains._selectsByNames() ||
        !domains._domainIDsByNames(names, named))
        named.clear();
    return named;
}

bool CPrstSecuredObjectImpl::string(const std::string& text, CDomainID& domain) const {
    domain = CDomainID::administrators();
    CPrstDomain& domains = requiredPrototype<CPrstDomain>(contextSession(), HLX_SITE("CPrstSecuredObjectImpl::string"));
    {
        const CPrstLookupResult<CPrstDomain> byName(domains._selectByName(text, 6, DEFAULT_QUERY_VALUE()));
        if (!byName.empty()) {
            domain = byName.first().domainID();
            return evalDomainType(domain);
        }
    }
    int32_t id = 0;
    if (_readDomainID(text, id)) {
        const CPrstLookupResult<CPrstDomain> byID(domains._selectByDomainID(id, 6));
        if (!byID.empty()) {
            domain = byID.first().domainID();
            return evalDomainType(domain);
        }
    }
    hlx::raise(HLX_SITE("CPrstSecuredObjectImpl::string"), HLX_MSG("Cannot serialize secured object from text."),
               HLX_MSG("Domain '%1' does not exist.").push(text));
}

void CPrstSecuredObjectImpl::setSource(int32_t srcPK, const std::string& srcTable) {
    _memberships().setSource(srcPK, srcTable);
}

int32_t CPrstSecuredObjectImpl::addDomainArgs(const CDomainMemberships& memberships, const std::string& table,
                                              hlx::CStringMap& arguments) {
    int32_t count = 0;
    for (const int32_t id : memberships.ids()) {
        ++count;
        arguments.set("DOMAIN_ID_" + std::to_string(count), id);
        arguments.set("SRC_TABLE_" + std::to_string(count), CPrstDomainID::sourceText(id, table));
    }
    arguments.set(DOM_ID_COUNT_NAME(), count);
    return count;
}

CPrstSecuredObjectImpl* CPrstSecuredObjectImpl::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstSecuredObjectImpl(context(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstSecuredObjectImpl* CPrstSecuredObjectImpl::newInstance(bool persistent) {
    return new CPrstSecuredObjectImpl(context(), m_mode, persistent);
}

void CPrstSecuredObjectImpl::_postConstruction() {
    m_memberships = nullptr;
    CIPersistentObject::_postConstruction();
}

void CPrstSecuredObjectImpl::refresh(int32_t mode, int32_t dbMode) {
    m_memberships = nullptr;
    CPrstUserBase::refresh(mode, dbMode);
}

void CPrstSecuredObjectImpl::rollback(int32_t mode, int32_t dbMode) {
    m_memberships = nullptr;
    CPrstUserBase::rollback(mode, dbMode);
}

void CPrstSecuredObjectImpl::refresh(const std::string& prototype) {
    m_memberships = nullptr;
    CPrstUserBase::refresh(prototype);
}

void CPrstSecuredObjectImpl::rollback(const std::string& prototype) {
    m_memberships = nullptr;
    CPrstUserBase::rollback(prototype);
}

CPrstDomainMemberships& CPrstSecuredObjectImpl::_memberships() const {
    if (m_memberships != nullptr)
        return *m_memberships;
    auto& self = const_cast<CPrstSecuredObjectImpl&>(*this);
    CPrstDomainMemberships& memberships = **self.m_membershipsRef.pointer();
    auto& record = static_cast<CPrstUserBase&>(memberships);
    // A stored record is read anew once, when it is kept, unless the page being made just read it.
    const CPrstPrefetch* prefetch = contextSession()->prefetch();
    if (record.isLoaded() && (prefetch == nullptr || !prefetch->holds(record.id().topLevel().record().get())))
        record.refresh(2, 6);
    m_memberships = &memberships;
    return memberships;
}

const CPrstMembershipPrefetch::domains_t* CPrstSecuredObjectImpl::_prefetchedDomains() const {
    CPrstDBSession* session = contextSession();
    const CPrstPrefetch* prefetch = session != nullptr ? session->prefetch() : nullptr;
    const memberships_ptr_t& pointer = m_membershipsRef.pointer();
    if (m_memberships != nullptr || prefetch == nullptr || pointer.get() != nullptr || !pointer.hasKey() ||
        !hasRegisteredPrototype<CPrstDomainMemberships>(session))
        return nullptr;
    return CPrstMembershipPrefetch::domains(session, *prefetch, pointer.id().topLevel().pk());
}

std::set<int32_t> CPrstSecuredObjectImpl::memberIDs() const {
    const CPrstMembershipPrefetch::domains_t* domains = _prefetchedDomains();
    if (domains == nullptr)
        return _memberships().ids();
    std::set<int32_t> ids;
    for (const auto& [id, type] : *domains)
        ids.insert(id);
    return ids;
}

void CPrstSecuredObjectImpl::_pointAt(CPrstDomainMemberships* memberships) {
    m_membershipsRef.pointer() = memberships_ptr_t(contextSession(), memberships, nullptr);
    m_membershipsRef.setValue(memberships != nullptr ? static_cast<CPrstUserBase&>(*memberships).id().topLevel().pk()
                                                     : -1);
    m_memberships = nullptr;
}
