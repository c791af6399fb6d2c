#include "oodb_persistence/CPrstAbstractFactory.h"

#include "oodb_persistence/CIPrstObjectAbstractFactory.h"
#include "oodb_persistence/CPrstDefDBProxyAbstractFactory.h"

CPrstAbstractFactory::~CPrstAbstractFactory() = default;

void CPrstAbstractFactory::init(CPrstTableSeqNrPtr& tableCounter) {
    dbProxyFactory()->createProxies(tableCounter);
    objectFactory()->registerClasses();
}

void CPrstAbstractFactory::clear() {
    objectFactory()->clear();
}

CPrstUserBase* CPrstAbstractFactory::create(const std::string& className, CPrstContext* context) {
    CIPrstObjectPrototypePtr prototype = (*objectFactory())[className];
    return prototype->create(context);
}

CPrstUserBase* CPrstAbstractFactory::createTransient(const std::string& className, CPrstContext* context) {
    CIPrstObjectPrototypePtr prototype = (*objectFactory())[className];
    return prototype->createTransient(context);
}

CPrstUserBase* CPrstAbstractFactory::create(const std::string& className, const CPrstID& id, CPrstContext* context) {
    CIPrstObjectPrototypePtr prototype = (*objectFactory())[className];
    return prototype->create(id, context);
}

bool CPrstAbstractFactory::hasPrototype(const std::string& className) {
    return objectFactory()->has(className);
}

CPrstUserBase* CPrstAbstractFactory::sample(const std::string& className) {
    CIPrstObjectPrototypePtr prototype = (*objectFactory())[className];
    return prototype->sample();
}

CPrstUserBase* CPrstAbstractFactory::sample(const std::string& className) const {
    CIPrstObjectPrototypePtr prototype = (*objectFactory())[className];
    return prototype->sample();
}
