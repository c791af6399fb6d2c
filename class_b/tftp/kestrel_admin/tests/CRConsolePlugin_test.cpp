#include "extended/CPlugin.h"
#include "kestrel_admin/CRConsoleListenPlan.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// The plug-in as the host sees it: loaded, created and destroyed through its two exports.
TEST(CRConsolePlugin, AnswersTheHostAsTheRemoteConsole) {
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

} // namespace
