/*
 * Seeds a database with the three built-in domain groups and three built-in domains when it holds
 * neither kind. It borrows the factory's prototypes as query samples, looks at both tables, begins
 * a transaction and looks again before writing. New objects come from the same factory, are filled
 * by a builder and committed one by one inside that transaction.
 */
#include "tftp_database/CCommonDefaultRecords.h"

#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "prst_generic/CPrstDomain.h"
#include "prst_generic/CPrstDomainGroup.h"
#include "prst_generic/CPrstGenericNames.h"

#include <memory>

namespace {
// Whether the table of the sample's class holds no row.
template <class X>
bool tableIsEmpty(X& sample) {
    // The row found is an object that this function owns, so the pointer frees it once the
    // question is answered.
    const std::unique_ptr<X> first(sample.firstByPK(6));
    return first == nullptr;
}

// A new object of the class, filled by the builder and committed.
template <class X>
void writeBuiltIn(CPrstContext* context, const std::string& className, void (*build)(X*)) {
    std::unique_ptr<CPrstUserBase> made(context->session()->abstractFactory()->create(className, context));
    // A reference cast throws std::bad_cast if the class name makes something other than X; the
    // owning pointer still frees the object.
    X& object = dynamic_cast<X&>(*made);
    build(&object);
    object.commit(2, 6);
}
} // namespace

CCommonDefaultRecords::~CCommonDefaultRecords() = default;

bool CCommonDefaultRecords::create(CPrstContext* context) {
    // A null context, session or factory ends in false, as does a session that lacks either class,
    // for example one opened without the default classes.
    CPrstDBSession* session = context != nullptr ? context->session() : nullptr;
    CIPrstAbstractFactory* factory = session != nullptr ? session->abstractFactory() : nullptr;
    if (factory == nullptr || !factory->hasPrototype(DOMAIN_CLASS_NAME()) ||
        !factory->hasPrototype(DOMAIN_GROUP_CLASS_NAME()))
        return false;
    // Prototypes are fetched only after hasPrototype confirmed both, since the pointers are
    // dereferenced at once.
    CPrstDomainGroup& groups = *CPrstPrototypeFinder<CPrstDomainGroup>(factory).prototype();
    CPrstDomain& domains = *CPrstPrototypeFinder<CPrstDomain>(factory).prototype();
    if (!tableIsEmpty(groups) || !tableIsEmpty(domains))
        return false;
    // The write transaction, then the same look again: another session may have written them since.
    groups._setAccess(0, 0);
    bool wrote = false;
    // The transaction begins before the try, so a failure to begin it is passed on without a
    // cancel.
    try {
        if (tableIsEmpty(groups) && tableIsEmpty(domains)) {
            writeBuiltIn<CPrstDomainGroup>(context, DOMAIN_GROUP_CLASS_NAME(), &CPrstDomainGroup::initAll);
            writeBuiltIn<CPrstDomainGroup>(context, DOMAIN_GROUP_CLASS_NAME(), &CPrstDomainGroup::initOperators);
            writeBuiltIn<CPrstDomainGroup>(context, DOMAIN_GROUP_CLASS_NAME(),
                                           &CPrstDomainGroup::initDeviceSpecific);
            writeBuiltIn<CPrstDomain>(context, DOMAIN_CLASS_NAME(), &CPrstDomain::initAdministrators);
            writeBuiltIn<CPrstDomain>(context, DOMAIN_CLASS_NAME(), &CPrstDomain::initObservers);
            writeBuiltIn<CPrstDomain>(context, DOMAIN_CLASS_NAME(), &CPrstDomain::initAllDevices);
            wrote = true;
        }
        // Reached also when the second look found rows, with wrote still false. It stands inside
        // the try, so a failure here is cancelled like a failed write.
        groups._setWriteAccess();
    } catch (...) {
        groups._cancelAccess();
        throw;
    }
    return wrote;
}
