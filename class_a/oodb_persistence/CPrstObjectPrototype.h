#pragma once

#include "oodb_persistence/CIPrstObjectPrototype.h"
#include "oodb_persistence/CPrstUserBase.h"
#include "oodb_persistence/CPrstUserClassPtr.h"

#include <memory>

class CIPrstObjectAbstractFactory;
class CPrstContext;
class CPrstID;

// The object prototype of class X: it makes and loads X objects for a class known only by name by
// asking a sample object of X, which it shares with the pointer it was given. A context given to a
// call becomes the sample's, and later calls without one use it too.
template <class X>
class CPrstObjectPrototype : public CIPrstObjectPrototype {
public:
    using sample_ptr_t = CPrstObjectPtr<X>;

    CPrstObjectPrototype(const sample_ptr_t& sample, CIPrstObjectAbstractFactory* owner)
        : CIPrstObjectPrototype(owner), m_sample(sample) {}
    ~CPrstObjectPrototype() override = default;

    // A new object on a new record of the sample's table. It is made persistent whatever the sample
    // is (samples often are not), so that its commit stores it.
    CPrstUserBase* create(CPrstContext* context) override { return _createNew(context, true); }
    CPrstUserBase* createTransient(CPrstContext* context) override { return _createNew(context, false); }
    // The stored object of the identity, loaded through the sample.
    CPrstUserBase* create(const CPrstID& id, CPrstContext* context) override {
        _setContext(context);
        auto made = _instance(m_sample->newInstance(id, true));
        return _release(made, m_sample->createByID(id, made.get()));
    }
    CPrstUserBase* sample() override { return &**m_sample; }
    const CPrstUserBase* constSample() const override { return &**m_sample; }
    void release() override {}

    const sample_ptr_t& samplePointer() const { return m_sample; }

private:
    CPrstUserBase* _createNew(CPrstContext* context, bool persistent) {
        _setContext(context);
        auto made = _instance(m_sample->newInstance(persistent));
        made->setCloneFlags(0);
        return _release(made, m_sample->createNew(made.get()));
    }
    void _setContext(CPrstContext* context) {
        if (context != nullptr)
            m_sample->setContext(context);
    }

    // X's persistent base may make objects of a base class of X.
    template <class T>
    static std::unique_ptr<T> _instance(T* object) {
        return std::unique_ptr<T>(object);
    }
    template <class T, class R>
    static CPrstUserBase* _release(std::unique_ptr<T>& made, R* result) {
        if (result != made.get())
            return result;
        return made.release();
    }

    sample_ptr_t m_sample;
};
