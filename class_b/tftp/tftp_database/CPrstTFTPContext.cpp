/*
 * Passes the protocol context to the base and keeps a bare host pointer, which the host must
 * outlive.
 */
#include "tftp_database/CPrstTFTPContext.h"

CPrstTFTPContext::CPrstTFTPContext(CITFTPController* hostController, CProtocolContext* protocolContext,
                                   const std::string&)
    : CPrstContext(protocolContext), m_hostController(hostController) {}

CPrstTFTPContext::~CPrstTFTPContext() = default;
