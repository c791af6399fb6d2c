#pragma once

#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CIPrstUserClassPrototype.h"
#include "standard/CType2Type.h"

#include <string>
#include <typeinfo>

// The prototype map of class X: prototypes that hand out X objects, by class name.
template <class X>
class CIPrstAbstractFactory::CPrototypeMap : public CIPrstAbstractFactory::CIPrototypeMap {
public:
    CPrototypeMap() = default;
    CPrototypeMap(const CPrototypeMap&) = delete;
    CPrototypeMap& operator=(const CPrototypeMap&) = delete;
    ~CPrototypeMap() override {
        for (auto& entry : m_prototypes)
            delete entry.second;
    }

    iterator begin() override { return m_prototypes.begin(); }
    const_iterator begin() const override { return m_prototypes.begin(); }
    iterator end() override { return m_prototypes.end(); }
    const_iterator end() const override { return m_prototypes.end(); }
    iterator find(const std::string& name) override { return m_prototypes.find(name); }
    bool insert(const std::string& name, CIPrstUserClassPrototypeBase* prototype) override {
        if (dynamic_cast<CIPrstUserClassPrototype<X>*>(prototype) == nullptr)
            return false;
        return m_prototypes.emplace(name, prototype).second;
    }
    bool insert(const std::string& name, CIPrstUserClassPrototype<X>* prototype) {
        return m_prototypes.emplace(name, prototype).second;
    }

    // The prototype of an entry of this map.
    static CIPrstUserClassPrototype<X>* prototype(const_iterator it) {
        return static_cast<CIPrstUserClassPrototype<X>*>(it->second);
    }

private:
    map_t m_prototypes;
};

// The key of a class's map is the type name of its tag: one text per class, stable for the process.
template <class X>
CIPrstAbstractFactory::CPrototypeMap<X>* CIPrstAbstractFactory::prototypeMap() {
    const std::string key = typeid(hlx::CType2Type<X>).name();
    auto it = m_prototypeMaps.find(key);
    if (it == m_prototypeMaps.end())
        it = m_prototypeMaps.emplace(key, new CPrototypeMap<X>()).first;
    return static_cast<CPrototypeMap<X>*>(it->second);
}

template <class X>
CIPrstUserClassPrototype<X>* CIPrstAbstractFactory::findPrototype(hlx::CType2Type<X>, const std::string& name) {
    CPrototypeMap<X>* map = prototypeMap<X>();
    const auto it = map->find(name);
    return it == map->end() ? nullptr : CPrototypeMap<X>::prototype(it);
}

template <class X>
bool CIPrstAbstractFactory::addPrototype(hlx::CType2Type<X>, const std::string& name,
                                         CIPrstUserClassPrototype<X>* prototype) {
    return prototypeMap<X>()->insert(name, prototype);
}
