/*
 * Tests the remote console at three depths: the built plug-in through its exported functions, the
 * text of the default endpoints, and an acceptor listening on real loopback sockets. The acceptor
 * test runs on a controller whose configuration is a file in a temporary folder, and reads its
 * result from the controller's log and from the answer to a port query. Destroying the plug-in in
 * the first test also closes ACE, so the acceptor test opens ACE again for itself.
 */
#include "extended/CConfig.h"
#include "extended/CPlugin.h"
#include "kestrel_admin/CRConsoleAcceptor.h"
#include "kestrel_admin/CRConsoleListenPlan.h"
#include "kestrel_admin/CTFTPRConsoleHandler.h"
#include "test_support/hlx_test.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <ace/Init_ACE.h>
#include <algorithm>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <new>
#include <string>

namespace {

// The plug-in as the host sees it: loaded, created and destroyed through its two exports.
TEST(CRConsolePlugin, AnswersTheHostAsTheRemoteConsole) {
    // RTLD_NOW binds the library's undefined functions at load, so a missing one fails here with
    // dlerror's text and not at a later call.
    void* library = ::dlopen(KESTREL_ADMIN_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const auto create = reinterpret_cast<plugin_creator_t>(::dlsym(library, "pluginCreator"));
    const auto destroy = reinterpret_cast<plugin_destroyer_t>(::dlsym(library, "pluginDestroyer"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
    CPlugin* plugin = create();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->name(), "Remote Console");
    EXPECT_EQ(plugin->interfaces(), "CRConsole");
    EXPECT_EQ(plugin->dependencies(), "");
    EXPECT_EQ(plugin->priority(), 200);
    EXPECT_EQ(plugin->init(), 0);
    EXPECT_EQ(plugin->reservedValue(), 0);
    EXPECT_TRUE(plugin->hasInterface("CRConsole"));
    // Stopping a console that never ran does nothing.
    plugin->stop();
    plugin->fini();
    // Must come before dlclose: the object's destructor is code of the library.
    destroy(plugin);
    ::dlclose(library);
}

struct DefaultCase {
    bool ipv6;
    bool ipv4;
    bool loopbackOnly;
    const char* text;
};

TEST(CRConsoleListenPlan, DefaultEndpointsFollowTheFamiliesAndTheMode) {
    const DefaultCase cases[] = {
        {true, true, false, "[::]:0,0.0.0.0:0"},   {true, false, false, "[::]:0"},
        {false, true, false, "0.0.0.0:0"},         {true, true, true, "[::1]:0,127.0.0.1:0"},
        {false, true, true, "127.0.0.1:0"},        {false, false, false, ""},
    };
    for (const DefaultCase& c : cases)
        EXPECT_EQ(kestrel_admin::defaultListenText(0, c.ipv6, c.ipv4, c.loopbackOnly), c.text)
            << c.ipv6 << c.ipv4 << c.loopbackOnly;
    EXPECT_EQ(kestrel_admin::defaultListenText(4242, true, true, false), "[::]:4242,0.0.0.0:4242");
}

// A controller with a real configuration on a file and the test's folder as its storage.
class CAcceptorController : public hlx::test::CFakeTFTPController {
public:
    CAcceptorController(const std::string& folder, const std::string& file)
        : m_folder(folder), m_settings("4.4", "test", file.c_str()), m_config(&m_settings) {
        EXPECT_TRUE(m_settings.read());
    }
    config_ptr_t config() override { return m_config; }
    std::string storagePath() override { return m_folder; }

private:
    std::string m_folder;
    hlx::CConfig m_settings;
    config_ptr_t m_config;
};

// An acceptor whose first listening socket object cannot be made.
class CFirstSocketFails : public CRConsoleAcceptor<CTFTPRConsoleHandler> {
public:
    using CRConsoleAcceptor<CTFTPRConsoleHandler>::CRConsoleAcceptor;

protected:
    // Counts the calls per acceptor: the first throws, later ones make a real socket.
    ACE_SOCK_Acceptor* _newSocket() override {
        if (m_made++ == 0)
            throw std::bad_alloc();
        return CRConsoleAcceptor<CTFTPRConsoleHandler>::_newSocket();
    }

private:
    int m_made = 0;
};

// A socket object that cannot be made costs its entry only: logged, and the next entry listens and
// gives the port answer.
TEST(CRConsoleAcceptor, EntryWithoutASocketObjectIsLoggedAndSkipped) {
    // The plug-in's destroyer above finalises ACE; task threads need it.
    struct CAceScope {
        CAceScope() { ACE::init(); }
        ~CAceScope() { ACE::fini(); }
    } ace;
    // Declared after ace, so that the folder, the controller and the acceptor are destroyed before
    // ACE is closed.
    hlx::test::CTempDir folder;
    // Port 0 lets the system choose a free port, and the two addresses differ so that the log
    // shows which entry listens.
    const std::string file = folder.write("kestreld.conf", "rconsole.listen_on=127.0.0.1:0,127.0.0.2:0\n");
    CAcceptorController controller(folder.path(), file);
    CFirstSocketFails acceptor(&controller);
    // One entry that fails does not make run fail.
    ASSERT_EQ(acceptor.run(), 0);
    std::string answer;
    // Asked while the acceptor still runs; 11 is the length of "config_port". The answer is the
    // port the system chose, which the expected log line below needs.
    EXPECT_TRUE(controller.queryResponse("config_port", 11, answer));
    std::vector<std::string> texts;
    for (const auto& line : controller.log.lines())
        texts.push_back(line.text);
    acceptor.stop();
    const auto has = [&texts](const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    EXPECT_TRUE(has("The remote console failed to create an acceptor.")) << ::testing::PrintToString(texts);
    EXPECT_TRUE(has("The remote console is listening on 127.0.0.2:" + answer + ".")) << ::testing::PrintToString(texts);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& text) { return text.find("is listening on") != std::string::npos; }),
              1);
}

} // namespace
