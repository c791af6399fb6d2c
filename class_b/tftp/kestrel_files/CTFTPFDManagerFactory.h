#pragma once

#include "tftp_interfaces/CITFTPFDManagerFactory.h"

#include <cstdint>
#include <string>

// The plug-in object of kestrel_files: it makes local descriptor managers for the host.
class CTFTPFDManagerFactory : public CITFTPFDManagerFactory {
public:
    CTFTPFDManagerFactory();
    ~CTFTPFDManagerFactory() override;

    int32_t init() override;
    void fini() override;
    void reservedA() override;
    void reservedB() override;
    std::string name() override;
    int32_t reservedValue() override;
    std::string interfaces() override;
    std::string dependencies() override;
    // Every call makes a new manager with the upload settings of the host's configuration (the defaults
    // without a host or a configuration).
    CTFTPFDManagerPtr createManager(CITFTPController* host) override;
};
