#pragma once

#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "standard/CException.h"

// Whether the session registered X's object prototype: a session may be set up without some classes.
template <class X>
bool hasRegisteredPrototype(CPrstDBSession* session) {
    CIPrstAbstractFactory* factory = session != nullptr ? session->abstractFactory() : nullptr;
    return factory != nullptr && factory->hasPrototype(X::classNameConstant());
}

// The sample of X's object prototype in the session, on which the lookups of X run. A session that
// has not registered X fails with CPrstException<14> at the site, rather than with the name map's
// own failure, so that the caller learns which class is missing.
template <class X>
X& requiredPrototype(CPrstDBSession* session, const hlx::CThrowSite& site) {
    X* sample = nullptr;
    if (hasRegisteredPrototype<X>(session))
        sample = CPrstPrototypeFinder<X>(session->abstractFactory()).prototype();
    if (sample == nullptr)
        hlx::raise<CPrstException<14>>(site,
                                       HLX_MSG("Unable to find a factory for class '%1'.").push(X::classNameConstant()),
                                       HLX_MSG("No such factory."));
    return *sample;
}
