#include "prst_generic/CPrstGenericObjectAbstractFactoryBase.h"

#include "oodb_persistence/CPrstDBProxy.h"
#include "oodb_persistence/CPrstException.h"
#include "prst_generic/CPrstCapability.h"
#include "prst_generic/CPrstDeviceAccessControl.h"
#include "prst_generic/CPrstDeviceAccount.h"
#include "prst_generic/CPrstIPAddress.h"
#include "prst_generic/CPrstKeyValue.h"
#include "prst_generic/CPrstSample.h"
#include "prst_generic/CPrstUserAccessControl.h"
#include "prst_generic/CPrstUserAccount.h"
#include "prst_generic/CPrstDomain.h"
#include "prst_generic/CPrstDomainGroup.h"
#include "prst_generic/CPrstDomainID.h"
#include "prst_generic/CPrstDomainMemberships.h"
#include "prst_generic/CPrstDomainNameID.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstRole.h"
#include "prst_generic/CPrstSQLQuery.h"
#include "prst_generic/CPrstSNMPQuery.h"
#include "prst_generic/CPrstSNMPQueryGroup.h"
#include "prst_generic/CPrstSQLQueryGroup.h"
#include "prst_generic/CPrstSecuredObjectImpl.h"
#include "security/CDomainID.h"
#include "standard/CException.h"

CPrstGenericObjectAbstractFactoryBase::CIFactoryFuncMap::~CIFactoryFuncMap() = default;

CPrstGenericObjectAbstractFactoryBase::CPrstGenericObjectAbstractFactoryBase(CPrstAbstractFactory* owner,
                                                                             const std::deque<std::string>& classNames,
                                                                             CPrstContext* context)
    : CIPrstObjectAbstractFactory(owner), m_classNames(classNames), m_funcMap(nullptr), m_context(context) {
    std::unique_ptr<func_map_t> map(new func_map_t{
        {SECURED_OBJECT_IMPL_CLASS_NAME(), &CPrstGenericObjectAbstractFactoryBase::_registerSecuredObjectImpl},
        {DOMAIN_CLASS_NAME(), &CPrstGenericObjectAbstractFactoryBase::_registerDomain},
        {DOMAIN_GROUP_CLASS_NAME(), &CPrstGenericObjectAbstractFactoryBase::_registerDomainGroup}});
    // Each generic class enters its registration function here.
    auto* wrapper = new CFactoryFuncMap<func_map_t, CPrstGenericObjectAbstractFactoryBase>(map.get(), this);
    m_funcMap = map.release();
    addFuncMap(wrapper);
    m_funcMap->emplace(CAPABILITY_CLASS_NAME(), &CPrstGenericObjectAbstractFactoryBase::_registerCapability);
    m_funcMap->emplace(ROLE_CLASS_NAME(), &CPrstGenericObjectAbstractFactoryBase::_registerRole);
    m_funcMap->emplace(SQL_QUERY_CLASS_NAME(), &CPrstGenericObjectAbstractFactoryBase::_registerSQLQuery);
    m_funcMap->emplace(SQL_QUERY_GROUP_CLASS_NAME(), &CPrstGenericObjectAbstractFactoryBase::_registerSQLQueryGroup);
    m_funcMap->emplace(SNMP_QUERY_CLASS_NAME(), &CPrstGenericObjectAbstractFactoryBase::_registerSNMPQuery);
    m_funcMap->emplace(SNMP_QUERY_GROUP_CLASS_NAME(), &CPrstGenericObjectAbstractFactoryBase::_registerSNMPQueryGroup);
    // Accounts, access control, key values, samples and IP addresses.
    m_funcMap->emplace(DEVICE_ACCOUNT_CLASS_NAME(), &CPrstGenericObjectAbstractFactoryBase::_registerDeviceAccount);
    m_funcMap->emplace(USER_ACCOUNT_CLASS_NAME(), &CPrstGenericObjectAbstractFactoryBase::_registerUserAccount);
    m_funcMap->emplace(DEVICE_ACCESS_CONTROL_CLASS_NAME(),
                       &CPrstGenericObjectAbstractFactoryBase::_registerDeviceAccessControl);
    m_funcMap->emplace(USER_ACCESS_CONTROL_CLASS_NAME(),
                       &CPrstGenericObjectAbstractFactoryBase::_registerUserAccessControl);
    m_funcMap->emplace(KEY_VALUE_CLASS_NAME(), &CPrstGenericObjectAbstractFactoryBase::_registerKeyValue);
    m_funcMap->emplace(IP_ADDRESS_CLASS_NAME(), &CPrstGenericObjectAbstractFactoryBase::_registerIPAddress);
    m_funcMap->emplace(SAMPLE_CLASS_NAME(), &CPrstGenericObjectAbstractFactoryBase::_registerSample);
}

CPrstGenericObjectAbstractFactoryBase::~CPrstGenericObjectAbstractFactoryBase() {
    _deleteFuncMaps();
}

