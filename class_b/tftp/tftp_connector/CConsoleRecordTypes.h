#pragma once

// The six record types that the console serves through the connector, bound to the persistence
// templates: per type the declared class X (the commands' first argument and the insert's strategy
// class) and the concrete class Y (whose prototype is found, whose objects are made, read and
// checked), the object name (the command word and the rights-table name) and the class name (the
// prototype's key and the prefix of the pager keys). The connector compiles the template instances of
// these classes itself; code that includes this header uses them.

#include "oodb_persistence/CFirstClass.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstUserBase.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/CPrstUserClassPtr.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "oodb_persistence/CSecuredLockProxy.h"
#include "oodb_persistence/CSecuredNoMethodLockPolicy.h"
#include "oodb_persistence/CSecurityStrategy.h"
#include "prst_generic/CPrstAccessControl.h"
#include "prst_generic/CPrstAccount.h"
#include "prst_generic/CPrstCapability.h"
#include "prst_generic/CPrstDeviceAccessControl.h"
#include "prst_generic/CPrstDeviceAccount.h"
#include "prst_generic/CPrstDomain.h"
#include "prst_generic/CPrstDomainGroup.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"
#include "tftp_connector/CConnectorFactory.h"
#include "tftp_database/CPrstTFTPNames.h"
#include "tftp_database/CPrstTFTPPolicy.h"

#include <string>

// The declared class of the device access-control entries.
using CPrstDeviceAccessControlBase = CPrstAccessControl<CPrstDeviceAccount, CPrstDomain>;

// The rights-table names of the classes that do not name themselves. TFTP policies are "policy",
// never the record-type name "package" of their commands.
template <>
struct CPrstConsoleClassName<CPrstTFTPPolicy> {
    static std::string name() { return POLICY_OBJECT_NAME(); }
};
template <>
struct CPrstConsoleClassName<CPrstAccount> {
    static std::string name() { return DEVICE_ACCOUNT_OBJECT_NAME(); }
};
template <>
struct CPrstConsoleClassName<CPrstDeviceAccount> {
    static std::string name() { return DEVICE_ACCOUNT_OBJECT_NAME(); }
};
template <>
struct CPrstConsoleClassName<CPrstDeviceAccessControlBase> {
    static std::string name() { return DEVICE_ACCESS_CONTROL_OBJECT_NAME(); }
};
template <>
struct CPrstConsoleClassName<CPrstDeviceAccessControl> {
    static std::string name() { return DEVICE_ACCESS_CONTROL_OBJECT_NAME(); }
};
template <>
struct CPrstConsoleClassName<CPrstCapability> {
    static std::string name() { return CAPABILITY_OBJECT_NAME(); }
};

// One record type. Everything here runs on the connector task's thread.
template <class X, class Y>
struct CConsoleRecordType {
    using declared_t = X;
    using concrete_t = Y;
    using pointer_t = CPrstObjectPtr<Y>;
    using insert_pointer_t = CPrstObjectPtr<X>;
    // A query result read through the reader's token (session, token, raw result), or unfiltered.
    using list_t = CPrstUserClassPtrList<X, Y>;
    using raw_list_t = typename list_t::raw_t;
    using strategy_t = CSecurityStrategy<Y>;
    using insert_strategy_t = CSecurityStrategy<X>;
    using factory_t = CConnectorFactory<X>;
    using finder_t = CPrstPrototypeFinder<Y>;

    // The command word and rights-table name, such as "account".
    static std::string objectName() { return CPrstConsoleClassName<Y>::name(); }
    // The prototype's key and the pager keys' prefix: always Y's, such as "CPrstDeviceAccount".
    static std::string className() { return Y::classNameConstant(); }

    // The sample of Y that the session registered, on which the commands run. A session without Y
    // fails with "Unable to find a factory for class '%1'.", put on the calling thread's stack.
    static Y& prototype(CPrstDBSession* session) {
        try {
            return requiredPrototype<Y>(session, HLX_STATIC_SITE("CConsoleRecordType<X,Y>::prototype"));
        } catch (CPrstException<14>& e) {
            stackOnThread(session, e);
            throw;
        }
    }
    static factory_t factory(CPrstDBSession* session) { return factory_t(session); }

    // The check of a list's reads: the reader's token, the object name, checked.
    static strategy_t* newReadStrategy(const CUserAccessToken& token) { return new strategy_t(token, objectName()); }
    // The strategy of a record being inserted: unchecked, so a new record gets write exactly when
    // some domain of the token may create on the table (or on all tables), and its reads are never
    // refused; whether it may be stored is the record's commit's decision.
    static insert_strategy_t* newInsertStrategy(const CUserAccessToken& token) {
        auto* strategy = new insert_strategy_t(token, objectName());
        strategy->uncheck();
        return strategy;
    }
};

