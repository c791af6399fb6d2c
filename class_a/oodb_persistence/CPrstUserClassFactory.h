#pragma once

#include "extended/CMasterController.h"
#include "oodb/CDBException.h"
#include "oodb_persistence/CIPrstUserClassPrototype.h"
#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstController.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstPrototypeMap.h"
#include "oodb_persistence/CPrstUserClassPrototype.h"
#include "standard/CException.h"
#include "standard/CType2Type.h"

#include <memory>
#include <string>

// What the code of the plug-in calls to create, load and select objects of a class family.
template <class USER_CLASS>
class CIPrstFactory {
public:
    using list_t = typename CIPrstUserClassPrototype<USER_CLASS>::list_t;

    virtual USER_CLASS* createByID(const std::string& className, const CPrstID& id, USER_CLASS* object) = 0;
    virtual USER_CLASS* createFromRow(const std::string& className, const CDBResultPtr& row,
                                      const CDBResultList& furtherRecords, USER_CLASS* object) = 0;
    virtual USER_CLASS* createNew(const std::string& className, const std::string& prototypeName, bool traverse,
                                  USER_CLASS* object) = 0;
    virtual USER_CLASS* createBySimpleID(const std::string& className, const CPrstSimpleID& id,
                                         USER_CLASS* object) = 0;
    virtual int32_t selectCount(const std::string& className, const CPrstSimpleID& id, const std::string& where,
                                const std::string& join, int32_t depth, USER_CLASS* exemplar, int32_t queryMode) = 0;
    virtual list_t* selectBySimpleID(const std::string& className, const CPrstSimpleID& id, const std::string& where,
                                     const CPrstSelectArgs& args, int32_t depth, USER_CLASS* exemplar,
                                     int32_t queryMode, int32_t rowCount) = 0;
    virtual list_t* selectNext(const std::string& className, USER_CLASS* exemplar, int32_t rowCount) = 0;
    virtual list_t* fastSelect(const std::string& className, const std::string& statement, const std::string& table,
                               const CPrstSimpleID& id, const hlx::CStringMap& arguments, USER_CLASS* exemplar,
                               int32_t rowCount, int32_t queryMode, int32_t option) = 0;
    virtual list_t* fastSelectNext(const std::string& className, const CPrstSimpleID& id, USER_CLASS* exemplar,
                                   uint32_t rowCount) = 0;
    virtual list_t* selectByID(const CPrstID& id, const std::string& where, const CPrstSelectArgs& args, int32_t depth,
                               USER_CLASS* exemplar, int32_t queryMode) = 0;
    virtual ~CIPrstFactory() = default;
};

// A handle on the session's prototypes of a class family: each operation finds the prototype
// registered under the class name in the map of USER_CLASS and forwards to it. A database failure
// of a prototype goes onto the calling thread's exception stack on its way out. Stateless: copies
// and other factories on the same session see the same registrations.
template <class USER_CLASS>
class CPrstUserClassFactory : public CIPrstFactory<USER_CLASS> {
public:
    using list_t = typename CIPrstFactory<USER_CLASS>::list_t;

    explicit CPrstUserClassFactory(CPrstDBSession* session) : m_session(session) {}
    CPrstUserClassFactory(const CPrstUserClassFactory& other) = default;
    ~CPrstUserClassFactory() override = default;

    CPrstDBSession* session() const { return m_session; }

