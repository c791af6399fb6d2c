#pragma once

#include "oodb/CDBAbstractFactoryContext.h"
#include "standard/hlx_typename.h"

#include <cstdint>
#include <string>

namespace oodb_detail {

// The failures of the proxies, raised in the layer's own code with the proxy's class name.
[[noreturn]] void refuseCreate(const std::string& className, const void* proxy, int32_t number);
[[noreturn]] void refuseVisitor(const std::string& className, const void* proxy, int32_t number);
[[noreturn]] void refuseFactory(const std::string& className, const void* proxy, int32_t number);
// The product factory of the index in the context's abstract factory; a missing entry or factory is
// refused as an implementation without that factory.
void* entryFactory(CDBAbstractFactoryContext* context, int32_t index, const std::string& className,
                   const void* proxy);

} // namespace oodb_detail

// The calling thread's way to one product: the factory that its abstract factory registered under
// the product's index, used when the session's implementation number is one of the two back ends.
template <class PRODUCT, class FACTORY>
class CDBAbstractFactoryProxy {
public:
    explicit CDBAbstractFactoryProxy(CDBAbstractFactoryContext* context) : m_context(context) {}

    FACTORY* factory(int32_t index) {
        if (!_knownImplementation())
            oodb_detail::refuseFactory(hlx::typeNameOf(this), this, m_context->implementationNumber());
        return _factory(index);
    }

    // The factory's create operation; out stays null on every failure.
    bool create(int32_t index, PRODUCT*& out) {
        out = nullptr;
        if (!_knownImplementation())
            oodb_detail::refuseCreate(hlx::typeNameOf(this), this, m_context->implementationNumber());
        out = _factory(index)->create();
        return true;
    }

    // The visitor's form: the argument goes to the create operation.
    template <class A>
    bool create(int32_t index, A argument, PRODUCT*& out) {
        out = nullptr;
        if (!_knownImplementation())
            oodb_detail::refuseVisitor(hlx::typeNameOf(this), this, m_context->implementationNumber());
        out = _factory(index)->create(argument);
        return true;
    }

private:
    bool _knownImplementation() const {
        const int32_t number = m_context->implementationNumber();
        return number == 0 || number == 1;
    }
    FACTORY* _factory(int32_t index) {
        return static_cast<FACTORY*>(oodb_detail::entryFactory(m_context, index, hlx::typeNameOf(this), this));
    }

    CDBAbstractFactoryContext* m_context;
};
