#pragma once

// A back end for the oodb tests: an abstract factory with entries, product factories that write
// down the parameters they were given, products that count their constructions and destructions,
// and an accessor; all calls happen on the tests' own threads.

#include "oodb/CDBAccessorI.h"
#include "oodb/CDBBackEndProducts.h"
#include "oodb/CDBBaseSession.h"
#include "oodb/CDBController.h"
#include "oodb/CDBDatabaseProxyI.h"
#include "oodb/CDBException.h"
#include "oodb/CDBPrecompiledStatement.h"
#include "oodb/CDBProductFactories.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CIDBAbstractFactory.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oodb_test {

// How many objects of a kind were made and destroyed.
struct CLifeCount {
    std::atomic<int> made{0};
    std::atomic<int> destroyed{0};

    // Reads two counters one after the other, so the result is exact only while no other thread
    // makes or destroys an object: 3 made and 1 destroyed gives 2.
    int alive() const { return made.load() - destroyed.load(); }
};

// Counts itself only when given a counter; with the default null it leaves no trace in any count.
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
    // Re-entrant, as each pointer with the object-lock policy takes its own hold.
    void lock() override {
        // The counter is raised after the mutex is taken and lowered before it is released, so it
        // changes only while the lock is held. Two calls of lock and one of unlock leave it at 1.
        m_objectLock.lock();
        ++locks;
    }
    void unlock() override {
        --locks;
        m_objectLock.unlock();
    }
    int32_t createTable(const std::string& tableName, const CDBTypeStringMap& fields) override {
        // Writes down the lock depth at the moment of the call, so a test can tell whether the
        // caller held the object lock: "locks 1" means one hold, "locks 0" none.
        created.push_back(tableName + " " + fields.string() + " locks " + std::to_string(locks));
        return 0;
    }
    void* nativeDatabase() override { return native; }
    int32_t init(int64_t first, void* second, int32_t third, bool makeDefault) override {
        // The pointer argument is left out of the text: init(5, p, 2, true) is written as
        // "5,2,true".
        initArguments.push_back(std::to_string(first) + "," + std::to_string(third) + "," +
                                (makeDefault ? "true" : "false"));
        return initResult;
    }

    void* native = nullptr;
    std::atomic<int> closed{0};
    // Changed only under the object lock.
    int locks = 0;
    std::vector<std::string> created;
    // Differs from the 0 that the other operations return, so a test can recognise this result
    // when it is passed on.
    int32_t initResult = 17;
    std::vector<std::string> initArguments;

private:
    CLifeCount* m_count;
    std::recursive_mutex m_objectLock;
};

// An entry that holds one factory, owned by the entry, and writes down its binding.
class CFakeEntry : public CIDBFactoryEntry {
public:
    // The factory is kept as a void pointer, so the deleter made here remembers its type F;
    // deleting through void* would not run its destructor. The pointer must come from new and must
    // not be deleted elsewhere.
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
        // Counts every request, also one for an index that has no entry and gets null.
        ++lookups;
        const auto it = m_entries.find(index);
        return it != m_entries.end() ? it->second.get() : nullptr;
    }
    int32_t registerEntry(int32_t index, CIDBFactoryEntry* entry) override {
        // Takes ownership of the entry. One already under this index is destroyed, together with
        // whatever it owns.
        m_entries[index].reset(entry);
        // Index 3 gives 103, so a test can tell this result from the index itself.
        return index + 100;
    }
    // Registers the factory under the index without the facade.
    template <class F>
    F* add(int32_t index, F* factory) {
        // The new entry owns the factory, and the pointer returned is only borrowed. Adding a
        // second factory under the same index deletes the first, after which the pointer returned
        // for it must not be used.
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
    // Holds the counter by reference, so the factory that owns the counter must live longer than
    // its products.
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
        // Raised before the choice to make nothing, so a refused request counts too: one normal
        // and one refused call give creates 2 and products.made 1.
        ++creates;
        if (makeNothing)
            return nullptr;
        auto* proxy = new CFakeDatabaseProxy(&products);
        made.push_back(proxy);
        return proxy;
    }

    int creates = 0;
    bool makeNothing = false;
    CLifeCount products;
    // Borrowed pointers in order of creation. An entry stays here after its proxy is deleted, so
    // check that the proxy is still alive before using it.
    std::vector<CFakeDatabaseProxy*> made;
};

// Writes down the parameters of each creation; makes no table interface.
class CFakeTableFactory : public CDBTableFactory {
public:
    CDBTableInterface* create() override {
        // Records both field maps and whether a proxy was set at the moment of creation, parted by
        // bars, since the factory's parameters can differ at the next call.
        seen.push_back(firstFields().string() + "|" + secondFields().string() + "|" + (proxy() ? "proxy" : "null"));
        return nullptr;
    }

    std::vector<std::string> seen;
};

class CFakeAccessor;

class CFakeAccessorFactory : public CDBAccessorFactory {
public:
    explicit CFakeAccessorFactory(CDBController* controller) : CDBAccessorFactory(controller) {}
    // Defined further down, where CFakeAccessor is a complete type and can be constructed.
    CDBAccessorI* create() override;

    // One entry for each creation, in order; a table asked for twice appears twice.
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
        // The name is only written down; the answer is the same for every table.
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
        // The cast is unchecked, so the owner set on the factory must be a CDBBaseSession.
        auto* prototype = new CFakePrototype(prototypeName(), static_cast<CDBBaseSession*>(owner()), products);
        // Copied once at creation, so changing tablesExist later affects new prototypes only; for
        // one already made, set its own exists field.
        prototype->exists = tablesExist;
        return prototype;
    }

    bool tablesExist = true;
    CLifeCount products;
};

