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
    CMasterController::config_ptr_t config = host != nullptr ? host->config() : CMasterController::config_ptr_t();
    if (config.valid()) {
        settings.createDirs = config->getBool(CTFTPConfigNames::tftpUploadCreatePaths(), settings.createDirs);
        const std::string& modeKey = CTFTPConfigNames::tftpUploadPermissions();
        settings.permissions = hlx::CConfigReaders::fileMode(modeKey, config->get(modeKey), settings.permissions);
        settings.deletePartial = config->getBool(CTFTPConfigNames::tftpUploadDeletePartial(), settings.deletePartial);
    }
    return CTFTPFDManagerPtr(new (std::nothrow) CTFTPFDManager(host, settings));
}
