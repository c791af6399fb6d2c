#include "prst_generic/CPrstGenericDBSession.h"

CPrstGenericDBSession::CPrstGenericDBSession(const std::string& databasePath, CPrstController* controller,
                                             CPrstContext* context, int32_t unused, int32_t statementMode)
    : CPrstDBSession(databasePath, controller, unused, statementMode), m_context(context) {}

CPrstGenericDBSession::~CPrstGenericDBSession() = default;
