#include "oodb_persistence/CPrstController.h"

#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CMasterController.h"
#include "oodb_persistence/CDBStatementFileReader.h"
#include "oodb_persistence/CDBTableGroupFileReader.h"
#include "oodb_persistence/CPrstAccessParticipant.h"

#include <algorithm>

CPrstController::CPrstController(CMasterController* master)
    : m_master(master), m_statementReader(std::make_unique<CDBStatementFileReader>(master)),
      m_tableGroupReader(std::make_unique<CDBTableGroupFileReader>(master)) {
    // The build and the install put the shipped files beside the program; the database folder may hold
    // copies of its own.
    const std::string folder = master->databasePath();
    const std::string programFolder = master->moduleDirectory();
    m_statementReader->executeFromEither(
        folder, programFolder, _setting(hlx::CConfigNames::systemDbStatementsFile(), "sql_statements.spec"));
    m_tableGroupReader->executeFromEither(
        folder, programFolder, _setting(hlx::CConfigNames::systemDbTableGroupsFile(), "sql_table_groups.spec"));
    m_databaseName = _setting(hlx::CConfigNames::systemDbName(), std::string());
}

// Objects that outlive their controller keep nothing of an access it can no longer end.
CPrstController::~CPrstController() { _endWriteAccess(true); }

void CPrstController::_beginWriteAccess() {
    if (m_writeAccessOpen)
        _endWriteAccess(false);
    m_writeAccessOpen = true;
}

void CPrstController::_endWriteAccess(bool committed) {
    m_writeAccessOpen = false;
    // One at a time from the end: what one participant lets go may destroy another, which then
    // leaves the list itself.
    while (!m_participants.empty()) {
        CPrstAccessParticipant* participant = m_participants.back();
        m_participants.pop_back();
        participant->_endAccess(committed);
    }
}

void CPrstController::_withdraw(CPrstAccessParticipant* participant) {
    const auto found = std::find(m_participants.rbegin(), m_participants.rend(), participant);
    if (found != m_participants.rend())
        m_participants.erase(std::next(found).base());
}

void CPrstController::setFacade(CIDBFacade* facade) {
    m_facade = facade;
}

std::string CPrstController::_setting(const std::string& key, const std::string& fallback) const {
    // One lookup under the configuration's lock.
    return m_master->config()->get(key, fallback);
}