void CPrstGenericObjectAbstractFactoryBase::addFuncMap(CIFactoryFuncMap* map) {
    std::unique_ptr<CIFactoryFuncMap> owned(map);
    m_funcMaps.push_back(map);
    owned.release();
}

void CPrstGenericObjectAbstractFactoryBase::registerClasses() {
    for (const std::string& name : m_classNames)
        _callFunc(name);
    _finishRegistration();
    CPrstDBSession* session = this->session();
    if (session != nullptr && session->hasProxy(DOMAINS_TABLE_NAME()))
        (*session)[DOMAINS_TABLE_NAME()]->setWriteAccessMode();
}

void CPrstGenericObjectAbstractFactoryBase::clear() {
    _releasePending();
    _clearMap();
    _deleteFuncMaps();
}

void CPrstGenericObjectAbstractFactoryBase::_callFunc(const std::string& className) {
    for (CIFactoryFuncMap* map : m_funcMaps) {
        if (map->call(className))
            return;
    }
    hlx::raise<CPrstException<14>>(HLX_SITE("CPrstGenericObjectAbstractFactoryBase::_callFunc"),
                                   HLX_MSG("Cannot find persistent object of type '%1'.").push(className),
                                   HLX_MSG("No such persistent object."));
}

void CPrstGenericObjectAbstractFactoryBase::_finishRegistration() {
    for (const auto& [name, prototype] : prototypes()) {
        if (CPrstUserBase* sample = prototype->sample())
            sample->setPersistent(true);
    }
    if (has(SECURED_OBJECT_IMPL_CLASS_NAME()) && m_securedObjectSample.get() != nullptr)
        m_securedObjectSample->setMembershipMode(1);
}

void CPrstGenericObjectAbstractFactoryBase::_registerSecuredObjectImpl() {
    CRegistration<CPrstSecuredObjectImpl> options;
    options.before = [this] { _registerDomainMemberships(); };
    options.keep = [this](const CPrstObjectPtr<CPrstSecuredObjectImpl>& pointer) { m_securedObjectSample = pointer; };
    _registerClass<CPrstSecuredObjectImpl, CPrstSecuredObjectImpl>(
        SECURED_OBJECT_IMPL_CLASS_NAME(), SECURED_OBJECT_TABLE_NAME(),
        [this] { return new CPrstSecuredObjectImpl(context(), 0, false); }, options);
}

void CPrstGenericObjectAbstractFactoryBase::_registerDomainMemberships() {
    CPrstObjectPtr<CPrstDomainMemberships> memberships(nullptr, nullptr);
    CRegistration<CPrstDomainMemberships> options;
    options.keep = [&memberships](const CPrstObjectPtr<CPrstDomainMemberships>& pointer) { memberships = pointer; };
    _registerClass<CPrstDomainMemberships, CPrstDomainMemberships>(
        DOMAIN_MEMBERSHIPS_CLASS_NAME(), DOMAIN_MSHIPS_TABLE_NAME(),
        [this] { return new CPrstDomainMemberships(context(), 0, false); }, options);
    // The sample of the domain-id rows is a row of the memberships' sample; it is only named.
    const CPrstObjectPtr<CPrstDomainID> row =
        memberships->newDomainID(static_cast<uint32_t>(CDomainID::administrators().id()), CDomainID::user_role, false);
    _addObjectPrototype(DOMAIN_ID_CLASS_NAME(), row, false);
}

void CPrstGenericObjectAbstractFactoryBase::_registerDomainNameID() {
    CRegistration<CPrstDomainNameID> options;
    _registerClass<CPrstDomainNameID, CPrstDomainNameID>(
        DOMAIN_NAME_ID_CLASS_NAME(), DOMAIN_NAME_ID_TABLE_NAME(),
        [this] { return new CPrstDomainNameID(context()->controller(), 0, "not defined", false); }, options);
}

void CPrstGenericObjectAbstractFactoryBase::_registerDomain() {
    CRegistration<CPrstDomain> options;
    // Every new domain makes its name row.
    options.before = [this] { _registerDomainNameID(); };
    _registerClass<CPrstDomain, CPrstDomain>(DOMAIN_CLASS_NAME(), DOMAINS_TABLE_NAME(),
                                             [this] { return new CPrstDomain(context(), false); }, options);
}

void CPrstGenericObjectAbstractFactoryBase::_registerDomainGroup() {
    _registerClass<CPrstDomainGroup, CPrstDomainGroup>(DOMAIN_GROUP_CLASS_NAME(), DOMAIN_GROUPS_TABLE_NAME(),
                                                       [this] { return new CPrstDomainGroup(context(), false); });
}

void CPrstGenericObjectAbstractFactoryBase::_registerCapability() {
    _registerClass<CPrstCapability, CPrstCapability>(CAPABILITY_CLASS_NAME(), CAPABILITY_TABLE_NAME(),
                                                     [this] { return new CPrstCapability(context(), false); });
}

