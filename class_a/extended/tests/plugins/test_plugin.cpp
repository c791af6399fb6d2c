// A plug-in for the loader's tests. Its name comes from the build; what it answers comes from the
// environment variable HLX_TEST_PLUGIN_<name>, a list like "init=-1;priority=5;deps=IAlpha", so that one
// library serves every case. Each call is appended to the file that HLX_TEST_PLUGIN_JOURNAL names.
#include "extended/CPlugin.h"
#include "standard/CException.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

namespace {
std::map<std::string, std::string> settings() {
    std::map<std::string, std::string> values;
    const char* text = std::getenv("HLX_TEST_PLUGIN_" HLX_TEST_PLUGIN_NAME);
    std::string rest = text != nullptr ? text : "";
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string item = rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        const size_t equals = item.find('=');
        if (equals != std::string::npos)
            values[item.substr(0, equals)] = item.substr(equals + 1);
    }
    return values;
}

std::string setting(const std::string& key, const std::string& fallback) {
    const auto values = settings();
    const auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

void journal(const std::string& entry) {
    const char* path = std::getenv("HLX_TEST_PLUGIN_JOURNAL");
    if (path == nullptr)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s %s\n", HLX_TEST_PLUGIN_NAME, entry.c_str());
        std::fclose(file);
    }
}

class CTestPlugin : public CPlugin {
public:
    bool isValid() override {
        char bound[64];
        std::snprintf(bound, sizeof bound, "valid %p %s", static_cast<void*>(controller()),
                      handle() != nullptr ? "handle" : "no-handle");
        journal(bound);
        return setting("valid", "1") == "1";
    }
    int32_t init() override {
        journal("init");
        if (setting("throw", "") == "init")
            HLX_THROW("CTestPlugin::init", HLX_MSG("Plugin %1 cannot start.").push(HLX_TEST_PLUGIN_NAME),
                      HLX_MSG("Asked to fail."));
        if (setting("throw", "") == "std")
            throw std::runtime_error("standard failure");
        return std::stoi(setting("init", "0"));
    }
    void fini() override { journal("fini"); }
    uint8_t priority() override { return static_cast<uint8_t>(std::stoi(setting("priority", "0"))); }
    int32_t run() override {
        journal("run");
        return std::stoi(setting("run", "0"));
    }
    void stop() override { journal("stop"); }
    void reservedA() override {}
    void reservedB() override {}
    std::string name() override { return HLX_TEST_PLUGIN_NAME; }
    int32_t reservedValue() override { return 0; }
    std::string interfaces() override { return setting("interfaces", HLX_TEST_PLUGIN_INTERFACES); }
    std::string dependencies() override { return setting("deps", ""); }
};
} // namespace

HLX_PLUGIN_EXPORT void pluginDestroyer(CPlugin* plugin) {
    journal("destroy");
    delete plugin;
}

#ifndef HLX_TEST_PLUGIN_NO_CREATOR
HLX_PLUGIN_EXPORT CPlugin* pluginCreator() {
    journal("create");
    if (setting("create", "") == "null")
        return nullptr;
    if (setting("create", "") == "throw")
        HLX_THROW_STATIC("pluginCreator", HLX_MSG("Cannot create %1.").push(HLX_TEST_PLUGIN_NAME), HLX_MSG(""));
    return new CTestPlugin;
}
#endif
