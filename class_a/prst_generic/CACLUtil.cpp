#include "prst_generic/CACLUtil.h"

#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "prst_generic/CPrstDeviceAccessControl.h"
#include "prst_generic/CPrstRequiredPrototype.h"

int32_t CACLUtil::removeEntries(const CAccessID& account) {
    CIPrstAbstractFactory* factory = m_session != nullptr ? m_session->abstractFactory() : nullptr;
    if (factory == nullptr || !factory->hasPrototype(CPrstDeviceAccessControl::classNameConstant()))
        return 0;
    CPrstDeviceAccessControl& entries =
        requiredPrototype<CPrstDeviceAccessControl>(m_session, HLX_STATIC_SITE("CACLUtil::removeEntries"));
    return CPrstDeviceAccessControl::_removeRounds(
        [&] { return entries._selectByAccessID(account, 6, kPageSize); });
}
