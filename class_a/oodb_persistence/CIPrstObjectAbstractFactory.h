#pragma once

#include "oodb_persistence/CIPrstObjectPrototype.h"

#include <map>
#include <string>
#include <vector>

class CPrstAbstractFactory;
class CPrstDBSession;

// The object prototypes of a persistence context by class name (exact, case-sensitive), and those
// whose release runs when the factory is cleared. The persistent classes register themselves.
class CIPrstObjectAbstractFactory {
public:
    using prototypes_t = std::map<std::string, CIPrstObjectPrototypePtr>;

    explicit CIPrstObjectAbstractFactory(CPrstAbstractFactory* abstractFactory);
    CIPrstObjectAbstractFactory(const CIPrstObjectAbstractFactory&) = delete;
    CIPrstObjectAbstractFactory& operator=(const CIPrstObjectAbstractFactory&) = delete;

    virtual void registerClasses() = 0;
    virtual ~CIPrstObjectAbstractFactory();
    virtual void clear() = 0;

    // Throws CPrstException<11> for a class without a prototype.
    CIPrstObjectPrototypePtr operator[](const std::string& className);
    bool has(const std::string& className) const { return m_prototypes.count(className) != 0; }
    // A class registered already keeps its first prototype.
    void _insert(const std::string& className, const CIPrstObjectPrototypePtr& prototype);
    void _addPending(const CIPrstObjectPrototypePtr& prototype) { m_pending.push_back(prototype); }
    // Releases every pending prototype in order, then forgets them.
    void _releasePending();
    // Forgets every prototype of the name map; those that nothing else holds go.
    void _clearMap() { m_prototypes.clear(); }

    CPrstAbstractFactory* abstractFactory() const { return m_abstractFactory; }
    CPrstDBSession* session() const;
    const prototypes_t& prototypes() const { return m_prototypes; }
    const std::vector<CIPrstObjectPrototypePtr>& pending() const { return m_pending; }

private:
    prototypes_t m_prototypes;
    std::vector<CIPrstObjectPrototypePtr> m_pending;
    CPrstAbstractFactory* m_abstractFactory;
};
