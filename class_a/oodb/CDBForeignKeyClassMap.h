#pragma once

#include "oodb/CDBForeignKeyClass.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

// The foreign keys of one record prototype by name, with the tables they refer to. A map that is
// not shared owns its classes and deletes them; a shared one only refers to classes that live
// elsewhere, unless it received them from an owning map: it then owns copies of them.
class CDBForeignKeyClassMap {
public:
    using map_t = std::map<std::string, CDBForeignKeyClass*>;
    using const_iterator = map_t::const_iterator;

    explicit CDBForeignKeyClassMap(int32_t shared = 0) : m_shared(shared), m_owns(shared == 0) {}
    // Takes the source's shared flag: an owning copy gets copies of every class, a shared one the
    // source's classes themselves.
    CDBForeignKeyClassMap(const CDBForeignKeyClassMap& other);
    // Keeps this map's shared flag. Classes of an owning source are copied and owned here, whatever
    // the flag (the source deletes its own); a shared source's classes are copied by an owning map
    // and referred to by a shared one.
    CDBForeignKeyClassMap& operator=(const CDBForeignKeyClassMap& other);
    virtual ~CDBForeignKeyClassMap();

    int32_t shared() const { return m_shared; }

    // Stores the class under the name; a map that owns its classes takes it and deletes a class it replaces.
    // A null class is ignored.
    void insert(const std::string& name, CDBForeignKeyClass* keyClass);
    // Null when the name is absent; otherwise the class, which an owning map hands to the caller.
    CDBForeignKeyClass* remove(const std::string& name);
    CDBForeignKeyClass* find(const std::string& name) const;
    // Whether any class refers to the prototype.
    bool refersTo(const std::string& prototype) const;

    bool empty() const { return m_classes.empty(); }
    size_t size() const { return m_classes.size(); }
    const_iterator begin() const { return m_classes.begin(); }
    const_iterator end() const { return m_classes.end(); }

private:
    void _clear();
    void _copyFrom(const CDBForeignKeyClassMap& other);
    void _forget(const CDBForeignKeyClass* keyClass);

    map_t m_classes;
    // One entry per class, so a name leaves only with the last class that refers to it.
    std::multiset<std::string> m_refPrototypes;
    int32_t m_shared;
    // Whether the map deletes its classes.
    bool m_owns;
};
