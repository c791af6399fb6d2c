#include "oodb_persistence/CPrstInconsistency.h"

#include "extended/CLog.h"
#include "extended/CMasterController.h"
#include "oodb_persistence/CPrstController.h"
#include "oodb_persistence/CPrstDBSession.h"

void logPersistenceFailure(CPrstDBSession* session, const hlx::CException& e) {
    CPrstController* controller = session != nullptr ? session->controller() : nullptr;
    CMasterController* host = controller != nullptr ? controller->masterController() : nullptr;
    if (CLog* log = host != nullptr ? host->logger() : nullptr)
        log->logOne(e);
}
