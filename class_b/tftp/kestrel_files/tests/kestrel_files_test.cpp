/*
 * Opens the built plug-in at run time and drives it through its two exported functions.
 * CPluginLibrary looks these up; the tests then create a plug-in object, cast it to the factory
 * interface and make managers from it. The code of those objects lives in the library, so teardown
 * has a fixed order: managers first, then the plug-in through the destroyer, then the library.
 * CHost adds a real configuration, and the last test leaves the loading to the host itself.
 */
#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CMasterController.h"
#include "extended/CPlugin.h"
#include "platform/shared_library.h"
#include "test_support/hlx_test.h"
#include "tftp_interfaces/CIDescriptor.h"
#include "tftp_interfaces/CITFTPFDManagerFactory.h"
#include "tftp_interfaces/CState.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"
#include "tftp_server/CTFTPConfigNames.h"

#include <ace/Init_ACE.h>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// The plug-in as the host meets it: the library that the build put beside kestreld.
namespace {

// Keeps the library open for its own lifetime, so it must outlive the objects and function
// pointers that come from it. Declaring it before them gives that order, since locals are
// destroyed in reverse.
class CPluginLibrary {
public:
    CPluginLibrary() {
        m_library = hlx::platform::openLibrary(HLX_KESTREL_FILES_PLUGIN, m_error, m_code);
        if (m_library != nullptr) {
            creator = reinterpret_cast<plugin_creator_t>(symbol("pluginCreator"));
            destroyer = reinterpret_cast<plugin_destroyer_t>(symbol("pluginDestroyer"));
        }
    }
    ~CPluginLibrary() {
        if (m_library != nullptr)
            hlx::platform::closeLibrary(m_library);
    }
    // A copy would close the same library a second time.
    CPluginLibrary(const CPluginLibrary&) = delete;
    CPluginLibrary& operator=(const CPluginLibrary&) = delete;

    // Must hold before creator or destroyer is called: a failed open or a missing entry leaves a
    // null pointer behind.
    bool loaded() const { return m_library != nullptr && creator != nullptr && destroyer != nullptr; }
    const std::string& error() const { return m_error; }
    void* symbol(const char* name) { return hlx::platform::librarySymbol(m_library, name, m_error, m_code); }

