#pragma once

#include <cstdint>

// A factory entry of a back end: it holds one product factory and is bound to the argument that
// the registering thread's context carries.
class CIDBFactoryEntry {
public:
    CIDBFactoryEntry() = default;
    virtual ~CIDBFactoryEntry();

    virtual void bind(void* argument) = 0;
    virtual void activate() = 0;

    // The product factory, of the class that the entry's product index stands for.
    void* factory() const { return m_factory; }
    void setFactory(void* factory) { m_factory = factory; }

private:
    void* m_factory = nullptr;
};

// What a thread registers with the facade: the back end's factory entries by product index.
class CIDBAbstractFactory {
public:
    CIDBAbstractFactory() = default;
    virtual ~CIDBAbstractFactory();

    // Null when nothing is registered under the index.
    virtual CIDBFactoryEntry* entry(int32_t index) = 0;
    virtual int32_t registerEntry(int32_t index, CIDBFactoryEntry* entry) = 0;
};
