#include "extended/CPlugin.h"

#include "standard/hlx_text.h"

CPlugin::CPlugin() : m_controller(nullptr), m_handle(nullptr) {}

CPlugin::~CPlugin() = default;

bool CPlugin::isValid() {
    return true;
}

uint8_t CPlugin::priority() {
    return 0;
}

int32_t CPlugin::run() {
    return 0;
}

void CPlugin::stop() {}

std::string CPlugin::name() {
    return "<unnamed>";
}

std::string CPlugin::interfaces() {
    return "CPlugin";
}

std::string CPlugin::dependencies() {
    return std::string();
}

bool CPlugin::hasInterface(std::string name) {
    std::string rest = interfaces();
    std::string field;
    while (hlx::next_token(rest, ',', field)) {
        hlx::ltrim(field, ' ');
        hlx::rtrim(field, ' ');
        if (field == name)
            return true;
    }
    return false;
}

void CPlugin::setController(CITFTPController* controller) {
    m_controller = controller;
}

CITFTPController* CPlugin::controller() {
    return m_controller;
}

void CPlugin::setHandle(handle_t handle) {
    m_handle = handle;
}

CPlugin::handle_t CPlugin::handle() {
    return m_handle;
}