    plugin_creator_t creator = nullptr;
    plugin_destroyer_t destroyer = nullptr;

private:
    hlx::platform::library_t m_library = nullptr;
    std::string m_error;
    int m_code = 0;
};

// For the root "/tmp/x" and the name "f.txt" the state gets the root "/tmp/x/", the file
// "/tmp/x/f.txt" and the requested file "f.txt". The upload test starts from this state too and
// then switches its direction.
CStatePtr download(const std::string& root, const std::string& name) {
    CStatePtr state(new CState(1, CState::send_data, hlx::CEndpoint("192.0.2.1:1234"), 1000000, 512));
    state->setRoot(root + "/");
    state->setFile(root + "/" + name);
    state->setReqFile(name);
    return state;
}

TEST(KestrelFiles, ExportsOnlyItsEntries) {
    CPluginLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error();
    // Null is the passing answer here: these C++ symbols must stay hidden from the dynamic lookup,
    // while loaded() has already shown that the two entries are found.
    EXPECT_EQ(library.symbol("_ZN3hlx10CExceptionD2Ev"), nullptr);
    EXPECT_EQ(library.symbol(
                  "_ZN14CTFTPFDManager4openE10CGeneralPtrI6CStateN3hlx14CSTOwnerPolicyENS2_19CNoMethodLockPolicyENS2_"
                  "19CNoObjectLockPolicyENS2_26CConstructorDeepCopyPolicyENS2_9CLockProxyEE"),
              nullptr);
    library.destroyer(nullptr);
}

TEST(KestrelFiles, TheFactoryIntroducesItself) {
    CPluginLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error();
    CPlugin* plugin = library.creator();
    ASSERT_NE(plugin, nullptr);
    // Creation alone ties the plug-in to no host, so its controller and handle are still null.
    EXPECT_EQ(plugin->controller(), nullptr);
    EXPECT_EQ(plugin->handle(), nullptr);
    EXPECT_TRUE(plugin->isValid());
    EXPECT_EQ(plugin->init(), 0);
    EXPECT_EQ(plugin->priority(), 0);
    EXPECT_EQ(plugin->run(), 0);
    EXPECT_EQ(plugin->name(), "Local FS Handler");
    EXPECT_EQ(plugin->reservedValue(), 1);
    EXPECT_EQ(plugin->interfaces(), "CITFTPFDManagerFactory,CPlugin");
    EXPECT_EQ(plugin->dependencies(), "");
    EXPECT_TRUE(plugin->hasInterface("CITFTPFDManagerFactory"));
    EXPECT_TRUE(plugin->hasInterface("CPlugin"));
    // An interface matches only as a whole entry of the list in its exact case, so neither the
    // plug-in's name nor a lower-case spelling counts.
    EXPECT_FALSE(plugin->hasInterface("Local FS Handler"));
    EXPECT_FALSE(plugin->hasInterface("citftpfdmanagerfactory"));
    plugin->stop();
    plugin->fini();
    library.destroyer(plugin);
}

TEST(KestrelFiles, MakesIndependentManagersWhoseFailuresTheHostCatches) {
    hlx::test::CTempDir temp;
    const std::string root = temp.mkdir("root");
    temp.write("root/f.txt", "content");
    CPluginLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error();
    CPlugin* plugin = library.creator();
    // The static_cast below checks nothing at run time, so the interface is confirmed by name
    // first.
    ASSERT_TRUE(plugin->hasInterface("CITFTPFDManagerFactory"));
    auto* factory = static_cast<CITFTPFDManagerFactory*>(plugin);
    {
        // The inner scope ends the managers, then their controller, before the plug-in is
        // destroyed after it.
        hlx::test::CFakeTFTPController controller;
        CITFTPController* host = &controller;
        CTFTPFDManagerPtr first = factory->createManager(host);
        CTFTPFDManagerPtr second = factory->createManager(host);
        ASSERT_TRUE(first.valid());
        ASSERT_TRUE(second.valid());
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(first->controller(), host);
        EXPECT_EQ(first->openCount(), 0);
        EXPECT_EQ(second->openCount(), 0);

        CIDescriptor* d = first->open(download(root, "f.txt"));
        char buffer[16];
        // The file holds 7 bytes, so a read that asks for 16 returns 7.
        EXPECT_EQ(first->read(buffer, 0, 16, d), 7);
        EXPECT_EQ(std::string(buffer, 7), "content");
        EXPECT_EQ(first->openCount(), 1);
        // The count belongs to one manager: the open file of the first does not show in the
        // second.
        EXPECT_EQ(second->openCount(), 0);
        first->close(d);

        bool caught = false;
        try {
            // The exception is thrown by library code and must match the type that this program
            // catches, with its module and error code intact.
            second->open(download(root, "missing.txt"));
        } catch (hlx::CException& e) {
            caught = true;
            EXPECT_EQ(e.module(), "tftp_base");
            EXPECT_EQ(e.errorCode(), uint32_t(ENOENT));
        }
        EXPECT_TRUE(caught);
    }
    library.destroyer(plugin);
}

TEST(KestrelFiles, EachCreationIsMatchedByOneReleaseOfACE) {
    // ACE counts its references for the whole process, so the draining below runs in a child and
    // leaves the other tests alone. The exit codes tell a failed load (2) from a wrong final count
    // (3).
    const int result = hlx::test::runInChild([] {
        // From here on this test holds the only reference: ACE::fini answers 0 for the last one.
        ACE::init();
        while (ACE::fini() == 1) {
        }
        ACE::init();
        for (int round = 0; round < 2; ++round) {
            CPluginLibrary library;
            if (!library.loaded())
                return 2;
            // The count starts the round at 1: the creator raises it to 2, this destroyer call
            // lowers it to 1 and the null call to 0. The ACE::init at the end of the round
            // restores 1, so the final ACE::fini must answer 0.
            library.destroyer(library.creator());
            // A null object still releases a reference.
            library.destroyer(nullptr);
            ACE::init();
        }
        return ACE::fini() == 0 ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
}

// A host with a configuration whose own loader finds the plug-in in the folder beside kestreld.
class CHost : public hlx::test::CFakeTFTPController {
public:
    CHost() {
        setPluginController(this);
        names = &m_names;
    }
    config_ptr_t config() override { return m_config; }
    std::string pluginDirectory() override { return HLX_KESTRELD_PLUGIN_DIR; }

    // Declared before m_config, which takes its address, so it is built earlier and destroyed
    // later.
    hlx::CConfig settings{"1.0", "build", nullptr};

private:
    config_ptr_t m_config{&settings};
    // The plug-in reads the upload keys with the host's readers, as it does in kestreld.
    CTFTPConfigNames m_names;
};

TEST(KestrelFiles, ManagersTakeTheUploadSettingsOfTheHost) {
    hlx::test::CTempDir temp;
    const std::string root = temp.mkdir("root");
    CPluginLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error();
    CPlugin* plugin = library.creator();
    auto* factory = static_cast<CITFTPFDManagerFactory*>(plugin);
    {
        CHost host;
        // Folder creation is off by default, as the check without a host shows, so a true answer
        // proves that the host's value was read.
        host.settings.set("tftp.upload.create_paths", "true");
        host.settings.set("tftp.upload.permissions", "0640");
        host.settings.set("tftp.upload.delete_partial", "false");
        CTFTPFDManagerPtr manager = factory->createManager(&host);
        EXPECT_TRUE(manager->createDirs());
        // A cut-off upload is kept, in a folder made for it, with the configured permissions.
        CStatePtr state = download(root, "a/b.txt");
        // Makes the state an upload. Nothing marks its end of file, so close treats the transfer
        // as cut off.
        state->setTransmit(false);
        CIDescriptor* d = manager->open(state);
        manager->write("part", 0, 4, d);
        manager->close(d);
        EXPECT_EQ(std::filesystem::file_size(root + "/a/b.txt"), 4u);
        // The octal 0640 means read and write for the owner (6), read for the group (4) and
        // nothing for others (0).
        EXPECT_EQ(std::filesystem::status(root + "/a/b.txt").permissions(), std::filesystem::perms::owner_read |
                                                                                std::filesystem::perms::owner_write |
                                                                                std::filesystem::perms::group_read);
        ASSERT_EQ(host.log.lines().size(), 1u);
        EXPECT_EQ(host.log.lines()[0].text, "Created directory '" + root + "/a' for receiving upload.");

        // Without a configuration the defaults hold.
        CTFTPFDManagerPtr plain = factory->createManager(nullptr);
        EXPECT_FALSE(plain->createDirs());
    }
    library.destroyer(plugin);
}

TEST(KestrelFiles, TheHostLoadsItFromItsPluginFolder) {
    CHost host;
    host.settings.set(hlx::CConfigNames::systemPlugins(), "kestrel_files");
    // Loading comes before running, and stopping before unloading. The manager made in between is
    // a temporary, gone before its code is unloaded.
    host.loadPlugins(host.config());
    host.runPlugins();
    const CMasterController::plugin_list_t factories = host.pluginsWithInterface("CITFTPFDManagerFactory");
    ASSERT_EQ(factories.size(), 1u);
    EXPECT_EQ(factories.front()->name(), "Local FS Handler");
    EXPECT_TRUE(static_cast<CITFTPFDManagerFactory*>(factories.front())->createManager(nullptr).valid());
    host.stopPlugins();
    host.unloadPlugins();
    EXPECT_TRUE(host.plugins().empty());
}

} // namespace
