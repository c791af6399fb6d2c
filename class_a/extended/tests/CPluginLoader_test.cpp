#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CConfigReaders.h"
#include "extended/CMasterController.h"
#include "extended/CPlugin.h"
#include "platform/shared_library.h"
#include "test_support.h"
#include "test_support/hlx_test.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

// The test plug-ins (tests/plugins/test_plugin.cpp) are copied into a fresh folder per test, take their
// answers from HLX_TEST_PLUGIN_<name> and journal every call into a file.
namespace {
namespace fs = std::filesystem;

// Also keeps the error code of every line.
class CCodeLog : public hlx::test::CTestLog {
public:
    void log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t code) override {
        codes.push_back(code);
        hlx::test::CTestLog::log(severity, message, code);
    }
    std::vector<uint32_t> codes;
};

class CLoaderHost : public hlx::test::CTestController {
public:
    explicit CLoaderHost(const std::string& folder) : m_folder(folder) {}

    CLog* logger() override { return &records; }
    config_ptr_t config() override { return m_config; }
    std::string pluginDirectory() override { return m_folder; }
    using CMasterController::setPluginController;

    hlx::CConfig settings{"1.0", "build", nullptr};
    CCodeLog records;

private:
    std::string m_folder;
    config_ptr_t m_config{&settings};
};

class PluginLoader : public ::testing::Test {
protected:
    PluginLoader() : folder(temp.mkdir("plugins")), host(folder) {
        journalPath = temp.file("journal");
        ::setenv("HLX_TEST_PLUGIN_JOURNAL", journalPath.c_str(), 1);
        host.setPluginController(reinterpret_cast<CITFTPController*>(&marker));
    }
    ~PluginLoader() override {
        host.unloadPlugins();
        ::unsetenv("HLX_TEST_PLUGIN_JOURNAL");
        for (const char* name : {"alpha", "beta", "gamma", "nocreator"})
            ::unsetenv(("HLX_TEST_PLUGIN_" + std::string(name)).c_str());
    }

    void install(const std::string& library, const std::string& as = "") {
        fs::copy_file(std::string(HLX_TEST_PLUGIN_DIR) + "/" + library + ".so",
                      folder + "/" + (as.empty() ? library + ".so" : as));
    }
    void installAll() {
        for (const char* name : {"alpha", "beta", "gamma", "nocreator"})
            install(name);
    }
    static void answer(const std::string& plugin, const std::string& settings) {
        ::setenv(("HLX_TEST_PLUGIN_" + plugin).c_str(), settings.c_str(), 1);
    }
    void load(const std::string& list) {
        host.settings.set(hlx::CConfigNames::systemPlugins(), list);
        host.loadPlugins(host.config());
    }

    std::vector<std::string> journal() const {
        std::vector<std::string> lines;
        std::ifstream in(journalPath);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The journal lines of one kind of call, in order.
    std::vector<std::string> calls(const std::string& call) const {
        std::vector<std::string> names;
        for (const std::string& line : journal())
            if (line.size() > call.size() && line.compare(line.size() - call.size(), call.size(), call) == 0 &&
                line[line.size() - call.size() - 1] == ' ')
                names.push_back(line.substr(0, line.size() - call.size() - 1));
        return names;
    }
    std::vector<std::string> running() const {
        std::vector<std::string> names;
        for (CPlugin* plugin : host.plugins())
            names.push_back(plugin->name());
        return names;
    }
    // The loader's texts of one severity.
    std::vector<std::string> logged(hlx::CException::severity_t severity) {
        std::vector<std::string> texts;
        for (const hlx::test::CTestLog::CLine& line : host.records.lines())
            if (line.severity == severity)
                texts.push_back(line.text);
        return texts;
    }

    hlx::test::CTempDir temp;
    std::string folder;
    std::string journalPath;
    int marker = 0;
    CLoaderHost host;
};

using Names = std::vector<std::string>;
} // namespace

