#pragma once

// The host of the persistence tests: a TFTP controller of the tests that loads the real SQLite back
// end with the recording plug-in in front of it from a plug-in folder of the build tree, and keeps the
// spec files and the database file in a temporary folder.

#include "extended/CConfig.h"
#include "oodb_persistence/testing/CIFacadeRecorder.h"
#include "test_support/hlx_test.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <string>

namespace prst_test {

class CPrstTestHost : public hlx::test::CFakeTFTPController {
public:
    // The recording plug-in is listed last, so the loader initialises it first and lists it first
    // among the database plug-ins.
    static constexpr const char* kPlugins = "kestrel_sqlite,prst_recorder";

    // Writes the shipped spec files into the folder; loads nothing yet.
    CPrstTestHost();
    // A host on folders of the caller's: the database folder holds the spec files and the database
    // file, the storage folder the console's key file. Writes nothing.
    CPrstTestHost(const std::string& databaseFolder, const std::string& storageFolder);
    ~CPrstTestHost() override;

    config_ptr_t config() override { return m_config; }
    std::string pluginDirectory() override;
    std::string databasePath() override { return m_databaseFolder.empty() ? folder.path() : m_databaseFolder; }
    std::string storagePath() override {
        return m_storageFolder.empty() ? CFakeTFTPController::storagePath() : m_storageFolder;
    }
    // The program's folder, where the spec files are looked for when the database folder has none.
    std::string moduleDirectory() override {
        return m_programFolder.empty() ? CFakeTFTPController::moduleDirectory() : m_programFolder;
    }
    void setProgramFolder(const std::string& folder) { m_programFolder = folder; }

    // Loads the plug-ins that the list names (bare names of the test plug-in folder).
    void load(const std::string& plugins = kPlugins);
    void unload();
    // The recording plug-in of that name; a test failure and null when it is not loaded.
    CIFacadeRecorder* recorder(const std::string& name = "prst_recorder");
    // The spec files of the folder, replaced.
    void writeSpecFiles(const std::string& statements, const std::string& tableGroups);
    // The path of a spec file that the build ships with the back end.
    static std::string shippedSpecFile(const std::string& name);

    hlx::CConfig settings{"1.0", "build", nullptr};
    hlx::test::CTempDir folder;

private:
    config_ptr_t m_config{&settings};
    std::string m_databaseFolder;
    std::string m_storageFolder;
    std::string m_programFolder;
    bool m_loaded = false;
};

} // namespace prst_test
