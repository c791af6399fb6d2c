#pragma once

#include "oodb_persistence/CPrstDBSession.h"

#include <cstdint>
#include <string>

class CPrstContext;

// The session of the generic persistent classes: a database session that also keeps the persistence
// context it was made for, which the generic DB-proxy factory hands to its proxies.
class CPrstGenericDBSession : public CPrstDBSession {
public:
    // The context is not owned.
    CPrstGenericDBSession(const std::string& databasePath, CPrstController* controller, CPrstContext* context,
                          int32_t unused, int32_t statementMode);
    ~CPrstGenericDBSession() override;

    CPrstContext* context() const { return m_context; }

private:
    CPrstContext* m_context;
};
