#include "extended/CPlugin.h"

#include <gtest/gtest.h>
#include <string>

namespace {
class CListPlugin : public CPlugin {
public:
    explicit CListPlugin(const std::string& list) : m_list(list) {}
    int32_t init() override { return 0; }
    void fini() override {}
    void reservedA() override {}
    void reservedB() override {}
    int32_t reservedValue() override { return 0; }
    std::string interfaces() override { return m_list; }

private:
    std::string m_list;
};

class CBarePlugin : public CPlugin {
public:
    int32_t init() override { return 0; }
    void fini() override {}
    void reservedA() override {}
    void reservedB() override {}
    int32_t reservedValue() override { return 0; }
};
} // namespace

TEST(CPlugin, Defaults) {
    CBarePlugin plugin;
    EXPECT_TRUE(plugin.isValid());
    EXPECT_EQ(plugin.priority(), 0);
    EXPECT_EQ(plugin.run(), 0);
    EXPECT_EQ(plugin.name(), "<unnamed>");
    EXPECT_EQ(plugin.interfaces(), "CPlugin");
    EXPECT_EQ(plugin.dependencies(), "");
    EXPECT_EQ(plugin.controller(), nullptr);
    EXPECT_EQ(plugin.handle(), nullptr);
    EXPECT_TRUE(plugin.hasInterface("CPlugin"));
    EXPECT_FALSE(plugin.hasInterface("cplugin"));
    EXPECT_FALSE(plugin.hasInterface(""));

    int library = 0;
    plugin.setHandle(&library);
    EXPECT_EQ(plugin.handle(), &library);
}

TEST(CPlugin, HasInterfaceMatchesTrimmedFieldsExactly) {
    struct Case {
        const char* list;
        const char* name;
        bool offered;
    };
    const Case cases[] = {
        {"CIOne, CITwo", "CIOne", true},
        {"CIOne, CITwo", "CITwo", true},
        {"CIOne, CITwo", " CITwo", false},
        {"CIOne, CITwo", "CITwo ", false},
        {"CIOne, CITwo", "citwo", false},
        {"CIOne, CITwo", "CIOne, CITwo", false},
        {"  CIOne  ", "CIOne", true},
        {"\tCIOne", "CIOne", false},
        {"CIOne,,CITwo", "CIOne", true},
        {"CIOne,,CITwo", "CITwo", true},
        {"CIOne,,CITwo", "", true},
        {"CIOne", "", false},
        {"", "", false},
        {"", "CPlugin", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.list + "' / '" + c.name + "'");
        CListPlugin plugin(c.list);
        EXPECT_EQ(plugin.hasInterface(c.name), c.offered);
    }
}
