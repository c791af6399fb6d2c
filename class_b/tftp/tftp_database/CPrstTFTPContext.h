#pragma once

#include "oodb_persistence/CPrstContext.h"

#include <string>

class CITFTPController;
class CProtocolContext;

// The persistence context of one console session's TFTP policy database: a persistence context that
// also knows the host. Its controller and session are set after construction.
class CPrstTFTPContext : public CPrstContext {
public:
    // Neither is owned; the name is not kept.
    CPrstTFTPContext(CITFTPController* hostController, CProtocolContext* protocolContext, const std::string& name);
    ~CPrstTFTPContext() override;

    CITFTPController* hostController() const { return m_hostController; }

private:
    CITFTPController* m_hostController;
};
