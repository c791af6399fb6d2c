/*
 * Loads one database plug-in through a plug-in host and uses its objects across the library
 * boundary. The fixture puts a journal path into the environment and loads the plug-in; the test
 * then takes a factory, a facade and a record from it. The journal shows when an object is really
 * destroyed, so each check of it depends on which holders are still alive at that point.
 */
#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CPlugin.h"
#include "oodb/CDBException.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CIDBFacade.h"
#include "oodb/CIDBFacadeFactory.h"
#include "test_support/CTestController.h"
#include "test_support/hlx_test.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// The test plug-in (tests/plugins/db_facade_plugin.cpp) as kestrel_admin meets a database plug-in:
// loaded by the real loader, from a folder outside the build's plugins folder.
namespace {
class CDatabaseHost : public hlx::test::CTestController {
public:
    config_ptr_t config() override { return m_config; }
    std::string pluginDirectory() override { return HLX_TEST_DB_PLUGIN_DIR; }

    hlx::CConfig settings{"1.0", "build", nullptr};

private:
    // Declared after settings, whose address it takes, so the settings are built before it and
    // destroyed after it.
    config_ptr_t m_config{&settings};
};

class DatabasePlugin : public ::testing::Test {
protected:
    DatabasePlugin() {
        journalPath = temp.file("journal");
        ::setenv("HLX_TEST_PLUGIN_JOURNAL", journalPath.c_str(), 1);
        host.settings.set(hlx::CConfigNames::systemPlugins(), "db_facade");
        host.loadPlugins(host.config());
    }
    ~DatabasePlugin() override {
        host.unloadPlugins();
        ::unsetenv("HLX_TEST_PLUGIN_JOURNAL");
    }

    std::string journal() const { return hlx::test::readFile(journalPath); }

    // Declared before the host, so the journal's folder is removed only after the host is gone.
    hlx::test::CTempDir temp;
    std::string journalPath;
    CDatabaseHost host;
};
} // namespace

TEST_F(DatabasePlugin, RecordsFacadesAndExceptionsCrossTheBoundary) {
    const CMasterController::plugin_list_t found = host.pluginsWithInterface("CIDBFacadeFactory");
    ASSERT_EQ(found.size(), 1u);
    auto* factory = dynamic_cast<CIDBFacadeFactory*>(found.front());
    ASSERT_NE(factory, nullptr);

    std::unique_ptr<CIDBFacade> facade(factory->createFacade());
    ASSERT_NE(facade, nullptr);
    {
        std::unique_ptr<CDBResultPtr> made(facade->newRecord(true, "hosts", 0));
        ASSERT_TRUE(made->valid());
        CDBResultClone* record = made->get();
        EXPECT_EQ(record->tableName(), "hosts");
        EXPECT_TRUE(record->isClone());
        EXPECT_EQ(record->get("DOMAIN_REF"), "-1");
        EXPECT_NE(dynamic_cast<CDBResultPrototype*>(record->prototype()), nullptr);

        record->set("NAME", "gateway");
        record->setPk(12);
        record->foreignKeys().find("DOMAIN_REF").setStale(false);
        record->markDeleted();
        CDBResultList list;
        list.push_back(*made);
        const CDBResultList copy(list);
        // The three holders are made, list and copy; resetting made leaves two, so the record must
        // still be readable and the journal empty.
        EXPECT_EQ(record->refCount(), 3);
        made.reset();
        EXPECT_EQ(copy.at(0)->get("NAME"), "gateway");
        EXPECT_TRUE(journal().empty());
    }
    // The end of the block destroyed copy and list, the last holders, and only then is the
    // deletion written.
    EXPECT_EQ(journal(), "record gateway deleted\n");

    try {
        facade->open("", "/nowhere", 1, true);
        ADD_FAILURE() << "nothing thrown";
    } catch (CDBException<14>& e) {
        EXPECT_EQ(e.message().formatted(), "Unable to open database ''.");
        EXPECT_EQ(e.module(), "test_db_plugin");
        const std::unique_ptr<hlx::CException> clone(e.clone());
        EXPECT_NE(dynamic_cast<CDBException<14>*>(clone.get()), nullptr);
    }

    // Released before the fixture's destructor unloads the plug-in that made it.
    facade.reset();
    EXPECT_EQ(journal(), "record gateway deleted\nfacade deleted\n");
}
