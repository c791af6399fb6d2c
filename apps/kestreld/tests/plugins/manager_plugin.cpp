// A descriptor-manager plug-in for the daemon's tests. Every file it opens reads as the plug-in's tag, so
// a test can tell which plug-in served a scheme. HLX_TEST_MANAGER_TAG names it and HLX_TEST_MANAGER_SCHEMES
// lists its schemes, comma-separated; a leading comma stands for the empty scheme. The calls of attached and
// detaching are appended to the file that HLX_TEST_MANAGER_JOURNAL names.
#include "standard/CException.h"
#include "tftp_interfaces/CIDescriptor.h"
#include "tftp_interfaces/CITFTPFDManagerFactory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void journal(const char* entry) {
    const char* path = std::getenv("HLX_TEST_MANAGER_JOURNAL");
    if (path == nullptr)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s %s\n", HLX_TEST_MANAGER_TAG, entry);
        std::fclose(file);
    }
}

class CTagDescriptor : public CIDescriptor {
public:
    explicit CTagDescriptor(std::string name) : m_name(std::move(name)) {}
    const std::string& fileName() const override { return m_name; }

private:
    std::string m_name;
};

class CTagManager : public CITFTPFDManager {
public:
    explicit CTagManager(CITFTPController* host) : m_host(host) {}

    void reserved() override {}
    CIDescriptor* open(CStatePtr state) override {
        if (state->receive())
            HLX_THROW("CTagManager::open", HLX_MSG("Cannot open '%1'.").push(state->file()),
                      HLX_MSG("Uploads are refused."));
        ++m_open;
        return new CTagDescriptor(state->file());
    }
    void attached() override { journal("attached"); }
    void close(CIDescriptor* descriptor) override {
        if (descriptor == nullptr)
            return;
        --m_open;
        delete descriptor;
    }
    void detaching() override { journal("detaching"); }
    std::vector<std::string> protocols() override {
        std::vector<std::string> schemes;
        std::string rest = HLX_TEST_MANAGER_SCHEMES;
        while (true) {
            const size_t comma = rest.find(',');
            schemes.push_back(rest.substr(0, comma));
            if (comma == std::string::npos)
                break;
            rest.erase(0, comma + 1);
        }
        return schemes;
    }
    bool usesVirtualRoot() override { return false; }
    bool usesPreprocessor() override { return false; }
    bool usesAccessRule() override { return true; }
    bool usesOverwriteRule() override { return true; }
    bool createDirs() override { return false; }
    void setCreateDirs(bool) override {}
    void setPermissions(int32_t) override {}
    CITFTPController* controller() override { return m_host; }
    void write(const void*, hlx::CFileOffset, int32_t, CIDescriptor*) override {}
    int32_t read(void* buffer, hlx::CFileOffset offset, int32_t length, CIDescriptor*) override {
        const std::string tag = HLX_TEST_MANAGER_TAG;
        const int64_t at = offset.value();
        if (at >= static_cast<int64_t>(tag.size()))
            return 0;
        const int32_t count = std::min<int32_t>(length, static_cast<int32_t>(tag.size() - at));
        std::memcpy(buffer, tag.data() + at, static_cast<size_t>(count));
        return count;
    }
    hlx::CFileOffset size(CIDescriptor*) override { return hlx::CFileOffset(std::string(HLX_TEST_MANAGER_TAG).size()); }
    int64_t openCount() override { return m_open; }
    bool massageReqFileName(const hlx::CEndpoint&, std::string&) override { return true; }

private:
    CITFTPController* m_host;
    int64_t m_open = 0;
};

class CTagFactory : public CITFTPFDManagerFactory {
public:
    int32_t init() override { return 0; }
    void fini() override {}
    void reservedA() override {}
    void reservedB() override {}
    int32_t reservedValue() override { return 0; }
    std::string name() override { return HLX_TEST_MANAGER_TAG; }
    std::string interfaces() override { return "CITFTPFDManagerFactory"; }
    CTFTPFDManagerPtr createManager(CITFTPController* host) override {
        return CTFTPFDManagerPtr(new CTagManager(host));
    }
};

} // namespace

HLX_PLUGIN_EXPORT CPlugin* pluginCreator() {
    return new CTagFactory;
}

HLX_PLUGIN_EXPORT void pluginDestroyer(CPlugin* plugin) {
    delete plugin;
}
