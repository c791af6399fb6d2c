/*
 * Turns the host's configuration into upload settings and hands them, with the host, to a new
 * local descriptor manager. The other methods give fixed answers or do nothing. createManager
 * stores nothing between calls, so a changed setting reaches only the managers made after it.
 */
#include "kestrel_files/CTFTPFDManagerFactory.h"

#include "extended/CConfig.h"
#include "extended/CConfigReaders.h"
#include "tftp_base/CTFTPFDManager.h"
#include "tftp_interfaces/CITFTPController.h"
#include "tftp_server/CTFTPConfigNames.h"

#include <new>

CTFTPFDManagerFactory::CTFTPFDManagerFactory() = default;

CTFTPFDManagerFactory::~CTFTPFDManagerFactory() = default;

int32_t CTFTPFDManagerFactory::init() {
    return 0;
}

void CTFTPFDManagerFactory::fini() {}

void CTFTPFDManagerFactory::reservedA() {}

void CTFTPFDManagerFactory::reservedB() {}

std::string CTFTPFDManagerFactory::name() {
    return "Local FS Handler";
}

int32_t CTFTPFDManagerFactory::reservedValue() {
    return 1;
}

std::string CTFTPFDManagerFactory::interfaces() {
    return "CITFTPFDManagerFactory,CPlugin";
}

std::string CTFTPFDManagerFactory::dependencies() {
    return std::string();
}

CTFTPFDManagerPtr CTFTPFDManagerFactory::createManager(CITFTPController* host) {
    CTFTPFDManager::CSettings settings;
    // An empty pointer stands for a missing host, so the one valid() check covers both cases and
    // host is certainly non-null inside the block.
    CMasterController::config_ptr_t config = host != nullptr ? host->config() : CMasterController::config_ptr_t();
    if (config.valid()) {
        // The host's readers: this library's own copy of the key registry registers nothing the host sees.
        const hlx::CConfigReaders& readers = hlx::CConfigReaders::of(*host);
        const std::string& createKey = CTFTPConfigNames::tftpUploadCreatePaths();
        settings.createDirs = readers.boolean(createKey, config->get(createKey), settings.createDirs);
        const std::string& modeKey = CTFTPConfigNames::tftpUploadPermissions();
        settings.permissions = readers.fileMode(modeKey, config->get(modeKey), settings.permissions);
        const std::string& partialKey = CTFTPConfigNames::tftpUploadDeletePartial();
        settings.deletePartial = readers.boolean(partialKey, config->get(partialKey), settings.deletePartial);
    }
    // A failed allocation gives a pointer that holds null instead of an exception, so callers must
    // check valid() before use.
    return CTFTPFDManagerPtr(new (std::nothrow) CTFTPFDManager(host, settings));
}