// An accessor over a table that the test describes: describeTable hands out the two maps (both empty:
// no such table), the table operations and the key source write down their calls, and the key source
// answers as the test sets it. Safe to use from several threads.
class CFakeAccessor : public CDBAccessorI {
public:
    CFakeAccessor(const std::string& table, CDBController* controller, CLifeCount* count = nullptr)
        : CDBAccessorI(table, controller), m_count(count) {
        if (m_count != nullptr)
            ++m_count->made;
    }
    // A copy does not count itself: with a null counter its destructor adds nothing either, so
    // made and destroyed stay in balance. Its settings, table description and call list start from
    // their defaults, not from the source; a copy of a refusing accessor does not refuse.
    CFakeAccessor(const CFakeAccessor& other) : CDBAccessorI(other), m_count(nullptr) {}
    ~CFakeAccessor() override {
        if (m_count != nullptr)
            ++m_count->destroyed;
    }

    using CDBAccessorI::_checkForLockTimeOut;

    int32_t backEndOperation1() override { return 0; }
    int32_t backEndOperation2() override { return 0; }
    int32_t backEndOperation3() override { return 0; }
    int32_t backEndOperation4() override { return 0; }
    int32_t backEndOperation5() override { return 0; }
    int32_t backEndOperation6() override { return 0; }
    int32_t backEndOperation7() override { return 0; }
    void makeTable(const CDBTypeStringMap& fields, void* extra) override { note("makeTable " + fields.string()); }
    void openTable(const CDBTypeStringMap& fields) override {
        // Raised before the delay, while the note is written after it. A test can therefore see
        // that an open has begun before it has ended.
        ++openTables;
        // Wide enough for a second caller of open to arrive meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(openDelayMs));
        note("openTable " + fields.string());
    }
    void describeTable(CDBTypeStringMap& first, CDBTypeStringMap& second) override {
        // Both maps are copied under one lock, so a describe on another thread is seen either
        // whole or not at all.
        std::lock_guard<std::mutex> guard(m_lock);
        first = firstFields;
        second = secondFields;
    }
    int32_t backEndOperation8() override { return 0; }
    int32_t backEndOperation9() override { return 0; }
    bool keySourceAvailable() override { return keySourceReady.load(); }
    int32_t backEndOperation10() override { return 0; }
    // One setting answers for all three codes, whatever their values.
    bool isRefused(int32_t first, int32_t second, int32_t third) override { return refused; }
    void lastReleased() override { ++lastReleasedCalls; }
    bool beginKeyUpdate() override {
        note("beginKeyUpdate");
        // The caller learns from this whether work was begun; the setting can be changed between
        // calls.
        return beginsWork.load();
    }
    int32_t keySourceValue(const std::string& table, bool* begun) override {
        // The flag is read and never changed here, so it must not be null. The note comes before
        // the throw, so a failed read still appears among the calls.
        note("keySourceValue " + table + (*begun ? " begun" : ""));
        if (keySourceThrows.load())
            hlx::raise<CDBException<7>>(HLX_SITE("CFakeAccessor::keySourceValue"), HLX_MSG("The key source failed."),
                                        HLX_MSG("Test."));
        // Reading does not advance the value: with 7 stored, every read gives 7 until a new value
        // is set.
        return keySource.load();
    }
    void setKeySourceValue(const std::string& table, int32_t value, bool* begun) override {
        note("setKeySourceValue " + table + " " + std::to_string(value) + (*begun ? " begun" : ""));
        // Later reads return this value.
        keySource.store(value);
    }

    // The table as describeTable gives it.
    void describe(const CDBTypeStringMap& first, const CDBTypeStringMap& second) {
        std::lock_guard<std::mutex> guard(m_lock);
        firstFields = first;
        secondFields = second;
    }
    void note(const std::string& call) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(call);
    }
    // The calls since the last take, joined by "; ".
    std::string take() {
        // Joining and clearing happen under one lock, so a call noted meanwhile by another thread
        // is kept for the next take. After notes "a" and "b" the result is "a; b", and a second
        // take gives an empty string.
        std::lock_guard<std::mutex> guard(m_lock);
        std::string joined;
        for (const std::string& call : m_calls)
            joined += (joined.empty() ? "" : "; ") + call;
        m_calls.clear();
        return joined;
    }

    std::atomic<bool> refused{false};
    std::atomic<int> lastReleasedCalls{0};
    std::atomic<int> openTables{0};
    std::atomic<int> openDelayMs{0};
    std::atomic<bool> keySourceReady{true};
    std::atomic<bool> keySourceThrows{false};
    std::atomic<bool> beginsWork{false};
    std::atomic<int32_t> keySource{0};

private:
    // Null for an accessor that is not counted; otherwise borrowed.
    CLifeCount* m_count;
    // Guards the two maps and the call list; the settings above are atomic and need no lock.
    std::mutex m_lock;
    CDBTypeStringMap firstFields;
    CDBTypeStringMap secondFields;
    std::vector<std::string> m_calls;
};

inline CDBAccessorI* CFakeAccessorFactory::create() {
    tables.push_back(tableName());
    // The value set on the factory is cast back unchecked, so it must be a CDBController. The
    // caller receives the accessor and the factory keeps no pointer to it, only the table's name
    // and the count.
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
        // Accepts any text and keeps nothing of it, so name and ownText stay empty afterwards.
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

// Reports whatever number the test puts into value, so raising it looks to a reader like a new
// generation.
class CFakeSource : public CIDBPreparedSource {
public:
    int32_t generation() const override { return value; }

    int32_t value = 0;
};

} // namespace oodb_test
