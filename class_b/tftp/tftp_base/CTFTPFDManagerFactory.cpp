/*
 * Creates managers for local files and describes the plug-in through constant strings and values;
 * its start and stop hooks do nothing.
 */
#include "tftp_base/CTFTPFDManagerFactory.h"

#include "tftp_base/CTFTPFDManager.h"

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

// The manager starts with default settings: no directory creation, and partial uploads discarded.
// If memory runs out, the pointer is built from null instead of an exception being thrown.
CTFTPFDManagerPtr CTFTPFDManagerFactory::createManager(CITFTPController* host) {
    return CTFTPFDManagerPtr(new (std::nothrow) CTFTPFDManager(host));
}