TEST_F(PluginLoader, OrdersByDependenciesAndPriorityThroughTheWholeLifecycle) {
    installAll();
    answer("alpha", "priority=5");
    answer("beta", "priority=5");
    answer("gamma", "priority=1;deps=IAlpha");
    load("gamma,alpha,beta");

    // The ready plug-ins of a pass are initialised last found first; gamma waits for alpha's interface.
    EXPECT_EQ(calls("init"), (Names{"beta", "alpha", "gamma"}));
    EXPECT_EQ(running(), (Names{"beta", "alpha", "gamma"}));
    host.logLoadedPlugins();
    EXPECT_EQ(logged(hlx::CException::debug).back(), "Loaded 3 plugins: beta, alpha, gamma.");

    host.runPlugins();
    EXPECT_EQ(calls("run"), (Names{"gamma", "beta", "alpha"}));

    ASSERT_EQ(host.pluginsWithInterface("IAlpha").size(), 1u);
    EXPECT_EQ(host.pluginsWithInterface("IAlpha").front()->name(), "alpha");
    ASSERT_EQ(host.pluginsWithInterface("CPlugin").size(), 1u);
    EXPECT_EQ(host.pluginsWithInterface("CPlugin").front()->name(), "beta");
    EXPECT_TRUE(host.pluginsWithInterface("INone").empty());

    host.stopPlugins();
    EXPECT_EQ(calls("stop"), (Names{"alpha", "beta", "gamma"}));
    EXPECT_EQ(calls("fini"), (Names{"gamma", "alpha", "beta"}));
    EXPECT_EQ(running().size(), 3u);

    host.unloadPlugins();
    EXPECT_EQ(calls("destroy"), (Names{"gamma", "alpha", "beta"}));
    EXPECT_TRUE(host.plugins().empty());
    EXPECT_EQ(logged(hlx::CException::verbose).back(), "Unloading plugin 'beta'.");
    EXPECT_TRUE(logged(hlx::CException::error).empty());
}

TEST_F(PluginLoader, BindsEachObjectToTheControllerAndItsLibraryBeforeAskingIt) {
    install("alpha");
    load("alpha");
    char expected[64];
    std::snprintf(expected, sizeof expected, "alpha valid %p handle", static_cast<void*>(&marker));
    EXPECT_EQ(journal(), (Names{"alpha create", expected, "alpha init"}));
    EXPECT_EQ(host.plugins().front()->controller(), reinterpret_cast<CITFTPController*>(&marker));
}

