/*
 * Keeps foreign-key classes by name beside a multiset of the prototypes they refer to, so refersTo
 * needs no walk through the classes. insert, remove and _clear change both containers together,
 * one multiset entry for each stored class. Deletion hangs on m_owns, which must have its final
 * value before _copyFrom runs.
 */
#include "oodb/CDBForeignKeyClassMap.h"

#include <memory>

CDBForeignKeyClassMap::CDBForeignKeyClassMap(const CDBForeignKeyClassMap& other)
    : m_shared(other.m_shared), m_owns(other.m_owns) {
    try {
        _copyFrom(other);
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the copies made so far are
        // deleted here.
        _clear();
        throw;
    }
}

CDBForeignKeyClassMap& CDBForeignKeyClassMap::operator=(const CDBForeignKeyClassMap& other) {
    if (this != &other) {
        // Deletes under the old m_owns, so it must come before the flag changes.
        _clear();
        m_owns = m_shared == 0 || other.m_owns;
        _copyFrom(other);
    }
    return *this;
}

CDBForeignKeyClassMap::~CDBForeignKeyClassMap() {
    _clear();
}

void CDBForeignKeyClassMap::insert(const std::string& name, CDBForeignKeyClass* keyClass) {
    if (keyClass == nullptr)
        return;
    const auto it = m_classes.find(name);
    if (it != m_classes.end() && it->second == keyClass)
        return;
    // Either the class is stored and counted, or a failure leaves the map as it was.
    m_refPrototypes.insert(keyClass->refPrototype());
    if (it == m_classes.end()) {
        try {
            m_classes.emplace(name, keyClass);
        } catch (...) {
            _forget(keyClass);
            throw;
        }
        return;
    }
    // Reads the prototype from the old class, so it must precede the delete. If both classes name
    // the same prototype, its count goes 1, 2, 1.
    _forget(it->second);
    if (m_owns)
        delete it->second;
    it->second = keyClass;
}

CDBForeignKeyClass* CDBForeignKeyClassMap::remove(const std::string& name) {
    const auto it = m_classes.find(name);
    if (it == m_classes.end())
        return nullptr;
    CDBForeignKeyClass* keyClass = it->second;
    m_classes.erase(it);
    _forget(keyClass);
    return keyClass;
}

CDBForeignKeyClass* CDBForeignKeyClassMap::find(const std::string& name) const {
    const auto it = m_classes.find(name);
    return it == m_classes.end() ? nullptr : it->second;
}

bool CDBForeignKeyClassMap::refersTo(const std::string& prototype) const {
    return m_refPrototypes.count(prototype) > 0;
}

void CDBForeignKeyClassMap::_clear() {
    if (m_owns)
        for (const auto& entry : m_classes)
            delete entry.second;
    m_classes.clear();
    m_refPrototypes.clear();
}

void CDBForeignKeyClassMap::_copyFrom(const CDBForeignKeyClassMap& other) {
    for (const auto& [name, keyClass] : other.m_classes) {
        if (!m_owns) {
            insert(name, keyClass);
            continue;
        }
        // The unique_ptr deletes the copy if insert throws; after success the map owns it, hence
        // the release.
        auto copy = std::make_unique<CDBForeignKeyClass>(*keyClass);
        insert(name, copy.get());
        copy.release();
    }
}

void CDBForeignKeyClassMap::_forget(const CDBForeignKeyClass* keyClass) {
    // Erasing through an iterator drops a single entry; erasing by value would also drop those of
    // other classes with the same prototype.
    const auto it = m_refPrototypes.find(keyClass->refPrototype());
    if (it != m_refPrototypes.end())
        m_refPrototypes.erase(it);
}
