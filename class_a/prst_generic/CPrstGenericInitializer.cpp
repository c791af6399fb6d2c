#include "prst_generic/CPrstGenericInitializer.h"

#include "extended/CMasterController.h"
#include "oodb/CDBFieldType.h"
#include "oodb/CDBTypeStringMap.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstController.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "prst_generic/CPrstGenericDBSession.h"
#include "prst_generic/CPrstGenericNames.h"
#include "standard/CException.h"

#include <memory>

namespace {

// The column types of the generic schema.
constexpr int32_t STRING = CDBFieldType::TYPE_STRING;
constexpr int32_t BOOL = CDBFieldType::TYPE_BOOL;
constexpr int32_t LONG = CDBFieldType::TYPE_LONG;
constexpr int32_t ULONG = CDBFieldType::TYPE_ULONG;
constexpr int32_t SHORT = CDBFieldType::TYPE_SHORT;
constexpr int32_t UINT32 = CDBFieldType::TYPE_UINT32;
constexpr int32_t TIME_STAMP = CDBFieldType::TYPE_TIME_STAMP;
constexpr int32_t BINARY_BLOB = CDBFieldType::TYPE_BINARY_BLOB;
constexpr int32_t DOMAIN_ID = CDBFieldType::TYPE_DOMAIN_ID;
constexpr int32_t ACCESS_ID = CDBFieldType::TYPE_ACCESS_ID;
constexpr int32_t ACCESS_RIGHTS = CDBFieldType::TYPE_ACCESS_RIGHTS;

using registration_t = void (CPrstGenericInitializer::*)(CPrstGenericInitializer::registrations_t&);

struct CClassTables {
    const std::string& (*key)();
    registration_t registration;
};

// The classes whose tables the dispatch registers, in the order their keys are compared.
const CClassTables kClassTables[] = {
    {KEY_VALUE_CLASS_NAME, &CPrstGenericInitializer::_registerKeyValue},
    {SAMPLE_CLASS_NAME, &CPrstGenericInitializer::_registerSample},
    {SECURED_OBJECT_IMPL_CLASS_NAME, &CPrstGenericInitializer::_registerSecuredObject},
    {DOMAIN_CLASS_NAME, &CPrstGenericInitializer::_registerDomain},
    {DOMAIN_GROUP_CLASS_NAME, &CPrstGenericInitializer::_registerDomainGroup},
    {nullptr, &CPrstGenericInitializer::_registerDeviceAccessControl},
    {DEVICE_ACCOUNT_CLASS_NAME, &CPrstGenericInitializer::_registerDeviceAccount},
    {USER_ACCESS_CONTROL_CLASS_NAME, &CPrstGenericInitializer::_registerUserAccessControl},
    {USER_ACCOUNT_CLASS_NAME, &CPrstGenericInitializer::_registerUserAccount},
    {SQL_QUERY_CLASS_NAME, &CPrstGenericInitializer::_registerSQLQuery},
    {SQL_QUERY_GROUP_CLASS_NAME, &CPrstGenericInitializer::_registerSQLQueryGroup},
    {SNMP_QUERY_CLASS_NAME, &CPrstGenericInitializer::_registerSNMPQuery},
    {SNMP_QUERY_GROUP_CLASS_NAME, &CPrstGenericInitializer::_registerSNMPQueryGroup},
    {CAPABILITY_CLASS_NAME, &CPrstGenericInitializer::_registerCapability},
    {ROLE_CLASS_NAME, &CPrstGenericInitializer::_registerRole},
};

// The key of an entry; the device access-control key is made anew on every call.
std::string classKey(const CClassTables& entry) {
    return entry.key != nullptr ? entry.key() : DEVICE_ACCESS_CONTROL_CLASS_NAME();
}

} // namespace

CPrstGenericInitializer::CPrstGenericInitializer() = default;

CPrstGenericInitializer::~CPrstGenericInitializer() {
    _releaseAbstractFactory();
    delete m_session;
    m_session = nullptr;
}

void CPrstGenericInitializer::setSession(CPrstDBSession* session) {
    if (session != m_session)
        delete m_session;
    m_session = session;
}

