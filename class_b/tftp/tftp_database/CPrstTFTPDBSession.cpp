/*
 * Forwards its path, controller and two numbers to the base and keeps a bare context pointer that
 * must stay valid while used.
 */
#include "tftp_database/CPrstTFTPDBSession.h"

CPrstTFTPDBSession::CPrstTFTPDBSession(const std::string& databasePath, CPrstController* controller,
                                       CPrstTFTPContext* context, int32_t unused, int32_t statementMode)
    : CPrstDBSession(databasePath, controller, unused, statementMode), m_context(context) {}

CPrstTFTPDBSession::~CPrstTFTPDBSession() = default;
