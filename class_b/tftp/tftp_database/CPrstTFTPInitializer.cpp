/*
 * Brings up the persistence of one console session in a fixed order: contexts, meta factory with
 * controller, open session, table registrations, proxies and classes, built-in records, and last
 * the console names and aliases. Most helper steps run the generic step of the same name first and
 * then add the policy's share. The contexts, the session and the meta factory are shared by the
 * steps, so a step relies on those before it.
 */
#include "tftp_database/CPrstTFTPInitializer.h"

#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CConfigReaders.h"
#include "extended/CLog.h"
#include "oodb/CDBFieldType.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "standard/CException.h"
#include "standard/CProtocolContext.h"
#include "tftp_database/CCommonDefaultRecords.h"
#include "tftp_database/CPrstTFTPContext.h"
#include "tftp_database/CPrstTFTPDBSession.h"
#include "tftp_database/CPrstTFTPMetaAbstractFactory.h"
#include "tftp_database/CPrstTFTPNames.h"
#include "tftp_interfaces/CITFTPController.h"

CPrstTFTPInitializer::CPrstTFTPInitializer() = default;

CPrstTFTPInitializer::~CPrstTFTPInitializer() {
    // The samples and proxies go while the contexts they were made in still exist.
    _releaseAbstractFactory();
    // The TFTP context was built on the protocol context, so it goes first.
    m_tftpContext.reset();
    m_protocolContext.reset();
}

CPrstDBSession* CPrstTFTPInitializer::init(CITFTPController* controller, uint32_t mode, int32_t proxyMode,
                                           std::deque<std::string> classNames) {
    // A second run would replace the contexts and the session that the first one handed out.
    if (m_tftpContext != nullptr || session() != nullptr)
        hlx::raise(HLX_SITE("CPrstTFTPInitializer::init"), HLX_MSG("Cannot execute persistent object initializer."),
                   HLX_MSG("Invalid arguments."));
    m_protocolContext = std::make_unique<CProtocolContext>(controller, "tftp-proto-context");
    m_tftpContext = std::make_unique<CPrstTFTPContext>(controller, m_protocolContext.get(), "tftp-db-session");
    // With mode 0 and a list of one class this raises, as does mode 2 with an empty list. The
    // contexts are set by now, so a later init on the same object is refused by the check at the
    // top.
    if (mode == 2 ? classNames.empty() : !classNames.empty())
        hlx::raise(HLX_SITE("CPrstTFTPInitializer::init"), HLX_MSG("Cannot execute persistent object initializer."),
                   HLX_MSG("Invalid arguments."));
    _createSession(controller);
    // Table aliases are in place before the tables are registered.
    hlx::CStringMap tableAliases;
    _tableAliases(tableAliases);
    _setTableAliases(tableAliases);
    // In mode 2 the caller's names are used as given; in a mode other than 0 and 2 the list stays
    // empty, so no policy table is registered.
    if (mode == 0)
        _defaultClassNames(classNames);
    registrations_t registrations;
    _registerTables(classNames, registrations);
    _createProxies(registrations, classNames, proxyMode);
    // Needs the prototypes, so it follows _createProxies. The result is ignored because false is
    // the normal answer for a database that already has its records.
    CCommonDefaultRecords().create(m_tftpContext.get());
    class_list_t names;
    _consoleClassNames(names);
    session()->setObjectNames(names);
    hlx::CStringMap aliases;
    _classAliases(aliases);
    session()->setAliases(aliases);
    return session();
}

// Also works before init, when there is no session to close. The destructor releases the abstract
// factory again afterwards.
void CPrstTFTPInitializer::close() {
    _releaseAbstractFactory();
    if (session() != nullptr)
        session()->close();
}

