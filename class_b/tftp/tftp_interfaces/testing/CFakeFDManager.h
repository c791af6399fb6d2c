#pragma once

#include "tftp_interfaces/CIDescriptor.h"
#include "tftp_interfaces/CITFTPFDManager.h"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace hlx::test {

// A file opened by the fake manager.
class CFakeDescriptor : public CIDescriptor {
public:
    CFakeDescriptor(const std::string& name, bool transmit) : m_name(name), m_transmit(transmit) {}
    const std::string& fileName() const override { return m_name; }
    bool transmit() const { return m_transmit; }

private:
    std::string m_name;
    bool m_transmit;
};

// An in-memory descriptor manager for the engine's tests. Files are byte strings under the state's
// `file` text and are opened as the local manager opens them (a read needs the file; a write creates
// it, and replaces an existing one only with `overwrite`). Every answer can be switched; open, read,
// write and size can be made to fail with an errno value, at once or after some successful calls.
// Every call is recorded in order.
class CFakeFDManager : public CITFTPFDManager {
public:
    explicit CFakeFDManager(CITFTPController* controller = nullptr);
    // Deletes the descriptors still open, so that a test that forgot one does not leak.
    ~CFakeFDManager() override;

    void reserved() override;
    CIDescriptor* open(CStatePtr state) override;
    void attached() override;
    void close(CIDescriptor* descriptor) override;
    void detaching() override;
    std::vector<std::string> protocols() override { return m_protocols; }
    bool usesVirtualRoot() override { return m_usesVirtualRoot; }
    bool usesPreprocessor() override { return m_usesPreprocessor; }
    bool usesAccessRule() override { return m_usesAccessRule; }
    bool usesOverwriteRule() override { return m_usesOverwriteRule; }
    bool createDirs() override { return m_createDirs; }
    void setCreateDirs(bool createDirs) override { m_createDirs = createDirs; }
    void setPermissions(int32_t mode) override { m_permissions = mode; }
    CITFTPController* controller() override { return m_controller; }
    void write(const void* data, hlx::CFileOffset offset, int32_t length, CIDescriptor* descriptor) override;
    int32_t read(void* buffer, hlx::CFileOffset offset, int32_t length, CIDescriptor* descriptor) override;
    hlx::CFileOffset size(CIDescriptor* descriptor) override;
    int64_t openCount() override { return m_openCount; }
    // With the massage flag set: applies a rename given with renameRequest, or throws (severity
    // warning) for a name given with refuseRequest; true then. Without it: false, name unchanged.
    bool massageReqFileName(const hlx::CEndpoint& client, std::string& name) override;

    // The files.
    void setFile(const std::string& name, const std::string& content) { m_files[name] = content; }
    bool hasFile(const std::string& name) const { return m_files.count(name) != 0; }
    // Empty for a missing file.
    std::string file(const std::string& name) const;
    void removeFile(const std::string& name) { m_files.erase(name); }
    // What size() reports for the file instead of its length (sizes beyond memory); negative: unknown.
    void setReportedSize(const std::string& name, int64_t size) { m_reportedSizes[name] = size; }

    // The answers.
    void setProtocols(const std::vector<std::string>& protocols) { m_protocols = protocols; }
    void setUsesVirtualRoot(bool uses) { m_usesVirtualRoot = uses; }
    void setUsesPreprocessor(bool uses) { m_usesPreprocessor = uses; }
    void setUsesAccessRule(bool uses) { m_usesAccessRule = uses; }
    void setUsesOverwriteRule(bool uses) { m_usesOverwriteRule = uses; }
    void renameRequest(const std::string& from, const std::string& to) { m_renames[from] = to; }
    void refuseRequest(const std::string& name) { m_refused.insert(name); }
    int32_t permissions() const { return m_permissions; }

    // Failures: the operation throws hlx::CException with the errno value as error code once `after`
    // calls of it have succeeded, and keeps failing until the error is set back to 0.
    void failOpen(uint32_t error, uint32_t after = 0) { m_openFailure = {error, after}; }
    void failRead(uint32_t error, uint32_t after = 0) { m_readFailure = {error, after}; }
    void failWrite(uint32_t error, uint32_t after = 0) { m_writeFailure = {error, after}; }
    void failSize(uint32_t error, uint32_t after = 0) { m_sizeFailure = {error, after}; }
    // A failing close still frees the descriptor, as a real file's close does.
    void failClose(uint32_t error, uint32_t after = 0) { m_closeFailure = {error, after}; }

    // "attached", "open <file>", "read <offset> <length>", "write <offset> <length>", "size",
    // "close", "close null", "detaching", "massage <name>", "reserved".
    const std::vector<std::string>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // The descriptors open now.
    size_t openDescriptors() const { return m_open.size(); }

private:
    struct Failure {
        uint32_t error = 0;
        uint32_t after = 0;
    };
    // True when this call is to fail.
    static bool _fails(Failure& failure);
    CFakeDescriptor* _descriptor(CIDescriptor* descriptor, const char* where);

    CITFTPController* m_controller;
    std::map<std::string, std::string> m_files;
    std::map<std::string, int64_t> m_reportedSizes;
    std::vector<std::string> m_protocols{"", "file"};
    bool m_usesVirtualRoot = true;
    bool m_usesPreprocessor = true;
    bool m_usesAccessRule = true;
    bool m_usesOverwriteRule = true;
    std::atomic<bool> m_createDirs{false};
    int32_t m_permissions = 432;
    std::atomic<int64_t> m_openCount{0};
    std::map<std::string, std::string> m_renames;
    std::set<std::string> m_refused;
    Failure m_openFailure;
    Failure m_readFailure;
    Failure m_writeFailure;
    Failure m_sizeFailure;
    Failure m_closeFailure;
    std::vector<std::string> m_calls;
    std::map<CIDescriptor*, std::unique_ptr<CFakeDescriptor>> m_open;
};

} // namespace hlx::test
