#pragma once

#include "oodb_persistence/CIPrstAbstractFactory.h"

// The abstract factory of a context; derived classes only make and store the object and DB-proxy
// factories.
class CPrstAbstractFactory : public CIPrstAbstractFactory {
public:
    explicit CPrstAbstractFactory(CPrstDBSession* session) : CIPrstAbstractFactory(session) {}
    ~CPrstAbstractFactory() override;

    void init(CPrstTableSeqNrPtr& tableCounter) override;
    void clear() override;
    // The class's prototype makes it; an unknown class throws CPrstException<11>.
    CPrstUserBase* create(const std::string& className, CPrstContext* context) override;
    CPrstUserBase* createTransient(const std::string& className, CPrstContext* context) override;
    CPrstUserBase* create(const std::string& className, const CPrstID& id, CPrstContext* context) override;
    bool hasPrototype(const std::string& className) override;
    CPrstUserBase* sample(const std::string& className) override;
    CPrstUserBase* sample(const std::string& className) const override;
};
