#pragma once

// Persistent classes of the tests, shaped on the product tables, and fixtures that build persistence
// contexts over the SQLite back end with their prototypes registered.

#include "extended/CConfigNames.h"
#include "oodb_persistence/CFirstClassObject.h"
#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/testing/CPrstTestContext.h"
#include "oodb_persistence/testing/CPrstTestHost.h"
#include "security/CAccessID.h"
#include "security/CAccessRights.h"
#include "security/CDomainID.h"
#include "standard/CHexStore.h"
#include "standard/CIPAddress.h"
#include "standard/CTimeT.h"
#include "standard/CType2Type.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace prst_test {

// A first-class key-value object on hlx_keyvalues.
class TstKeyValue : public CFirstClassObject<TstKeyValue> {
public:
    static std::string classNameConstant() { return "TstKeyValue"; }
    static constexpr const char* kTable = "hlx_keyvalues";

    TstKeyValue(CPrstContext* context, bool persistent)
        : CFirstClassObject(context, classNameConstant(), false, kTable, kTable, persistent) {}
    TstKeyValue(CPrstContext* context, const CPrstID& id, bool persistent)
        : CFirstClassObject(context, id, kTable, persistent) {}
    TstKeyValue(CPrstController* controller, const CPrstID& id, bool persistent)
        : CFirstClassObject(controller, id, kTable, persistent) {}

    TstKeyValue* newInstance(const CPrstID& id, bool persistent) override {
        if (context() != nullptr)
            return new TstKeyValue(context(), id, persistent);
        return new TstKeyValue(controller(), id, persistent);
    }
    TstKeyValue* newInstance(bool persistent) override { return new TstKeyValue(context(), persistent); }
    bool fromString(const std::string&) override { return false; }
    std::string string() const override { return describe(); }

    CPrstAttr<std::string> kclass{"KCLASS", "[__DB_TYPE_STRING__]", kTable, this};
    CPrstAttr<std::string> subclass{"SUBCLASS", "[__DB_TYPE_STRING__]", kTable, this};
    CPrstAttr<std::string> kkey{"KKEY", "[__DB_TYPE_STRING__]", kTable, this};
    CPrstAttr<std::string> kvalue{"KVALUE", "[__DB_TYPE_STRING__]", kTable, this};
    CPrstAttr<bool> enabled{"ENABLED", "[__DB_TYPE_BOOL__]", kTable, this};
};

// A persistent class over any product table whose attributes the test lays out: every instance,
// also those that prototypes make from it, gets the attributes of the same layout.
class TstRow : public CIPersistentObject<TstRow> {
public:
    using layout_t = std::function<void(TstRow&)>;
    static std::string classNameConstant() { return "TstRow"; }

    TstRow(CPrstContext* context, const std::string& table, std::shared_ptr<const layout_t> layout, bool persistent)
        : CIPersistentObject(context, classNameConstant(), false, table, table, persistent), m_layout(layout) {
        (*m_layout)(*this);
    }
    TstRow(CPrstContext* context, const CPrstID& id, const std::string& table, std::shared_ptr<const layout_t> layout,
           bool persistent)
        : CIPersistentObject(context, id, table, persistent), m_layout(layout) {
        (*m_layout)(*this);
    }

    TstRow* newInstance(const CPrstID& id, bool persistent) override {
        return new TstRow(context(), id, tableName(), m_layout, persistent);
    }
    TstRow* newInstance(bool persistent) override { return new TstRow(context(), tableName(), m_layout, persistent); }
    std::string metaClassName() const override { return classNameConstant(); }
    bool fromString(const std::string&) override { return false; }
    std::string string() const override { return describe(); }