void CPrstGenericInitializer::setMetaFactory(CGenericMetaAbstractFactory* factory) {
    m_metaFactory = factory;
}

void CPrstGenericInitializer::_setTableAliases(const hlx::CStringMap& aliases) {
    m_session->setTableAliases(&aliases);
}

bool CPrstGenericInitializer::_agrees(int32_t mode, const class_list_t& classNames) {
    return mode == 2 ? !classNames.empty() : classNames.empty();
}

CPrstDBSession* CPrstGenericInitializer::init(CPrstContext* context, int32_t mode, int32_t proxyOption,
                                              int32_t schemaVersion, bool openFlag, class_list_t classNames) {
    // A second run would replace the session that the first one handed out.
    if (!_agrees(mode, classNames) || m_session != nullptr || context == nullptr || context->controller() == nullptr)
        hlx::raise(HLX_SITE("CPrstGenericInitializer::init"), HLX_MSG("Cannot execute persistent object initializer."),
                   HLX_MSG("Internal error."));
    _createSession(context, schemaVersion, openFlag);
    hlx::CStringMap tableAliases;
    _tableAliases(tableAliases);
    _setTableAliases(tableAliases);
    registrations_t registrations;
    if (mode == 0)
        _defaultClassNames(classNames);
    _registerTables(classNames, registrations);
    _createProxies(registrations, classNames, proxyOption);
    class_list_t names;
    _consoleClassNames(names);
    m_session->setObjectNames(names);
    hlx::CStringMap aliases;
    _classAliases(aliases);
    m_session->setAliases(aliases);
    return m_session;
}

void CPrstGenericInitializer::_createSession(CPrstContext* context, int32_t schemaVersion, bool openFlag) {
    setMetaFactory(new CGenericMetaAbstractFactory(context->controller(), context));
    m_controller = m_metaFactory->controller();
    setSession(m_metaFactory->createSession());
    context->setSession(m_session);
    m_session->open(schemaVersion, openFlag);
}

CPrstAbstractFactory* CPrstGenericInitializer::_createProxies(const registrations_t& registrations,
                                                              const class_list_t& classNames, int32_t proxyOption) {
    auto* session = dynamic_cast<CPrstGenericDBSession*>(m_session);
    if (session == nullptr)
        hlx::raise<CPrstException<18>>(HLX_SITE("CPrstGenericInitializer::_createProxies"),
                                       HLX_MSG("Cannot execute persistent object initializer."),
                                       HLX_MSG("The session is no generic session."));
    return m_metaFactory->createAbstractFactory(registrations, classNames, proxyOption, session);
}

void CPrstGenericInitializer::_releaseAbstractFactory() {
    if (m_metaFactory.valid())
        m_metaFactory->releaseAbstractFactory();
}

void CPrstGenericInitializer::_tableAliases(hlx::CStringMap& aliases) {
    aliases = hlx::CStringMap(false);
    const std::pair<const std::string& (*)(), const char*> pairs[] = {
        {DOMAINS_TABLE_NAME, "D"},
        {DOMAIN_GROUPS_TABLE_NAME, "DG"},
        {DOMAIN_NAME_ID_TABLE_NAME, "DN"},
        {DOMAIN_ID_TABLE_NAME, "DI"},
        {DOMAIN_MSHIPS_TABLE_NAME, "DM"},
        {ADDRESS_TABLE_NAME, "I"},
        {SECURED_OBJECT_TABLE_NAME, "SC"},
        {ACCOUNTS_TABLE_NAME, "A"},
        {ACCESS_CONTROL_TABLE_NAME, "AC"},
        {USER_ACCOUNTS_TABLE_NAME, "UA"},
        {USER_ACCESS_CONTROL_TABLE_NAME, "UAC"},
        {KEYVALUES_TABLE_NAME, "KV"},
        {SAMPLE_TABLE_NAME, "S"},
        {SQL_QUERY_TABLE_NAME, "SQ"},
        {SQL_ARG_TABLE_NAME, "SQA"},
        {SQL_TARGET_TABLE_NAME, "SQT"},
        {QUERY_GROUPS_TABLE_NAME, "SQG"},
        {SNMP_QUERY_TABLE_NAME, "NQ"},
        {SNMP_GROUPS_TABLE_NAME, "NQG"},
        {CAPABILITY_TABLE_NAME, "CP"},
        {ROLES_TABLE_NAME, "UR"},
    };
    for (const auto& [table, alias] : pairs)
        aliases.set(table(), alias);
}