    USER_CLASS* createByID(const std::string& className, const CPrstID& id, USER_CLASS* object) override {
        return _forward(className, [&](auto* prototype) { return prototype->createByID(id, object); });
    }
    USER_CLASS* createFromRow(const std::string& className, const CDBResultPtr& row,
                              const CDBResultList& furtherRecords, USER_CLASS* object) override {
        return _forward(className,
                        [&](auto* prototype) { return prototype->createFromRow(row, furtherRecords, object); });
    }
    USER_CLASS* createNew(const std::string& className, const std::string& prototypeName, bool traverse,
                          USER_CLASS* object) override {
        return _forward(className,
                        [&](auto* prototype) { return prototype->createNew(prototypeName, traverse, object); });
    }
    USER_CLASS* createBySimpleID(const std::string& className, const CPrstSimpleID& id, USER_CLASS* object) override {
        return _forward(className, [&](auto* prototype) { return prototype->createBySimpleID(id, object); });
    }
    int32_t selectCount(const std::string& className, const CPrstSimpleID& id, const std::string& where,
                        const std::string& join, int32_t depth, USER_CLASS* exemplar, int32_t queryMode) override {
        return _forward(className, [&](auto* prototype) {
            return prototype->selectCount(id, where, join, depth, exemplar, queryMode);
        });
    }
    list_t* selectBySimpleID(const std::string& className, const CPrstSimpleID& id, const std::string& where,
                             const CPrstSelectArgs& args, int32_t depth, USER_CLASS* exemplar, int32_t queryMode,
                             int32_t rowCount) override {
        return _forward(className, [&](auto* prototype) {
            return prototype->selectBySimpleID(id, where, args, depth, exemplar, queryMode, rowCount);
        });
    }
    list_t* selectNext(const std::string& className, USER_CLASS* exemplar, int32_t rowCount) override {
        return _forward(className, [&](auto* prototype) { return prototype->selectNext(exemplar, rowCount); });
    }
    list_t* fastSelect(const std::string& className, const std::string& statement, const std::string& table,
                       const CPrstSimpleID& id, const hlx::CStringMap& arguments, USER_CLASS* exemplar,
                       int32_t rowCount, int32_t queryMode, int32_t option) override {
        return _forward(className, [&](auto* prototype) {
            return prototype->fastSelect(statement, table, id, arguments, exemplar, rowCount, queryMode, option);
        });
    }
    list_t* fastSelectNext(const std::string& className, const CPrstSimpleID& id, USER_CLASS* exemplar,
                           uint32_t rowCount) override {
        return _forward(className,
                        [&](auto* prototype) { return prototype->fastSelectNext(id, exemplar, rowCount); });
    }
    list_t* selectByID(const CPrstID& id, const std::string& where, const CPrstSelectArgs& args, int32_t depth,
                       USER_CLASS* exemplar, int32_t queryMode) override {
        return _forward(id.className(), [&](auto* prototype) {
            return prototype->selectByID(id, where, args, depth, exemplar, queryMode);
        });
    }

    // The prototype registered under the class name; throws CPrstException<14> when there is none.
    CIPrstUserClassPrototype<USER_CLASS>* _prototype(const std::string& className) const {
        auto* map = m_session->abstractFactory()->template prototypeMap<USER_CLASS>();
        const auto it = map->find(className);
        if (it == map->end() || it->second == nullptr)
            hlx::raise<CPrstException<14>>(HLX_SITE("CPrstUserClassFactory<USER_CLASS>::_prototype"),
                                           HLX_MSG("Unable to find a factory for class '%1'.").push(className),
                                           HLX_MSG("No such factory."));
        return CIPrstAbstractFactory::CPrototypeMap<USER_CLASS>::prototype(it);
    }

    // Registers a prototype of USER_DERIVED under the class name unless one is registered there.
    template <class USER_DERIVED>
    void registerPrototype(const std::string& className, hlx::CType2Type<USER_DERIVED>) {
        auto* map = m_session->abstractFactory()->template prototypeMap<USER_CLASS>();
        const auto it = map->find(className);
        if (it != map->end() && it->second != nullptr)
            return;
        auto prototype = std::make_unique<CPrstUserClassPrototype<USER_CLASS, USER_DERIVED>>(m_session, className);
        if (map->insert(className, prototype.get()))
            prototype.release();
    }

private:
    template <class OPERATION>
    auto _forward(const std::string& className, OPERATION operation) {
        CIPrstUserClassPrototype<USER_CLASS>* prototype = _prototype(className);
        try {
            return operation(prototype);
        } catch (CDBBaseException& e) {
            e.addToStack(m_session->controller()->masterController()->exceptionFacade());
            throw;
        }
    }

    CPrstDBSession* m_session;
};

// The sample object of X, which the object prototype registered under X's class name keeps; X names
// its class by a static classNameConstant().
template <class X>
class CPrstPrototypeFinder {
public:
    explicit CPrstPrototypeFinder(CIPrstAbstractFactory* abstractFactory) : m_abstractFactory(abstractFactory) {}
    virtual ~CPrstPrototypeFinder() = default;

    X* prototype() const { return dynamic_cast<X*>(m_abstractFactory->sample(X::classNameConstant())); }

private:
    CIPrstAbstractFactory* m_abstractFactory;
};