// The meta factory's constructor gives the context its controller; the session is added here, so
// the context is complete before the database is opened.
void CPrstTFTPInitializer::_createSession(CITFTPController* controller) {
    setMetaFactory(new CPrstTFTPMetaAbstractFactory(controller, m_tftpContext.get()));
    setController(metaFactory()->controller());
    // The TFTP meta factory makes TFTP sessions.
    auto* session = static_cast<CPrstTFTPDBSession*>(metaFactory()->createSession());
    // Stored before open, so the initializer already holds the session if opening raises.
    setSession(session);
    m_tftpContext->setSession(session);
    const int32_t version = _schemaVersion(controller);
    // A configured version wins over the default; the difference is only logged, and only if the
    // host has a logger.
    if (version != controller->configNames()->dbValueDefaultSchemaVersionNumber()) {
        if (CLog* log = controller->logger())
            log->log(hlx::CException::debug,
                     HLX_MSG("Statically configured schema version number is overriding the application default "
                             "schema version number."),
                     0);
    }
    session->open(version, true);
}

// The default serves as the fallback of the configuration reader, and the result is narrowed to 32
// bits.
int32_t CPrstTFTPInitializer::_schemaVersion(CITFTPController* controller) {
    const int32_t fallback = controller->configNames()->dbValueDefaultSchemaVersionNumber();
    const std::string& key = hlx::CConfigNames::systemDbSchemaVersion();
    return static_cast<int32_t>(
        hlx::CConfigReaders::of(*controller).number(key, controller->config()->get(key), fallback));
}

// This and the other static steps hide the generic ones of the same name, so the generic version
// has to be called by its qualified name.
void CPrstTFTPInitializer::_tableAliases(hlx::CStringMap& aliases) {
    CPrstGenericInitializer::_tableAliases(aliases);
    aliases.set(TFTP_POLICY_TABLE_NAME(), "P");
}

// Completes the chain begun by the table aliases: table "tftp_policy" has alias "P", and "P"
// stands for the console name "policy".
void CPrstTFTPInitializer::_classAliases(hlx::CStringMap& aliases) {
    CPrstGenericInitializer::_classAliases(aliases);
    aliases.set("P", POLICY_OBJECT_NAME());
}

void CPrstTFTPInitializer::_defaultClassNames(class_list_t& classNames) {
    CPrstGenericInitializer::_defaultClassNames(classNames);
    classNames.push_back(TFTP_POLICY_CLASS_NAME());
}

void CPrstTFTPInitializer::_consoleClassNames(class_list_t& names) {
    CPrstGenericInitializer::_consoleClassNames(names);
    names.push_back(POLICY_OBJECT_NAME());
}

// The policy table is declared only if its class is in the list, so a mode 2 list without
// "CPrstTFTPPolicy" gets none.
void CPrstTFTPInitializer::_registerTables(const class_list_t& classNames, registrations_t& registrations) {
    CPrstGenericInitializer::_registerTables(classNames, registrations);
    for (const std::string& name : classNames) {
        if (name == TFTP_POLICY_CLASS_NAME())
            _registerPolicyTable(registrations);
    }
}

// The first four column names must match those that the CPrstTFTPPolicy constructors give their
// fields; OID and MOD_TIME go with the id and time it inherits.
void CPrstTFTPInitializer::_registerPolicyTable(registrations_t& registrations) {
    _registerTable(registrations, TFTP_POLICY_TABLE_NAME(),
                   {{"DATA", CDBFieldType::TYPE_STRING},
                    {"NAME", CDBFieldType::TYPE_STRING},
                    {"DESCRIPTION", CDBFieldType::TYPE_STRING},
                    {"ENABLED", CDBFieldType::TYPE_BOOL},
                    {"OID", CDBFieldType::TYPE_LONG},
                    {"MOD_TIME", CDBFieldType::TYPE_TIME_STAMP}});
}

CPrstAbstractFactory* CPrstTFTPInitializer::_createProxies(const registrations_t& registrations,
                                                           const class_list_t& classNames, int32_t proxyMode) {
    // Under the meta factory's mutex, as every call through its pointer; _createSession made both.
    auto locked = metaFactory().operator->();
    // The raw pointer may be used only while the named local above lives, since that local holds
    // the lock until the return.
    auto* meta = static_cast<CPrstTFTPMetaAbstractFactory*>(locked.operator->());
    return meta->createAbstractFactory(registrations, classNames, proxyMode,
                                       static_cast<CPrstTFTPDBSession*>(session()), m_objectFactoryMaker);
}