TEST_F(PluginLoader, EachFailureDropsOnlyItsPlugin) {
    struct Case {
        const char* title;
        const char* list;
        std::map<std::string, std::string> answers;
        Names running;
        Names destroyed;
        Names errors;
        Names warnings;
    };
    const std::vector<Case> cases = {
        {"no creator", "nocreator,beta", {}, {"beta"}, {}, {"Failed to resolve creator for plugin 'nocreator'."}, {}},
        {"creator returns null",
         "alpha,beta",
         {{"alpha", "create=null"}},
         {"beta"},
         {},
         {"Failed to create plugin 'alpha'."},
         {}},
        {"not valid", "alpha,beta", {{"alpha", "valid=0"}}, {"beta"}, {"alpha"}, {}, {}},
        {"init fails",
         "alpha,beta",
         {{"alpha", "init=-1"}},
         {"beta"},
         {"alpha"},
         {"Failed to initialize plugin 'alpha'."},
         {}},
        {"init declines", "alpha,beta", {{"alpha", "init=1"}}, {"beta"}, {"alpha"}, {}, {}},
        {"init throws",
         "alpha,beta",
         {{"alpha", "throw=init"}},
         {"beta"},
         {"alpha"},
         {"Failed to initialize plugin 'alpha'."},
         {}},
        {"init throws a standard exception",
         "alpha,beta",
         {{"alpha", "throw=std"}},
         {"beta"},
         {"alpha"},
         {"Failed to initialize plugin 'alpha'."},
         {}},
        {"unmet dependency",
         "alpha,gamma,beta",
         {{"gamma", "deps=IAlpha,INone"}},
         {"beta", "alpha"},
         {"gamma"},
         {"Dependency failure for plugin 'gamma'. This plugin requires: 'IAlpha,INone'."},
         {}},
        {"a space after the comma is part of the name",
         "alpha,beta,gamma",
         {{"gamma", "deps=IAlpha, IBeta"}},
         {"beta", "alpha"},
         {"gamma"},
         {"Dependency failure for plugin 'gamma'. This plugin requires: 'IAlpha, IBeta'."},
         {}},
        {"dependent on a failed plug-in",
         "gamma,alpha",
         {{"alpha", "init=-1"}, {"gamma", "deps=IAlpha"}},
         {},
         {"alpha", "gamma"},
         {"Failed to initialize plugin 'alpha'.",
          "Dependency failure for plugin 'gamma'. This plugin requires: 'IAlpha'."},
         {}},
        {"duplicate names",
         "alpha, alpha.so,beta,alpha.dll",
         {},
         {"beta", "alpha"},
         {},
         {},
         {"Plugin ' alpha.so' is already loaded.", "Plugin 'alpha.dll' is already loaded."}},
        {"missing library", "zeta,beta", {}, {"beta"}, {}, {"Failed to load plugin 'zeta'."}, {}},
        {"path separator",
         "../plugins/alpha,/tmp/alpha.so,beta",
         {},
         {"beta"},
         {},
         {"Failed to load plugin '../plugins/alpha'.", "Failed to load plugin '/tmp/alpha.so'."},
         {}},
        {"empty pieces", ",beta,,", {}, {"beta"}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        hlx::test::CTempDir caseTemp;
        const std::string caseFolder = caseTemp.mkdir("plugins");
        CLoaderHost caseHost(caseFolder);
        for (const char* name : {"alpha", "beta", "gamma", "nocreator"})
            fs::copy_file(std::string(HLX_TEST_PLUGIN_DIR) + "/" + name + ".so", caseFolder + "/" + name + ".so");
        std::remove(journalPath.c_str());
        for (const auto& [plugin, settings] : c.answers)
            answer(plugin, settings);

        caseHost.settings.set(hlx::CConfigNames::systemPlugins(), c.list);
        caseHost.loadPlugins(caseHost.config());
        Names names;
        for (CPlugin* plugin : caseHost.plugins())
            names.push_back(plugin->name());
        EXPECT_EQ(names, c.running);
        EXPECT_EQ(calls("destroy"), c.destroyed);
        Names errors;
        Names warnings;
        for (const hlx::test::CTestLog::CLine& line : caseHost.records.lines()) {
            EXPECT_EQ(line.module, "extended");
            if (line.severity == hlx::CException::error && line.text.rfind("The library loader reports: ", 0) != 0)
                errors.push_back(line.text);
            if (line.severity == hlx::CException::warning)
                warnings.push_back(line.text);
        }
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(warnings, c.warnings);

        caseHost.unloadPlugins();
        for (const auto& entry : c.answers)
            ::unsetenv(("HLX_TEST_PLUGIN_" + entry.first).c_str());
    }
}

TEST_F(PluginLoader, AThrowingInitIsLoggedAsAChainNamingThePlugin) {
    install("alpha");
    answer("alpha", "throw=init");
    load("alpha");
    const auto chains = host.records.chains();
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0], (Names{"Plugin alpha cannot start. (Asked to fail.)"}));
}

TEST_F(PluginLoader, AnExceptionFromACreatorPassesOnWithoutLeavingPluginsBehind) {
    install("alpha");
    install("beta");
    answer("beta", "create=throw");
    const hlx::CException e = hlx::test::caught([&] { load("alpha,beta"); });
    EXPECT_EQ(e.message().formatted(), "Cannot create beta.");
    EXPECT_EQ(calls("destroy"), (Names{"alpha"}));
    EXPECT_TRUE(host.plugins().empty());
}

TEST_F(PluginLoader, AFailedRunIsFinishedAndUnloaded) {
    install("alpha");
    install("beta");
    answer("beta", "run=1");
    load("alpha,beta");
    host.runPlugins();
    EXPECT_EQ(logged(hlx::CException::error), (Names{"Failed to run plugin 'beta'. This plugin will be unloaded."}));
    EXPECT_EQ(calls("fini"), (Names{"beta"}));
    EXPECT_EQ(calls("destroy"), (Names{"beta"}));
    EXPECT_EQ(running(), (Names{"alpha"}));
}

TEST_F(PluginLoader, LoadErrorsCarryTheSystemCodeAndTheLoadersText) {
    fs::copy_file(std::string(HLX_TEST_PLUGIN_DIR) + "/nocreator.so", folder + "/nocreator.so");
    std::ofstream(folder + "/broken.so") << "not a library";
    load("zeta,broken,nocreator");
    const auto lines = host.records.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, "Failed to load plugin 'zeta'.");
    EXPECT_EQ(host.records.codes[0], static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(lines[1].text.rfind("The library loader reports: " + folder + "/zeta.so: ", 0), 0u) << lines[1].text;
    EXPECT_EQ(lines[2].text, "Failed to load plugin 'broken'.");
    EXPECT_EQ(host.records.codes[2], static_cast<uint32_t>(ELIBBAD));
    EXPECT_NE(lines[3].text.find("broken.so"), std::string::npos);
    EXPECT_EQ(lines[4].text, "Failed to resolve creator for plugin 'nocreator'.");
    EXPECT_NE(host.records.codes[4], 0u);
}