    // An attribute of type A on a column of the row's table, or of another table.
    template <class A, class... ARGS>
    A& add(const std::string& column, const std::string& token, ARGS&&... args) {
        return addOn<A>(tableName(), column, token, std::forward<ARGS>(args)...);
    }
    template <class A, class... ARGS>
    A& addOn(const std::string& table, const std::string& column, const std::string& token, ARGS&&... args) {
        auto attribute = std::make_unique<A>(column, token, table, std::forward<ARGS>(args)..., this);
        A& added = *attribute;
        m_attributes.push_back(std::move(attribute));
        return added;
    }
    template <class A>
    A& column(const std::string& name) const {
        return dynamic_cast<A&>(attr(tableName(), name));
    }

private:
    std::shared_ptr<const layout_t> m_layout;
    std::vector<std::unique_ptr<CIPrstAttr>> m_attributes;
};

// A text attribute that counts its afterCommit hooks and then runs the test's action.
class TstHookAttr : public CPrstAttr<std::string> {
public:
    using CPrstAttr::CPrstAttr;
    void afterCommit(int32_t, int32_t) override {
        ++afterCommits;
        if (action)
            action();
    }
    int32_t afterCommits = 0;
    std::function<void()> action;
};

// A key-value object with a watched hook on the one text column the others leave free.
class TstHookedKeyValue : public TstKeyValue {
public:
    using TstKeyValue::TstKeyValue;
    TstHookAttr hook{"SECURED_REF_CL", "[__DB_TYPE_STRING__]", kTable, std::string(), this};
};

// The server index as a restarted daemon reads it.
class Host : public CPrstTestHost {
public:
    void setIndex(int32_t index) {
        settings.set(hlx::CConfigNames::systemIndex(), std::to_string(index));
        _readSettings();
    }
};

// One connection: a persistence context on the host with its tables (the key-value table first) and
// the prototypes of the key-value and row classes.
struct Connection {
    explicit Connection(Host& host, const std::vector<CPrstProxyArgs>& more = {}) : context(&host) {
        context.open();
        std::vector<CPrstProxyArgs> tables{CPrstTestContext::table(TstKeyValue::kTable)};
        tables.insert(tables.end(), more.begin(), more.end());
        context.build(tables);
        objects.setController(&context.controller());
        objects.setSession(&context.session());
        factory().registerPrototype(TstKeyValue::classNameConstant(), hlx::CType2Type<TstKeyValue>());
        CPrstUserClassFactory<TstRow>(&context.session())
            .registerPrototype(TstRow::classNameConstant(), hlx::CType2Type<TstRow>());
        sample = std::make_unique<TstKeyValue>(&objects, true);
    }
    CPrstUserClassFactory<TstKeyValue> factory() { return CPrstUserClassFactory<TstKeyValue>(&context.session()); }
    std::unique_ptr<TstKeyValue> create(const std::string& key, const std::string& value) {
        std::unique_ptr<TstKeyValue> object(sample->createNew(nullptr));
        object->kkey = key;
        object->kvalue = value;
        object->commit(2, 6);
        return object;
    }

    CPrstTestContext context;
    CPrstContext objects{nullptr};
    std::unique_ptr<TstKeyValue> sample;
};

// Persistent objects on two connections of one host: the first made at once, the second on first
// use.
class PersistentObjects : public ::testing::Test {
protected:
    void SetUp() override {
        host.load();
        first = std::make_unique<Connection>(host);
    }
    void TearDown() override {
        first.reset();
        second.reset();
    }
    Connection& other() {
        if (!second)
            second = std::make_unique<Connection>(host);
        return *second;
    }
    CIFacadeRecorder& recorder() { return *host.recorder(); }
    // The rows of the table as the second connection sees them.
    int32_t storedRows() { return other().sample->count("", "", 6, 1); }

    Host host;
    std::unique_ptr<Connection> first;
    std::unique_ptr<Connection> second;
};

// A result list and its objects, freed together.
template <class T>
class Owned {
public:
    explicit Owned(std::deque<T*>* list) : m_list(list) {}
    ~Owned() {
        for (T* object : *m_list)
            delete object;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    std::deque<T*>& operator*() const { return *m_list; }
    std::deque<T*>* operator->() const { return m_list.get(); }

private:
    std::unique_ptr<std::deque<T*>> m_list;
};

} // namespace prst_test
