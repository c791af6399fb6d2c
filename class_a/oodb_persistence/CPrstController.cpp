#include "oodb_persistence/CPrstController.h"

#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CMasterController.h"
#include "oodb_persistence/CDBStatementFileReader.h"
#include "oodb_persistence/CDBTableGroupFileReader.h"

CPrstController::CPrstController(CMasterController* master)
    : m_master(master), m_statementReader(std::make_unique<CDBStatementFileReader>(master)),
      m_tableGroupReader(std::make_unique<CDBTableGroupFileReader>(master)) {
    const std::string folder = master->databasePath();
    m_statementReader->execute(folder,
                               _setting(hlx::CConfigNames::systemDbStatementsFile(), "sql_statements.spec"));
    m_tableGroupReader->execute(folder,
                                _setting(hlx::CConfigNames::systemDbTableGroupsFile(), "sql_table_groups.spec"));
    m_databaseName = _setting(hlx::CConfigNames::systemDbName(), std::string());
}

CPrstController::~CPrstController() = default;

void CPrstController::setFacade(CIDBFacade* facade) {
    m_facade = facade;
}

std::string CPrstController::_setting(const std::string& key, const std::string& fallback) const {
    // One lookup under the configuration's lock.
    return m_master->config()->get(key, fallback);
}
