#pragma once

// The plug-in as kestrel_admin meets it: loaded by the real loader of a host from the build's plugins
// folder, its facades working on database files in a temporary folder.

#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CPlugin.h"
#include "kestrel_sqlite/CSQLiteConnection.h"
#include "oodb/CDBException.h"
#include "oodb/CIDBFacade.h"
#include "oodb/CIDBFacadeFactory.h"
#include "test_support/hlx_test.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>

namespace sqlite_test {

class CHost : public hlx::test::CFakeTFTPController {
public:
    CHost() {
        setPluginController(this);
        settings.set(hlx::CConfigNames::systemPlugins(), "kestrel_sqlite");
    }
    config_ptr_t config() override { return m_config; }
    std::string pluginDirectory() override { return HLX_KESTRELD_PLUGIN_DIR; }

    hlx::CConfig settings{"1.0", "build", nullptr};

private:
    config_ptr_t m_config{&settings};
};

using facade_t = std::unique_ptr<CIDBFacade>;

class SQLitePlugin : public ::testing::Test {
protected:
    SQLitePlugin() { host.loadPlugins(host.config()); }
    ~SQLitePlugin() override { host.unloadPlugins(); }

    CIDBFacadeFactory* factory() {
        const CMasterController::plugin_list_t found = host.pluginsWithInterface("CIDBFacadeFactory");
        return found.empty() ? nullptr : dynamic_cast<CIDBFacadeFactory*>(found.front());
    }
    facade_t facade() { return facade_t(factory()->createFacade()); }
    // A facade on "kestrel.db" of the test's folder, made when missing; a test failure when it does
    // not open.
    facade_t opened() {
        facade_t made = facade();
        EXPECT_TRUE(made->open("", temp.path(), 23, true)) << host.takeFailure();
        return made;
    }
    std::string database() const { return temp.file("kestrel.db"); }

    CHost host;
    hlx::test::CTempDir temp;
};

// The permission bits of the file, or -1 when it is missing.
inline int modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

inline bool exists(const std::string& path) {
    return modeOf(path) >= 0;
}

// The copy written into the live file as one transaction through SQLite's locks, as sqlite3's
// .restore writes it while the service runs: SQLite's result.
inline int restoreCopy(const std::string& live, const std::string& copy) {
    sqlite3* target = nullptr;
    sqlite3* source = nullptr;
    sqlite3_open(live.c_str(), &target);
    sqlite3_open(copy.c_str(), &source);
    sqlite3_busy_timeout(target, 10000);
    sqlite3_backup* restore = sqlite3_backup_init(target, "main", source, "main");
    const int rc = restore != nullptr ? sqlite3_backup_step(restore, -1) : sqlite3_errcode(target);
    sqlite3_backup_finish(restore);
    sqlite3_close(source);
    sqlite3_close(target);
    return rc;
}

// The exception that the call throws, as message and reason; "<nothing>" when it throws none.
template <class E = CDBBaseException, class F>
std::string thrownText(F call) {
    try {
        call();
    } catch (E& e) {
        return e.text();
    }
    return "<nothing>";
}

} // namespace sqlite_test
