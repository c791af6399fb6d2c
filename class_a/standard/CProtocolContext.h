#pragma once

#include "standard/CProtocolFamily.h"

#include <string>

class CMasterController;

// A named context that carries the host's controller and tells which protocol family it stands for.
class CProtocolContext {
public:
    // The controller is not owned.
    CProtocolContext(CMasterController* controller, const std::string& name);
    virtual ~CProtocolContext() = default;

    // Always the unspecified family.
    virtual CProtocolFamily protocolFamily();

    CMasterController* controller() const { return m_controller; }
    const std::string& name() const { return m_name; }

private:
    CMasterController* m_controller;
    std::string m_name;
};
