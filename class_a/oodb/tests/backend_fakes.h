#pragma once

// A back end for the oodb tests: an abstract factory with entries, product factories that write
// down the parameters they were given, products that count their constructions and destructions,
// and an accessor; all calls happen on the tests' own threads.

#include "oodb/CDBAccessorI.h"
#include "oodb/CDBBackEndProducts.h"
#include "oodb/CDBBaseSession.h"
#include "oodb/CDBController.h"
#include "oodb/CDBDatabaseProxyI.h"
#include "oodb/CDBPrecompiledStatement.h"
#include "oodb/CDBProductFactories.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CIDBAbstractFactory.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oodb_test {

// How many objects of a kind were made and destroyed.
struct CLifeCount {
    std::atomic<int> made{0};
    std::atomic<int> destroyed{0};

    int alive() const { return made.load() - destroyed.load(); }
};

class CFakeDatabaseProxy : public CDBDatabaseProxyI {
public:
    explicit CFakeDatabaseProxy(CLifeCount* count = nullptr, intptr_t value = 0)
        : CDBDatabaseProxyI(value), m_count(count) {
        if (m_count != nullptr)
            ++m_count->made;
    }
    ~CFakeDatabaseProxy() override {
        if (m_count != nullptr)
            ++m_count->destroyed;
    }

    int32_t backEndOperation1() override { return 0; }
    int32_t backEndOperation2() override { return 0; }
    int32_t backEndOperation3() override { return 0; }
    int32_t backEndOperation4() override { return 0; }
    int32_t backEndOperation5() override { return 0; }
    int32_t backEndOperation6() override { return 0; }
    int32_t backEndOperation7() override { return 0; }
    int32_t backEndOperation8() override { return 0; }
    int32_t backEndOperation9() override { return 0; }
    int32_t backEndOperation10() override { return 0; }
    int32_t close() override {
        ++closed;
        return 0;
    }
    void lock() override { ++locks; }
    void unlock() override { --locks; }
    int32_t createTable(const std::string& tableName, const CDBTypeStringMap& fields) override { return 0; }
    void* nativeDatabase() override { return native; }
    int32_t init(int64_t first, void* second, int32_t third, bool makeDefault) override {
        initArguments.push_back(std::to_string(first) + "," + std::to_string(third) + "," +
                                (makeDefault ? "true" : "false"));
        return initResult;
    }

    void* native = nullptr;
    int closed = 0;
    int locks = 0;
    int32_t initResult = 17;
    std::vector<std::string> initArguments;

private:
    CLifeCount* m_count;
};

// An entry that holds one factory, owned by the entry, and writes down its binding.
class CFakeEntry : public CIDBFactoryEntry {
public:
    template <class F>
    explicit CFakeEntry(F* factory) : m_owned(factory, [](void* p) { delete static_cast<F*>(p); }) {
        setFactory(factory);
    }

    void bind(void* argument) override { calls.push_back(argument == nullptr ? "bind null" : "bind"); }
    void activate() override { calls.push_back("activate"); }

    std::vector<std::string> calls;

private:
    std::unique_ptr<void, void (*)(void*)> m_owned;
};

class CFakeAbstractFactory : public CIDBAbstractFactory {
public:
    explicit CFakeAbstractFactory(CLifeCount* count = nullptr) : m_count(count) {
        if (m_count != nullptr)
            ++m_count->made;
    }
    ~CFakeAbstractFactory() override {
        if (m_count != nullptr)
            ++m_count->destroyed;
    }

    CIDBFactoryEntry* entry(int32_t index) override {
        ++lookups;
        const auto it = m_entries.find(index);
        return it != m_entries.end() ? it->second.get() : nullptr;
    }
    int32_t registerEntry(int32_t index, CIDBFactoryEntry* entry) override {
        m_entries[index].reset(entry);
        return index + 100;
    }
    // Registers the factory under the index without the facade.
    template <class F>
    F* add(int32_t index, F* factory) {
        m_entries[index] = std::make_unique<CFakeEntry>(factory);
        return factory;
    }

    int lookups = 0;

private:
    CLifeCount* m_count;
    std::map<int32_t, std::unique_ptr<CIDBFactoryEntry>> m_entries;
};

// Products that count themselves.
class CFakeErrorCodeMap : public CDBErrorCodeMap {
public:
    explicit CFakeErrorCodeMap(CLifeCount& count) : m_count(count) { ++m_count.made; }
    ~CFakeErrorCodeMap() override { ++m_count.destroyed; }

private:
    CLifeCount& m_count;
};

class CFakeErrorCodeMapFactory : public CDBErrorCodeMapFactory {
public:
    CDBErrorCodeMap* create() override {
        ++creates;
        return new CFakeErrorCodeMap(products);
    }

    int creates = 0;
    CLifeCount products;
};

class CFakeDatabaseProxyFactory : public CDBDatabaseProxyFactory {
public:
    CDBDatabaseProxyI* create() override {
        ++creates;
        auto* proxy = new CFakeDatabaseProxy(&products);
        made.push_back(proxy);
        return proxy;
    }

    int creates = 0;
    CLifeCount products;
    std::vector<CFakeDatabaseProxy*> made;
};

// Writes down the parameters of each creation; makes no table interface.
class CFakeTableFactory : public CDBTableFactory {
public:
    CDBTableInterface* create() override {
        seen.push_back(firstFields().string() + "|" + secondFields().string() + "|" + (proxy() ? "proxy" : "null"));
        return nullptr;
    }

