#pragma once

#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "standard/CException.h"

#include <string>

// A new X that a new object makes as a part of itself (its secured record, its name row, ...), from
// the object prototype of the class name in the context's session; the owner's first commit writes
// it. A part of an owner that is not persistent, such as the sample a session's set-up makes, is not
// persistent either: it takes no key, so that setting a session up writes nothing. A prototype that
// makes another class fails with CPrstException<18> and the message at the site.
template <class X>
X* newPart(CPrstContext* context, const std::string& className, bool persistent, const hlx::CThrowSite& site,
           const hlx::CMessage& message) {
    CIPrstAbstractFactory* factory = context->session()->abstractFactory();
    CPrstUserBase* made =
        persistent ? factory->create(className, context) : factory->createTransient(className, context);
    auto* part = dynamic_cast<X*>(made);
    if (part == nullptr) {
        delete made;
        hlx::raise<CPrstException<18>>(site, message, HLX_MSG("The object prototype makes objects of another class."));
    }
    return part;
}
