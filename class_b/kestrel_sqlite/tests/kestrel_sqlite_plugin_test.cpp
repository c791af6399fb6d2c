#include "sqlite_test_host.h"

#include "oodb/CDBResultClone.h"
#include "platform/shared_library.h"

#include <fstream>
#include <string>

using sqlite_test::CHost;
using sqlite_test::SQLitePlugin;

TEST_F(SQLitePlugin, TheHostFindsTheFactoryByItsInterface) {
    const CMasterController::plugin_list_t found = host.pluginsWithInterface("CIDBFacadeFactory");
    ASSERT_EQ(found.size(), 1u);
    CPlugin* plugin = found.front();
    ASSERT_NE(dynamic_cast<CIDBFacadeFactory*>(plugin), nullptr);
    EXPECT_EQ(plugin->name(), "SQLite DB");
    EXPECT_EQ(plugin->interfaces(), "CIDBFacadeFactory");
    EXPECT_EQ(plugin->dependencies(), "");
    EXPECT_EQ(plugin->reservedValue(), 0);
    EXPECT_EQ(plugin->controller(), &host);

    // Every facade is a connection of its own.
    sqlite_test::facade_t first = facade();
    sqlite_test::facade_t second = facade();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get());
}

TEST(KestrelSqlite, ExportsOnlyItsEntries) {
    std::string error;
    int code = 0;
    hlx::platform::library_t library =
        hlx::platform::openLibrary(std::string(HLX_KESTRELD_PLUGIN_DIR) + "/kestrel_sqlite.so", error, code);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_NE(hlx::platform::librarySymbol(library, "pluginCreator", error, code), nullptr);
    EXPECT_NE(hlx::platform::librarySymbol(library, "pluginDestroyer", error, code), nullptr);
    EXPECT_EQ(hlx::platform::librarySymbol(library, "_ZN3hlx10CExceptionD2Ev", error, code), nullptr);
    EXPECT_EQ(hlx::platform::librarySymbol(library, "_ZN17CSQLiteConnection7executeERKNSt7__cxx1112basic_"
                                                    "stringIcSt11char_traitsIcESaIcEEE",
                                           error, code),
              nullptr);
    hlx::platform::closeLibrary(library);
}

namespace {
bool pluginMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("kestrel_sqlite.so") != std::string::npos)
            return true;
    return false;
}
} // namespace

// The console plug-in may be unloaded after this one and only then free its facades and records.
TEST(KestrelSqlite, FacadesAndRecordsFreedAfterTheUnloadingStillWork) {
    const hlx::test::CTempDir temp;
    const int result = hlx::test::runInChild([&temp] {
        CHost host;
        host.loadPlugins(host.config());
        const CMasterController::plugin_list_t found = host.pluginsWithInterface("CIDBFacadeFactory");
        if (found.size() != 1)
            return 2;
        std::unique_ptr<CIDBFacade> facade(dynamic_cast<CIDBFacadeFactory*>(found.front())->createFacade());
        if (!facade->open("", temp.path(), 23, true))
            return 3;
        std::unique_ptr<CDBResultPtr> record(facade->newRecord(false, "hlx_sample", 0));
        (*record)->largeObjects()->find("RAWDATA")->write("bytes", 5);
        host.unloadPlugins();
        if (!host.plugins().empty() || !pluginMapped())
            return 4;
        if ((*record)->get("PK") != "1")
            return 5;
        record.reset();
        facade.reset();
        return 0;
    });
    EXPECT_EQ(result, 0);
}