void CPrstGenericInitializer::_classAliases(hlx::CStringMap& aliases) {
    aliases = hlx::CStringMap(false);
    aliases.set("T", "<Applies to current first-class object>");
    aliases.set("D", DOMAIN_OBJECT_NAME());
    aliases.set("DG", DOMAIN_GROUP_OBJECT_NAME());
    aliases.set("DN", "domain_name");
    aliases.set("DI", "domain_id");
    aliases.set("DM", "domain_memberships");
    aliases.set("I", "ip_address");
    aliases.set("SC", "secured_object");
    aliases.set("A", DEVICE_ACCOUNT_OBJECT_NAME());
    aliases.set("AC", DEVICE_ACCESS_CONTROL_OBJECT_NAME());
    aliases.set("UA", USER_ACCOUNT_OBJECT_NAME());
    aliases.set("UAC", USER_ACCESS_CONTROL_OBJECT_NAME());
    aliases.set("KV", KEY_VALUE_OBJECT_NAME());
    aliases.set("S", SAMPLE_OBJECT_NAME());
    aliases.set("SQ", SQL_QUERY_OBJECT_NAME());
    aliases.set("SQA", "sql_query_arguments");
    aliases.set("SQT", "sql_query_target_classes");
    aliases.set("SQG", SQL_QUERY_GROUP_OBJECT_NAME());
    aliases.set("NQ", SNMP_QUERY_OBJECT_NAME());
    aliases.set("NQG", SNMP_QUERY_GROUP_OBJECT_NAME());
    aliases.set("CP", CAPABILITY_OBJECT_NAME());
    aliases.set("UR", ROLE_OBJECT_NAME());
}

void CPrstGenericInitializer::_defaultClassNames(class_list_t& classNames) {
    classNames.push_back(SECURED_OBJECT_IMPL_CLASS_NAME());
    classNames.push_back(DEVICE_ACCOUNT_CLASS_NAME());
    classNames.push_back(USER_ACCOUNT_CLASS_NAME());
    classNames.push_back(DOMAIN_CLASS_NAME());
    classNames.push_back(DOMAIN_GROUP_CLASS_NAME());
    classNames.push_back(DEVICE_ACCESS_CONTROL_CLASS_NAME());
    classNames.push_back(USER_ACCESS_CONTROL_CLASS_NAME());
    classNames.push_back(KEY_VALUE_CLASS_NAME());
    classNames.push_back(SAMPLE_CLASS_NAME());
    classNames.push_back(SQL_QUERY_CLASS_NAME());
    classNames.push_back(SQL_QUERY_GROUP_CLASS_NAME());
    classNames.push_back(SNMP_QUERY_CLASS_NAME());
    classNames.push_back(SNMP_QUERY_GROUP_CLASS_NAME());
    classNames.push_back(CAPABILITY_CLASS_NAME());
    classNames.push_back(ROLE_CLASS_NAME());
}

void CPrstGenericInitializer::_consoleClassNames(class_list_t& names) {
    names.push_back(DEVICE_ACCOUNT_OBJECT_NAME());
    names.push_back(USER_ACCOUNT_OBJECT_NAME());
    names.push_back(DOMAIN_OBJECT_NAME());
    names.push_back(DOMAIN_GROUP_OBJECT_NAME());
    names.push_back(DEVICE_ACCESS_CONTROL_OBJECT_NAME());
    names.push_back(USER_ACCESS_CONTROL_OBJECT_NAME());
    names.push_back(KEY_VALUE_OBJECT_NAME());
    names.push_back(SAMPLE_OBJECT_NAME());
    names.push_back(SQL_QUERY_OBJECT_NAME());
    names.push_back(SQL_QUERY_GROUP_OBJECT_NAME());
    names.push_back(SNMP_QUERY_OBJECT_NAME());
    names.push_back(SNMP_QUERY_GROUP_OBJECT_NAME());
    names.push_back(CAPABILITY_OBJECT_NAME());
    names.push_back(ROLE_OBJECT_NAME());
}

