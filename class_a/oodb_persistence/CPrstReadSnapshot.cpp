/*
 * Brackets reads between the facade's beginRead and endRead; a non-null m_facade means that
 * endRead is still owed.
 */
#include "oodb_persistence/CPrstReadSnapshot.h"

#include "oodb/CIDBFacade.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "standard/CException.h"

CPrstReadSnapshot::CPrstReadSnapshot(CPrstDBSession* session) {
    CIDBFacade* facade = session != nullptr ? session->facade().get() : nullptr;
    if (facade == nullptr)
        return;
    facade->beginRead();
    m_facade = facade;
}

CPrstReadSnapshot::~CPrstReadSnapshot() {
    try {
        end();
    } catch (hlx::CException&) {
    }
}

void CPrstReadSnapshot::end() {
    // Cleared before the call, so the destructor does not repeat an endRead that threw.
    CIDBFacade* facade = m_facade;
    m_facade = nullptr;
    if (facade != nullptr)
        facade->endRead();
}