    std::vector<std::string> seen;
};

class CFakeAccessor;

class CFakeAccessorFactory : public CDBAccessorFactory {
public:
    explicit CFakeAccessorFactory(CDBController* controller) : CDBAccessorFactory(controller) {}
    CDBAccessorI* create() override;

    std::vector<std::string> tables;
    CLifeCount products;
};

// A prototype made through the factory, counting itself and its table questions.
class CFakePrototype : public CDBResultPrototype {
public:
    CFakePrototype(const std::string& table, CDBBaseSession* session, CLifeCount& count)
        : CDBResultPrototype(table, session), m_count(count) {
        ++m_count.made;
    }
    ~CFakePrototype() override { ++m_count.destroyed; }

    bool tableExists(const std::string& tableName) override {
        asked.push_back(tableName);
        return exists;
    }

    bool exists = true;
    std::vector<std::string> asked;

private:
    CLifeCount& m_count;
};

class CFakePrototypeFactory : public CDBResultPrototypeFactory {
public:
    CDBResultPrototype* create() override {
        auto* prototype = new CFakePrototype(prototypeName(), static_cast<CDBBaseSession*>(owner()), products);
        prototype->exists = tablesExist;
        return prototype;
    }

    bool tablesExist = true;
    CLifeCount products;
};

class CFakeAccessor : public CDBAccessorI {
public:
    CFakeAccessor(const std::string& table, CDBController* controller, CLifeCount* count = nullptr)
        : CDBAccessorI(table, controller), m_count(count) {
        if (m_count != nullptr)
            ++m_count->made;
    }
    CFakeAccessor(const CFakeAccessor& other) : CDBAccessorI(other), m_count(nullptr) {}
    ~CFakeAccessor() override {
        if (m_count != nullptr)
            ++m_count->destroyed;
    }

    using CDBAccessorI::_armTimer;
    using CDBAccessorI::_cancelTimer;
    using CDBAccessorI::_checkForLockTimeOut;

    int32_t backEndOperation1() override { return 0; }
    int32_t backEndOperation2() override { return 0; }
    int32_t backEndOperation3() override { return 0; }
    void open(const std::string& prototypeName, const CDBTypeStringMap& fields, void* extra) override {}
    int32_t backEndOperation4() override { return 0; }
    int32_t backEndOperation5() override { return 0; }
    int32_t backEndOperation6() override { return 0; }
    void open() override {}
    void registerThread(const CDBTypeStringMap& requiredFields, CDBBaseSession* session) override {}
    void registerThread(void* first, CDBResultPrototype& prototype, CDBBaseSession* session) override {}
    int32_t nextKey(const std::string& keyColumn) override { return -1; }
    void setKey(int32_t value) override {}
    int32_t backEndOperation7() override { return 0; }
    void makeTable(const CDBTypeStringMap& fields, void* extra) override {}
    void openTable(const CDBTypeStringMap& fields) override {}
    void describeTable(CDBTypeStringMap& first, CDBTypeStringMap& second) override {}
    int32_t deregisterThread() override { return 0; }
    CDBDatabaseProxyI* releaseDatabaseThread() override { return nullptr; }
    int32_t backEndOperation8() override { return 0; }
    int32_t backEndOperation9() override { return 0; }
    bool keySourceAvailable() override { return false; }
    int32_t backEndOperation10() override { return 0; }
    bool isRefused(int32_t first, int32_t second, int32_t third) override { return refused; }
    void lastReleased() override { ++lastReleasedCalls; }
    bool beginKeyUpdate() override { return false; }
    int32_t keySourceValue(const std::string& table, bool* begun) override { return 0; }
    void setKeySourceValue(const std::string& table, int32_t value, bool* begun) override {}

    std::atomic<bool> refused{false};
    std::atomic<int> lastReleasedCalls{0};

private:
    CLifeCount* m_count;
};

inline CDBAccessorI* CFakeAccessorFactory::create() {
    tables.push_back(tableName());
    return new CFakeAccessor(tableName(), static_cast<CDBController*>(value()), &products);
}

// A statement with its bookkeeping only.
class CFakeStatement : public CDBPrecompiledStatement {
public:
    CFakeStatement() : CDBPrecompiledStatement(nullptr) {}

    const std::string& ownText() override { return m_text; }
    CDBFieldCollection* fields() override { return nullptr; }
    int32_t backEndOperation1() override { return 0; }
    const std::string& name() override { return m_text; }
    int32_t backEndOperation2() override { return 0; }
    bool prepare(const std::string&, const std::string&, const std::string&, const CDBTypeStringMap&, int32_t,
                 const std::string&) override {
        return true;
    }
    int32_t backEndOperation3() override { return 0; }
    int32_t backEndOperation4() override { return 0; }
    int32_t backEndOperation5() override { return 0; }
    int32_t backEndOperation6() override { return 0; }
    int32_t backEndOperation7() override { return 0; }
    int32_t backEndOperation8() override { return 0; }
    int32_t backEndOperation9() override { return 0; }

private:
    std::string m_text;
};

class CFakeSource : public CIDBPreparedSource {
public:
    int32_t generation() const override { return value; }

    int32_t value = 0;
};

} // namespace oodb_test