void CPrstGenericInitializer::_registerTables(const class_list_t& classNames, registrations_t& registrations) {
    for (const std::string& name : classNames) {
        for (const CClassTables& entry : kClassTables) {
            if (name == classKey(entry)) {
                (this->*entry.registration)(registrations);
                break;
            }
        }
    }
}

void CPrstGenericInitializer::_registerTable(registrations_t& registrations, const std::string& table,
                                             const std::vector<std::pair<const char*, int32_t>>& columns) {
    CDBTypeStringMap types;
    for (const auto& [column, type] : columns)
        types.set(column, CDBFieldType::string(type));
    registrations.emplace_back(m_controller->masterController()->databasePath(), table, types, m_session);
}

void CPrstGenericInitializer::_registerKeyValue(registrations_t& registrations) {
    _registerTable(registrations, KEYVALUES_TABLE_NAME(),
                   {{"KCLASS", STRING}, {"SUBCLASS", STRING}, {"KKEY", STRING}, {"KVALUE", STRING}, {"ENABLED", BOOL},
                    {"OID", LONG}, {"MOD_TIME", TIME_STAMP}});
}

void CPrstGenericInitializer::_registerSample(registrations_t& registrations) {
    _registerTable(registrations, SAMPLE_TABLE_NAME(),
                   {{"VERSION", LONG}, {"RAWDATA", BINARY_BLOB}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}});
}

void CPrstGenericInitializer::_registerSecuredObject(registrations_t& registrations) {
    _registerTable(registrations, DOMAIN_ID_TABLE_NAME(),
                   {{"DOMAIN_ID", LONG}, {"SRC_PK", LONG}, {"SRC_TABLE", STRING}, {"DOMAIN_TYPE", SHORT}});
    _registerTable(registrations, DOMAIN_MSHIPS_TABLE_NAME(), {});
    _registerTable(registrations, SECURED_OBJECT_TABLE_NAME(), {});
    _registerTable(registrations, DOMAIN_MSHIPS_LINKS_TABLE_NAME(), {{"DEST_SEQ_KEY", ULONG}});
}

void CPrstGenericInitializer::_registerDomain(registrations_t& registrations) {
    _registerTable(registrations, DOMAINS_TABLE_NAME(),
                   {{"PRIORITY", UINT32}, {"NAME", STRING}, {"DESCRIPTION", STRING}, {"MDATA", STRING},
                    {"DOMAIN_TYPE", SHORT}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}});
    _registerTable(registrations, DOMAIN_NAME_ID_TABLE_NAME(), {{"DOMAIN_ID", LONG}, {"NAME", STRING}});
    _registerTable(registrations, BI_DOMGRP_LINKS_TABLE_NAME(), {{"DEST_SEQ_KEY", ULONG}});
}

void CPrstGenericInitializer::_registerDomainGroup(registrations_t& registrations) {
    _registerTable(registrations, DOMAIN_GROUPS_TABLE_NAME(),
                   {{"NAME", STRING}, {"DESCRIPTION", STRING}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}});
    _registerTable(registrations, BI_DOMGRP_LINKS_TABLE_NAME(), {{"DEST_SEQ_KEY", ULONG}});
}

void CPrstGenericInitializer::_registerDeviceAccessControl(registrations_t& registrations) {
    _registerTable(registrations, ACCESS_CONTROL_TABLE_NAME(),
                   {{"DOMAIN_ID", DOMAIN_ID}, {"ACCESS_ID", ACCESS_ID}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}});
}

void CPrstGenericInitializer::_registerDeviceAccount(registrations_t& registrations) {
    _registerTable(registrations, ACCOUNTS_TABLE_NAME(),
                   {{"NAME", STRING}, {"DESCRIPTION", STRING}, {"ENABLED", BOOL}, {"ACLASS", STRING},
                    {"RECONFIG_TIME", TIME_STAMP}, {"REPROV_TIME", TIME_STAMP}, {"SUBSCRIBER_ID", STRING},
                    {"SUBSCRIPTION_ID", STRING}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}});
}

