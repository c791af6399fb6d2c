#include "oodb_persistence/CPrstAccessParticipant.h"

#include "oodb_persistence/CPrstController.h"

CPrstAccessParticipant::~CPrstAccessParticipant() {
    if (m_access != nullptr)
        m_access->_withdraw(this);
}

void CPrstAccessParticipant::_endAccess(bool committed) {
    m_access = nullptr;
    if (committed)
        _dropKept();
    else
        _restoreKept();
}

bool CPrstAccessParticipant::_joinAccess(CPrstController* controller) {
    if (m_access != nullptr)
        return true;
    if (controller == nullptr || !controller->writeAccessOpen())
        return false;
    controller->_enroll(this);
    m_access = controller;
    return true;
}