TEST_F(PluginLoader, WithoutAListEveryLibraryOfTheFolderIsLoaded) {
    install("alpha");
    install("beta", "BETA.SO");
    std::ofstream(folder + "/notes.txt") << "text";
    fs::create_directory(folder + "/sub.so");
    for (const char* value : {"unset", ""}) {
        SCOPED_TRACE(value);
        if (std::string(value) == "unset")
            host.settings.erase(hlx::CConfigNames::systemPlugins());
        else
            host.settings.set(hlx::CConfigNames::systemPlugins(), value);
        host.loadPlugins(host.config());
        EXPECT_EQ(running(), (Names{"alpha"}));
        const auto debug = logged(hlx::CException::debug);
        ASSERT_GE(debug.size(), 2u);
        EXPECT_EQ(debug[debug.size() - 2], "Scanning for plugins in '" + folder + "'.");
        EXPECT_EQ(debug.back(), "Found 1 available plugins.");
        EXPECT_TRUE(logged(hlx::CException::error).empty());
        host.unloadPlugins();
    }
}

TEST_F(PluginLoader, AnExceptionFromAPluginIsCaughtByTypeInTheHost) {
    install("alpha");
    answer("alpha", "throw=init");
    std::string error;
    int code = 0;
    hlx::platform::library_t library = hlx::platform::openLibrary(folder + "/alpha.so", error, code);
    ASSERT_NE(library, nullptr) << error;
    auto creator =
        reinterpret_cast<plugin_creator_t>(hlx::platform::librarySymbol(library, "pluginCreator", error, code));
    auto destroyer =
        reinterpret_cast<plugin_destroyer_t>(hlx::platform::librarySymbol(library, "pluginDestroyer", error, code));
    ASSERT_NE(creator, nullptr);
    ASSERT_NE(destroyer, nullptr);
    // Nothing but the two entry points is visible.
    EXPECT_EQ(hlx::platform::librarySymbol(library, "_ZN3hlx10CExceptionD2Ev", error, code), nullptr);

    CPlugin* plugin = creator();
    bool caught = false;
    try {
        plugin->init();
    } catch (hlx::CException& e) {
        caught = true;
        EXPECT_EQ(e.module(), "test_plugin");
        EXPECT_EQ(e.where(), "CTestPlugin::init");
        EXPECT_EQ(e.message().text(), "Plugin alpha cannot start.");
    }
    EXPECT_TRUE(caught);
    destroyer(plugin);
    EXPECT_EQ(hlx::platform::closeLibrary(library), 0);
}

// A plug-in list whose key names an interface must name a loaded plug-in that offers it, or the plug-in
// folder that holds one: the reader knows the loaded plug-ins by the files they were loaded from.
TEST_F(PluginLoader, AListMustNameALoadedPluginThatOffersTheKeysInterface) {
    install("alpha");
    install("beta");
    install("gamma");
    load("alpha,beta");
    hlx::CConfigReaders readers;
    hlx::CConfigReader wanted{hlx::CConfigReader::plugins};
    wanted.interface = "IAlpha";
    readers.add("test.plugins", wanted);
    const hlx::CConfigCheckContext context{nullptr, &host};
    const struct {
        std::string list;
        bool taken;
    } cases[] = {{"alpha", true}, {"beta, alpha.so", true}, {folder, true}, {"beta", false},
                 {"gamma", false}, {",", false}, {"", true}};
    for (const auto& c : cases) {
        hlx::CMessage reason;
        EXPECT_EQ(readers.check("test.plugins", c.list, context, reason), c.taken) << c.list;
        if (!c.taken) {
            EXPECT_EQ(reason.formatted(), "No plug-in of the list offers 'IAlpha', without which the service does not "
                                          "start; of the loaded plug-ins, 'alpha' offers it.")
                << c.list;
        }
    }
    // An interface that no loaded plug-in offers.
    wanted.interface = "INone";
    readers.add("test.plugins", wanted);
    hlx::CMessage reason;
    EXPECT_FALSE(readers.check("test.plugins", "alpha,beta", context, reason));
    EXPECT_EQ(reason.formatted(), "No plug-in of the list offers 'INone', without which the service does not start; "
                                  "none of the loaded plug-ins offers it either.");
}