void CPrstGenericInitializer::_registerUserAccessControl(registrations_t& registrations) {
    _registerTable(registrations, USER_ACCESS_CONTROL_TABLE_NAME(),
                   {{"DOMAIN_ID", DOMAIN_ID}, {"ACCESS_ID", ACCESS_ID}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}});
}

void CPrstGenericInitializer::_registerUserAccount(registrations_t& registrations) {
    _registerTable(registrations, USER_ACCOUNTS_TABLE_NAME(),
                   {{"NAME", STRING}, {"ENABLED", BOOL}, {"DESCRIPTION", STRING}, {"PASS", STRING},
                    {"MIN_CREATE_RIGHTS", STRING}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}});
}

void CPrstGenericInitializer::_registerSQLQuery(registrations_t& registrations) {
    // TAG is a column that the stored-query class reads and writes besides its where text.
    _registerTable(registrations, SQL_QUERY_TABLE_NAME(),
                   {{"NAME", STRING}, {"DESCRIPTION", STRING}, {"WHERE_CLAUSE", STRING}, {"TAG", STRING},
                    {"OID", LONG}, {"MOD_TIME", TIME_STAMP}});
    _registerTable(registrations, SQL_ARG_TABLE_NAME(), {{"NAME", STRING}, {"ARG_TYPE", STRING}});
    _registerTable(registrations, SQL_ARG_LINKS_TABLE_NAME(), {{"DEST_NAME_KEY", STRING}});
    _registerTable(registrations, SQL_TARGET_TABLE_NAME(), {{"NAME", STRING}});
    _registerTable(registrations, SQL_TARGET_LINKS_TABLE_NAME(), {});
    _registerTable(registrations, QUERY_GRP_LINKS_TABLE_NAME(), {{"DEST_SEQ_KEY", ULONG}});
}

void CPrstGenericInitializer::_registerSQLQueryGroup(registrations_t& registrations) {
    _registerTable(registrations, QUERY_GROUPS_TABLE_NAME(),
                   {{"NAME", STRING}, {"DESCRIPTION", STRING}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}});
    _registerTable(registrations, QUERY_GRP_LINKS_TABLE_NAME(), {{"DEST_SEQ_KEY", ULONG}});
}

void CPrstGenericInitializer::_registerSNMPQuery(registrations_t& registrations) {
    _registerTable(registrations, SNMP_QUERY_TABLE_NAME(),
                   {{"NAME", STRING}, {"DESCRIPTION", STRING}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP},
                    {"PREFIX_NAME", STRING}, {"OBJECT_NAME", STRING}});
    _registerTable(registrations, SNMP_GRP_LINKS_TABLE_NAME(), {{"DEST_SEQ_KEY", ULONG}});
}

void CPrstGenericInitializer::_registerSNMPQueryGroup(registrations_t& registrations) {
    _registerTable(registrations, SNMP_GROUPS_TABLE_NAME(),
                   {{"NAME", STRING}, {"DESCRIPTION", STRING}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}});
    _registerTable(registrations, SNMP_GRP_LINKS_TABLE_NAME(), {{"DEST_SEQ_KEY", ULONG}});
}

void CPrstGenericInitializer::_registerCapability(registrations_t& registrations) {
    _registerTable(registrations, CAPABILITY_TABLE_NAME(),
                   {{"TARGET_CLASS", STRING}, {"DESCRIPTION", STRING}, {"RIGHTS", ACCESS_RIGHTS},
                    {"ROLE_ID", DOMAIN_ID}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}});
}

void CPrstGenericInitializer::_registerRole(registrations_t& registrations) {
    _registerTable(registrations, ROLES_TABLE_NAME(), {{"OID", LONG}, {"MOD_TIME", TIME_STAMP}});
    _registerTable(registrations, ROLE_LINKS_TABLE_NAME(), {{"DEST_NAME_KEY", STRING}});
}
