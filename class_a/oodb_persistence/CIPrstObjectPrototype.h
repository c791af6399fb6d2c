#pragma once

#include "standard/CGeneralPtr.h"

class CIPrstObjectAbstractFactory;
class CPrstContext;
class CPrstID;
class CPrstUserBase;

// Makes the objects of one persistent class from a sample object of the class; the object factory of
// the context keeps one per class name.
class CIPrstObjectPrototype {
public:
    explicit CIPrstObjectPrototype(CIPrstObjectAbstractFactory* objectFactory) : m_objectFactory(objectFactory) {}
    CIPrstObjectPrototype(const CIPrstObjectPrototype&) = delete;
    CIPrstObjectPrototype& operator=(const CIPrstObjectPrototype&) = delete;

    // A new object of the class in the context; the caller owns it.
    virtual CPrstUserBase* create(CPrstContext* context) = 0;
    // The same, not persistent: it takes no key, and no commit stores it.
    virtual CPrstUserBase* createTransient(CPrstContext* context) = 0;
    // The object of that identity in the context; the caller owns it.
    virtual CPrstUserBase* create(const CPrstID& id, CPrstContext* context) = 0;
    virtual CPrstUserBase* sample() = 0;
    virtual const CPrstUserBase* constSample() const = 0;
    // Run when the object factory is cleared.
    virtual void release() = 0;
    virtual ~CIPrstObjectPrototype();

    CIPrstObjectAbstractFactory* objectFactory() const { return m_objectFactory; }

private:
    CIPrstObjectAbstractFactory* m_objectFactory;
};

using CIPrstObjectPrototypePtr = hlx::CGeneralPtr<CIPrstObjectPrototype, hlx::CSTOwnerPolicy, hlx::CNoMethodLockPolicy>;
