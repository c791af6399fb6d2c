#include "oodb_persistence/testing/CPrstTestHost.h"

#include "extended/CConfigNames.h"
#include "extended/CPlugin.h"

#include <gtest/gtest.h>

namespace prst_test {

CPrstTestHost::CPrstTestHost() {
    setPluginController(this);
    writeSpecFiles(hlx::test::readFile(shippedSpecFile("sql_statements.spec")),
                   hlx::test::readFile(shippedSpecFile("sql_table_groups.spec")));
}

CPrstTestHost::CPrstTestHost(const std::string& databaseFolder, const std::string& storageFolder)
    : m_databaseFolder(databaseFolder), m_storageFolder(storageFolder) {
    setPluginController(this);
}

CPrstTestHost::~CPrstTestHost() {
    unload();
}

std::string CPrstTestHost::pluginDirectory() {
    return HLX_PRST_TEST_PLUGIN_DIR;
}

std::string CPrstTestHost::shippedSpecFile(const std::string& name) {
    return std::string(HLX_PRST_SHIPPED_SPEC_DIR) + "/" + name;
}

void CPrstTestHost::writeSpecFiles(const std::string& statements, const std::string& tableGroups) {
    folder.write("sql_statements.spec", statements);
    folder.write("sql_table_groups.spec", tableGroups);
}

void CPrstTestHost::load(const std::string& plugins) {
    settings.set(hlx::CConfigNames::systemPlugins(), plugins);
    loadPlugins(config());
    m_loaded = true;
}

void CPrstTestHost::unload() {
    if (!m_loaded)
        return;
    // Stacked failures of the plug-ins' code go before their libraries.
    exceptionFacade()->clear();
    unloadPlugins();
    m_loaded = false;
}

CIFacadeRecorder* CPrstTestHost::recorder(const std::string& name) {
    for (CPlugin* plugin : plugins())
        if (plugin->name() == name)
            if (auto* found = dynamic_cast<CIFacadeRecorder*>(plugin))
                return found;
    ADD_FAILURE() << "no recording plug-in " << name;
    return nullptr;
}

} // namespace prst_test