using CPolicyRecords = CConsoleRecordType<CPrstTFTPPolicy, CPrstTFTPPolicy>;
using CDomainRecords = CConsoleRecordType<CPrstDomain, CPrstDomain>;
using CDomainGroupRecords = CConsoleRecordType<CPrstDomainGroup, CPrstDomainGroup>;
using CAccountRecords = CConsoleRecordType<CPrstAccount, CPrstDeviceAccount>;
using CAccessControlRecords = CConsoleRecordType<CPrstDeviceAccessControlBase, CPrstDeviceAccessControl>;
using CCapabilityRecords = CConsoleRecordType<CPrstCapability, CPrstCapability>;

// The record-type name that the connector hands to the commands of a type: its object name, except
// for TFTP policies, whose commands carry "package".
template <class RECORDS>
std::string consoleRecordTypeName() {
    return RECORDS::objectName();
}
template <>
inline std::string consoleRecordTypeName<CPolicyRecords>() {
    return TFTP_POLICY_RECORD_TYPE();
}

#define HLX_CONNECTOR_POINTER(T)                                                                                   \
    CPrstUserClassPtr<T, hlx::CSTInvasiveOwnerPolicy, hlx::CSecuredNoMethodLockPolicy, hlx::CNoObjectLockPolicy,    \
                      hlx::CConstructorDeepCopyPolicy, hlx::CSecuredLockProxy, CPrstSTRegistrationPolicy>

// The instances compiled by the connector (CConsoleRecordInstances.cpp): the classes of the six record
// types and the common base CPrstUserBase.
#define HLX_CONNECTOR_CLASS_INSTANCES(EXTERN, T)                                                                  \
    EXTERN template class CSecurityStrategy<T>;                                                                    \
    EXTERN template class CFirstClass<T>;                                                                          \
    EXTERN template class CPrstUserClassFactory<T>;                                                                \
    EXTERN template class CConnectorFactory<T>;                                                                    \
    EXTERN template class hlx::CSecuredNoMethodLockPolicy<T>;                                                      \
    EXTERN template class hlx::CSecuredLockProxy<T, hlx::CSecuredNoMethodLockPolicy<T>>;                           \
    EXTERN template class HLX_CONNECTOR_POINTER(T);

#define HLX_CONNECTOR_INSTANCES(EXTERN)                                                                            \
    HLX_CONNECTOR_CLASS_INSTANCES(EXTERN, CPrstTFTPPolicy)                                                         \
    HLX_CONNECTOR_CLASS_INSTANCES(EXTERN, CPrstDomain)                                                             \
    HLX_CONNECTOR_CLASS_INSTANCES(EXTERN, CPrstDomainGroup)                                                        \
    HLX_CONNECTOR_CLASS_INSTANCES(EXTERN, CPrstAccount)                                                            \
    HLX_CONNECTOR_CLASS_INSTANCES(EXTERN, CPrstDeviceAccount)                                                      \
    HLX_CONNECTOR_CLASS_INSTANCES(EXTERN, CPrstDeviceAccessControlBase)                                            \
    HLX_CONNECTOR_CLASS_INSTANCES(EXTERN, CPrstDeviceAccessControl)                                                \
    HLX_CONNECTOR_CLASS_INSTANCES(EXTERN, CPrstCapability)                                                         \
    HLX_CONNECTOR_CLASS_INSTANCES(EXTERN, CPrstUserBase)                                                           \
    EXTERN template class CPrstPrototypeFinder<CPrstTFTPPolicy>;                                                   \
    EXTERN template class CPrstPrototypeFinder<CPrstDomain>;                                                       \
    EXTERN template class CPrstPrototypeFinder<CPrstDomainGroup>;                                                  \
    EXTERN template class CPrstPrototypeFinder<CPrstDeviceAccount>;                                                \
    EXTERN template class CPrstPrototypeFinder<CPrstDeviceAccessControl>;                                          \
    EXTERN template class CPrstPrototypeFinder<CPrstCapability>;                                                   \
    EXTERN template class CPrstUserClassPtrList<CPrstTFTPPolicy, CPrstTFTPPolicy>;                                 \
    EXTERN template class CPrstUserClassPtrList<CPrstDomain, CPrstDomain>;                                         \
    EXTERN template class CPrstUserClassPtrList<CPrstDomainGroup, CPrstDomainGroup>;                               \
    EXTERN template class CPrstUserClassPtrList<CPrstAccount, CPrstDeviceAccount>;                                 \
    EXTERN template class CPrstUserClassPtrList<CPrstDeviceAccessControlBase, CPrstDeviceAccessControl>;           \
    EXTERN template class CPrstUserClassPtrList<CPrstCapability, CPrstCapability>;

HLX_CONNECTOR_INSTANCES(extern)
