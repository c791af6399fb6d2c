/*
 * Passes the controller's codes back unchanged, so a failed start reaches the service base as a
 * non-zero value.
 */
#include "CTFTPKestrel.h"

#include "CTFTPController.h"

CTFTPKestrel::CTFTPKestrel(const std::string& serviceName, const std::string& displayName,
                           const std::string& configPath)
    : hlx::CService(serviceName, displayName),
      m_controller(std::make_unique<CTFTPController>(configPath, kMaker, kVersion, kBuild)) {}

// Defined here because unique_ptr needs the controller's complete type to delete it, and the
// header only declares that type.
CTFTPKestrel::~CTFTPKestrel() = default;

int32_t CTFTPKestrel::OnInit() {
    return m_controller->start();
}

int32_t CTFTPKestrel::OnStop() {
    return m_controller->stop();
}

int32_t CTFTPKestrel::OnPause() {
    return m_controller->pause();
}

int32_t CTFTPKestrel::OnContinue() {
    return m_controller->resume();
}

int32_t CTFTPKestrel::Run() {
    return m_controller->run();
}
