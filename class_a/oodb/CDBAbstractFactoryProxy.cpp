#include "oodb/CDBAbstractFactoryProxy.h"

#include "oodb/CDBException.h"
#include "oodb/CIDBAbstractFactory.h"

namespace oodb_detail {
namespace {

// The proxies are templates in a header; their failures come from here, with the proxy's own type.
[[noreturn]] void _refuse(const std::string& className, const void* proxy, const char* message, int32_t number) {
    hlx::raise<CDBException<13>>(
        hlx::CThrowSite{__FILE__, __LINE__, HLX_MODULE, className, proxy, "CDBAbstractFactoryProxy::create"},
        HLX_MSG(message).push(number), HLX_MSG("Database implementation not initialized."));
}

} // namespace

void refuseCreate(const std::string& className, const void* proxy, int32_t number) {
    _refuse(className, proxy, "Unable to find a database implementation for '%1'.", number);
}

void refuseVisitor(const std::string& className, const void* proxy, int32_t number) {
    _refuse(className, proxy, "Unable to create a visitor instance for database implementation '%1'.", number);
}

void refuseFactory(const std::string& className, const void* proxy, int32_t number) {
    _refuse(className, proxy, "Unable to find a factory using database implementation '%1'.", number);
}

void* entryFactory(CDBAbstractFactoryContext* context, int32_t index, const std::string& className,
                   const void* proxy) {
    CIDBAbstractFactory* factory = context->abstractFactory();
    CIDBFactoryEntry* entry = factory != nullptr ? factory->entry(index) : nullptr;
    if (entry == nullptr || entry->factory() == nullptr)
        refuseFactory(className, proxy, context->implementationNumber());
    return entry->factory();
}

} // namespace oodb_detail
