/*
 * Ties a session to the one database facade that its controller holds, and keeps the table proxies
 * by name. The first session to open creates the facade from a plug-in, opens and configures it;
 * sessions that come later take the connected one over. Closing works on the controller's facade
 * and not on a private one, so connection state is shared between sessions. Proxies are registered
 * and removed from outside, and the session does not delete them.
 */
#include "oodb_persistence/CPrstDBSession.h"

#include "extended/CConfig.h"
#include "extended/CLog.h"
#include "extended/CMasterController.h"
#include "extended/CPlugin.h"
#include "oodb/CDBException.h"
#include "oodb/CIDBFacadeFactory.h"
#include "oodb_persistence/CPrstException.h"

#include <algorithm>
#include <vector>

CPrstDBSession::CPrstDBSession(const std::string& databasePath, CPrstController* controller, int32_t,
                               int32_t statementMode)
    : m_controller(controller), m_databasePath(databasePath), m_statementMode(statementMode) {
    // Picks up the facade if the controller is already connected; otherwise it stays null until
    // open.
    _shareFacade();
}

CPrstDBSession::~CPrstDBSession() = default;

void CPrstDBSession::open(int32_t schemaVersion, bool flag) {
    // Stored before connecting, because _connectToOodb reads the schema version from the member.
    m_schemaVersion = schemaVersion;
    m_openFlag = flag;
    m_opened = true;
    _connectToOodb(flag);
}

void CPrstDBSession::close() {
    if (!m_opened)
        hlx::raise<CDBException<12>>(HLX_SITE("CPrstDBSession::close"), HLX_MSG("Failed to close a database session."),
                                     HLX_MSG("Internal error."));
    _disconnectFromOodb();
}

// Throws for an unknown table, so the result needs no check for a missing entry. removeProxy gives
// null in the same case.
CPrstDBProxy* CPrstDBSession::operator[](const std::string& table) {
    const auto found = m_proxies.find(table);
    if (found == m_proxies.end())
        hlx::raise<CPrstException<14>>(HLX_SITE("CPrstDBSession::operator[]"),
                                       HLX_MSG("Cannot find a database proxy for prototype '%1'.").push(table),
                                       HLX_MSG("No such proxy."));
    return found->second;
}

bool CPrstDBSession::insertProxy(const std::string& table, CPrstDBProxy* proxy) {
    // False means that the name was taken: the earlier proxy stays, and the new one is still the
    // caller's to deal with.
    return m_proxies.emplace(table, proxy).second;
}

CPrstDBProxy* CPrstDBSession::removeProxy(const std::string& table) {
    const auto found = m_proxies.find(table);
    if (found == m_proxies.end())
        return nullptr;
    CPrstDBProxy* proxy = found->second;
    // Only the entry goes. The proxy itself is handed back alive.
    m_proxies.erase(found);
    return proxy;
}

const CPrstDBSession::object_names_t& CPrstDBSession::objectNames() const {
    // A static empty container, so that the returned reference stays valid when no names have been
    // set.
    static const object_names_t none;
    return m_objectNames ? *m_objectNames : none;
}

bool CPrstDBSession::hasObjectName(const std::string& name) const {
    const object_names_t& names = objectNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Sorted so that the text does not depend on the container's order: the names B and A give "A, B",
// and no names give an empty text.
std::string CPrstDBSession::prototypeList() const {
    const object_names_t& names = objectNames();
    std::vector<std::string> sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    std::string list;
    for (const std::string& name : sorted) {
        if (!list.empty())
            list += ", ";
        list += name;
    }
    return list;
}

void CPrstDBSession::setTableAliases(const hlx::CStringMap* aliases) {
    m_facade->setTableAliases(aliases);
}

void CPrstDBSession::_shareFacade() {
    // A facade already held is kept; only an empty pointer is filled.
    if (m_facade.isNull() && m_controller->isConnected())
        m_facade = m_controller->facade();
}

void CPrstDBSession::_connectToOodb(bool flag) {
    if (m_controller->isConnected()) {
        // Another session connected after this one was made; nothing is asked of the facade.
        _shareFacade();
        return;
    }
    // The new facade goes to the controller and is read back from there, so this session and later
    // ones hold the same object.
    m_controller->setFacade(_createFacade());
    m_facade = m_controller->facade();
    // Without a plug-in this dereference throws, and a later open searches again.
    if (!m_facade->open(m_controller->databaseName(), m_databasePath, m_schemaVersion, flag))
        hlx::raise<CDBException<12>>(HLX_SITE("CPrstDBSession::_connectToOodb"),
                                     HLX_MSG("Unable to initialize database '%1'.").push(m_controller->databaseName()),
                                     HLX_MSG("The operation failed."));
    CMasterController::config_ptr_t config = m_controller->masterController()->config();
    // Lives to the end of the function, so the configuration it gives access to stays available
    // while configure runs.
    auto locked = *config;
    m_facade->configure(&*locked);
}

void CPrstDBSession::_disconnectFromOodb() {
    if (!m_controller->isConnected())
        hlx::raise<CDBException<14>>(
            HLX_SITE("CPrstDBSession::_disconnectFromOodb"),
            HLX_MSG("Unable to close the database connection to '%1'.").push(m_controller->databaseName()),
            HLX_MSG("The database is already closed."));
    // Sessions of the same controller hold this facade too, so closing one session closes the
    // connection for the others.
    CPrstFacadePtr facade = m_controller->facade();
    facade->setStatus(0);
    facade->close();
}

CIDBFacade* CPrstDBSession::_createFacade() {
    CMasterController* host = m_controller->masterController();
    const CMasterController::plugin_list_t found = host->pluginsWithInterface("CIDBFacadeFactory");
    // Only the first plug-in found is used. The result is null when there is none, which is
    // logged, or when that first one is not a facade factory, which is not.
    if (found.empty()) {
        if (CLog* log = host->logger())
            log->log(hlx::CException::error, HLX_MSG("Unable to find a database plugin to support primary storage."),
                     0);
        return nullptr;
    }
    auto* factory = dynamic_cast<CIDBFacadeFactory*>(found.front());
    return factory != nullptr ? factory->createFacade() : nullptr;
}