void CPrstGenericObjectAbstractFactoryBase::_registerRole() {
    _registerClass<CPrstRole, CPrstRole>(ROLE_CLASS_NAME(), ROLES_TABLE_NAME(),
                                         [this] { return new CPrstRole(context(), false); });
}

void CPrstGenericObjectAbstractFactoryBase::_registerSQLQuery() {
    _registerClass<CPrstSQLQuery, CPrstSQLQuery>(SQL_QUERY_CLASS_NAME(), SQL_QUERY_TABLE_NAME(),
                                                 [this] { return new CPrstSQLQuery(context(), false); });
}

void CPrstGenericObjectAbstractFactoryBase::_registerSQLQueryGroup() {
    _registerClass<CPrstSQLQueryGroup, CPrstSQLQueryGroup>(
        SQL_QUERY_GROUP_CLASS_NAME(), QUERY_GROUPS_TABLE_NAME(), [this] { return new CPrstSQLQueryGroup(context(), false); });
}

void CPrstGenericObjectAbstractFactoryBase::_registerSNMPQuery() {
    _registerClass<CPrstSNMPQuery, CPrstSNMPQuery>(SNMP_QUERY_CLASS_NAME(), SNMP_QUERY_TABLE_NAME(),
                                                   [this] { return new CPrstSNMPQuery(context(), false); });
}

void CPrstGenericObjectAbstractFactoryBase::_registerSNMPQueryGroup() {
    _registerClass<CPrstSNMPQueryGroup, CPrstSNMPQueryGroup>(
        SNMP_QUERY_GROUP_CLASS_NAME(), SNMP_GROUPS_TABLE_NAME(), [this] { return new CPrstSNMPQueryGroup(context(), false); });
}

void CPrstGenericObjectAbstractFactoryBase::_registerDeviceAccount() {
    _registerClass<CPrstDeviceAccount, CPrstAccount, CPrstDeviceAccount>(DEVICE_ACCOUNT_CLASS_NAME(), ACCOUNTS_TABLE_NAME(),
                                                     [this] { return new CPrstDeviceAccount(context(), false); });
}

void CPrstGenericObjectAbstractFactoryBase::_registerUserAccount() {
    _registerClass<CPrstUserAccount, CPrstAccount, CPrstUserAccount>(USER_ACCOUNT_CLASS_NAME(), USER_ACCOUNTS_TABLE_NAME(),
                                                   [this] { return new CPrstUserAccount(context(), false); });
}

void CPrstGenericObjectAbstractFactoryBase::_registerDeviceAccessControl() {
    _registerClass<CPrstDeviceAccessControl, CPrstDeviceAccessControl::base_t, CPrstDeviceAccessControl>(
        DEVICE_ACCESS_CONTROL_CLASS_NAME(), ACCESS_CONTROL_TABLE_NAME(),
        [this] { return new CPrstDeviceAccessControl(context(), CDomainID::invalid(), false); });
}

void CPrstGenericObjectAbstractFactoryBase::_registerUserAccessControl() {
    _registerClass<CPrstUserAccessControl, CPrstUserAccessControl::base_t, CPrstUserAccessControl>(
        USER_ACCESS_CONTROL_CLASS_NAME(), USER_ACCESS_CONTROL_TABLE_NAME(),
        [this] { return new CPrstUserAccessControl(context(), CDomainID::invalid(), false); });
}

void CPrstGenericObjectAbstractFactoryBase::_registerKeyValue() {
    _registerClass<CPrstKeyValue, CPrstKeyValue>(KEY_VALUE_CLASS_NAME(), KEYVALUES_TABLE_NAME(),
                                                 [this] { return new CPrstKeyValue(context(), false); });
}

void CPrstGenericObjectAbstractFactoryBase::_registerSample() {
    _registerClass<CPrstSample, CPrstSample>(SAMPLE_CLASS_NAME(), SAMPLE_TABLE_NAME(),
                                             [this] { return new CPrstSample(context(), false); });
}

void CPrstGenericObjectAbstractFactoryBase::_registerIPAddress() {
    // The address sample keeps its clone flags and is in the name map only.
    CRegistration<CPrstIPAddress> options;
    options.resetCloneFlags = false;
    options.releaseList = false;
    _registerClass<CPrstIPAddress, CPrstIPAddress>(
        IP_ADDRESS_CLASS_NAME(), ADDRESS_TABLE_NAME(),
        [this] { return new CPrstIPAddress(context()->controller(), false); }, options);
}

void CPrstGenericObjectAbstractFactoryBase::_deleteFuncMaps() {
    // The last appended first: a derived factory's maps go before the maps they were added to.
    while (!m_funcMaps.empty()) {
        delete m_funcMaps.back();
        m_funcMaps.pop_back();
    }
    m_funcMap = nullptr;
}
