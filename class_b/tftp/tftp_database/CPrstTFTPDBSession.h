#pragma once

#include "oodb_persistence/CPrstDBSession.h"

#include <cstdint>
#include <string>

class CPrstTFTPContext;

// The database session of a console session's TFTP policy database: a database session that keeps
// its TFTP context, which the DB-proxy factory hands to its proxies.
class CPrstTFTPDBSession : public CPrstDBSession {
public:
    // The context is not owned.
    CPrstTFTPDBSession(const std::string& databasePath, CPrstController* controller, CPrstTFTPContext* context,
                       int32_t unused, int32_t statementMode);
    ~CPrstTFTPDBSession() override;

    CPrstTFTPContext* context() const { return m_context; }
    void setContext(CPrstTFTPContext* context) { m_context = context; }

private:
    CPrstTFTPContext* m_context;
};
