#pragma once

#include "standard/CEndpoint.h"
#include "standard/CFileOffset.h"
#include "standard/CGeneralPtr.h"
#include "tftp_interfaces/CState.h"

#include <cstdint>
#include <string>
#include <vector>

class CIDescriptor;
class CITFTPController;

// A plug-in's access to the files of one or more name schemes: the engine opens, reads, writes,
// measures and closes every transfer file through one. The host and the plug-in each compile this
// class, so the order of the virtual operations and the one data member are part of the contract.
// Failures are thrown as hlx::CException whose error code is the errno value, where there is one.
class CITFTPFDManager {
public:
    CITFTPFDManager() = default;
    CITFTPFDManager(const CITFTPFDManager&) = delete;
    CITFTPFDManager& operator=(const CITFTPFDManager&) = delete;
    virtual ~CITFTPFDManager();

    // Never called; keeps the place of an operation in the contract.
    virtual void reserved() = 0;
    // Opens the state's file for its direction; the descriptor stays the manager's until close.
    virtual CIDescriptor* open(CStatePtr state) = 0;
    // Once, right after the manager was created, before any other call.
    virtual void attached() = 0;
    // Closes the file and destroys the descriptor; null does nothing.
    virtual void close(CIDescriptor* descriptor) = 0;
    // Once at shutdown, before the host releases the manager.
    virtual void detaching() = 0;
    // The schemes served, in order; the empty text stands for names without a scheme.
    virtual std::vector<std::string> protocols() = 0;
    // Whether the host evaluates each rule for this manager's requests.
    virtual bool usesVirtualRoot() = 0;
    virtual bool usesPreprocessor() = 0;
    virtual bool usesAccessRule() = 0;
    virtual bool usesOverwriteRule() = 0;
    // Whether missing directories of an upload path are created; the console may change it from
    // another thread.
    virtual bool createDirs() = 0;
    virtual void setCreateDirs(bool createDirs) = 0;
    // The permission bits of new files (the low 16 bits count).
    virtual void setPermissions(int32_t mode) = 0;
    // The controller given at creation.
    virtual CITFTPController* controller() = 0;
    virtual void write(const void* data, hlx::CFileOffset offset, int32_t length, CIDescriptor* descriptor) = 0;
    // Fewer bytes than asked, 0 included, mean the end of the file.
    virtual int32_t read(void* buffer, hlx::CFileOffset offset, int32_t length, CIDescriptor* descriptor) = 0;
    // The size of the descriptor's file; negative when it is not known.
    virtual hlx::CFileOffset size(CIDescriptor* descriptor) = 0;
    // Descriptors opened and not yet closed; the console reads it from another thread.
    virtual int64_t openCount() = 0;
    // May rewrite the requested name in place; refuses it by throwing. The result is not used.
    virtual bool massageReqFileName(const hlx::CEndpoint& client, std::string& name) = 0;

    bool massageFileNames() const { return m_massageFileNames; }
    void setMassageFileNames(bool massage) { m_massageFileNames = massage; }

private:
    bool m_massageFileNames = true;
};

// The host holds each manager through these; the last copy deletes it, in the plug-in's code.
using CTFTPFDManagerPtr = hlx::CGeneralPtr<CITFTPFDManager, hlx::CMTOwnerPolicy, hlx::CNoMethodLockPolicy>;
