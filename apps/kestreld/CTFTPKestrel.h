#pragma once

#include "extended/CService.h"

#include <cstdint>
#include <memory>
#include <string>

class CTFTPController;

// The service application of kestreld: it owns the TFTP controller and hands every service step to it.
class CTFTPKestrel : public hlx::CService {
public:
    static constexpr const char* kMaker = "Halcyra Labs";
    static constexpr const char* kVersion = "4.4";
    static constexpr const char* kBuild = "ec13125";

    CTFTPKestrel(const std::string& serviceName, const std::string& displayName, const std::string& configPath);
    ~CTFTPKestrel() override;

    int32_t OnInit() override;
    int32_t OnStop() override;
    int32_t OnPause() override;
    int32_t OnContinue() override;
    int32_t Run() override;

    CTFTPController& controller() { return *m_controller; }

private:
    std::unique_ptr<CTFTPController> m_controller;
};
