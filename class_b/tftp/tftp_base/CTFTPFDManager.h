#pragma once

#include "standard/CException.h"
#include "tftp_interfaces/CITFTPFDManager.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class CDescriptor;
class CState;
class CVirtualRoot;

// The descriptor manager of local files. A transfer's file is its state's `file`, which is the state's
// `root` followed by the requested name; the manager opens it beneath the root and refuses names that
// lead out of it and anything that is not a regular file. An upload is written to a temporary file in the
// target's folder, which close publishes under the target name when the transfer reached its end, so that
// readers never see a half-written file. netascii transfers are converted between the file's LF line ends
// and the CR LF of the wire. Offsets are 64 bits wide.
class CTFTPFDManager : public CITFTPFDManager {
public:
    // The upload settings; the plug-in entry reads them from the host's configuration.
    struct CSettings {
        bool createDirs = false;
        int32_t permissions = 0660;
        // An upload that ends before its last block is thrown away; false publishes what arrived.
        bool deletePartial = true;
    };
    // The kernel facilities that the manager uses where the system has them. Tests switch them off to run
    // the portable ways: the component walk in place of openat2, named temporary files in place of O_TMPFILE,
    // linking an unnamed file through /proc in place of linking its descriptor (which older kernels allow
    // only to privileged processes).
    struct CFacilities {
        bool openat2 = true;
        bool unnamedTemporaries = true;
        bool descriptorLinks = true;
    };

    // The host may be null: nothing is logged then.
    explicit CTFTPFDManager(CITFTPController* host);
    CTFTPFDManager(CITFTPController* host, const CSettings& settings);
    // Descriptors still open are not closed.
    ~CTFTPFDManager() override;

    void reserved() override;
    CIDescriptor* open(CStatePtr state) override;
    void attached() override;
    void close(CIDescriptor* descriptor) override;
    void detaching() override;
    // The empty scheme, then "file".
    std::vector<std::string> protocols() override;
    bool usesVirtualRoot() override;
    bool usesPreprocessor() override;
    bool usesAccessRule() override;
    bool usesOverwriteRule() override;
    bool createDirs() override;
    void setCreateDirs(bool createDirs) override;
    // New files get the low nine bits.
    void setPermissions(int32_t mode) override;
    CITFTPController* controller() override;
    void write(const void* data, hlx::CFileOffset offset, int32_t length, CIDescriptor* descriptor) override;
    int32_t read(void* buffer, hlx::CFileOffset offset, int32_t length, CIDescriptor* descriptor) override;
    // Negative for a netascii download, whose converted size is not known before it is sent.
    hlx::CFileOffset size(CIDescriptor* descriptor) override;
    int64_t openCount() override;
    bool massageReqFileName(const hlx::CEndpoint& client, std::string& name) override;

    uint16_t permissions() const { return m_permissions; }
    bool deletePartial() const { return m_deletePartial; }
    void setDeletePartial(bool deletePartial) { m_deletePartial = deletePartial; }
    void setFacilities(const CFacilities& facilities) { m_facilities = facilities; }

private:
    // The relative name is the file's part beneath the root.
    CDescriptor* _openDownload(const CStatePtr& state, const CVirtualRoot& root, const std::string& relative);
    CDescriptor* _openUpload(const CStatePtr& state, const CVirtualRoot& root, const std::string& relative,
                             const std::string& rootPath);
    // The folder of the upload, with the directories that are missing created; its descriptor.
    int _createUploadPath(const CState& state, const CVirtualRoot& root, const std::vector<std::string>& path,
                          const std::string& rootPath);
    // A new temporary file in the folder: its descriptor and, for a named one, its name; -errno.
    int _createTemporary(int folder, std::string& name);
    // Puts the upload's data under the target name; 0 or -errno.
    int _publish(CDescriptor& descriptor);
    int _linkUnnamed(int file, int folder, const std::string& name);
    void _discard(CDescriptor& descriptor);
    // Logs the refusal of the state's file and throws it.
    [[noreturn]] void _refuse(const CState& state, const std::string& name, const char* where);
    void _log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t code);
    void _logException(const hlx::CException& e);

    std::atomic<bool> m_createDirs;
    uint16_t m_permissions;
    std::atomic<int64_t> m_openCount{0};
    // Not owned; its logger takes the manager's records. Null in tests that need no log.
    CITFTPController* m_host;
    bool m_deletePartial;
    CFacilities m_facilities;
};
