#include "standard/CProtocolContext.h"

CProtocolContext::CProtocolContext(CMasterController* controller, const std::string& name)
    : m_controller(controller), m_name(name) {}

CProtocolFamily CProtocolContext::protocolFamily() {
    return CProtocolFamily(CProtocolFamily::kUnspecified);
}
