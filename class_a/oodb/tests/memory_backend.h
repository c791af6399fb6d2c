/*
 * Stores rows as text in ordered maps and lets the layer's own classes work on them. A
 * CMemDatabase made by the test is shared by reference: the database proxy adds tables to it, the
 * accessor describes them and hands out keys, and the table interface copies rows to and from the
 * current statement's fields. newMemoryBackEnd ties these parts together by registering one
 * factory for each product. The database must outlive everything made from it, and its lock guards
 * all access to the tables.
 */
#pragma once

// A small back end that keeps its tables in memory, for one test of the whole layer: a database of
// tables of rows by key, a database proxy that creates tables, an accessor whose key source advances
// on each read as a generator does, table interfaces that move a cursor over the rows and write the
// current statement's fields back as a row, statements whose fields are the table's columns,
// transactions, and a visitor. Everything is made through the abstract factory.

#include "backend_fakes.h"
#include "oodb/CDBAbstractFactoryFacade.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBFieldCollection.h"
#include "oodb/CDBFieldInterface.h"
#include "oodb/CDBTableInterface.h"
#include "oodb/CDBTableInterfaceProxy.h"
#include "oodb/CDBTransParam.h"
#include "oodb/CDBTransaction.h"
#include "oodb/CDBTransactionVisitor.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace oodb_memory {

// A table's columns and its rows by key.
struct CMemTableData {
    CDBTypeStringMap columns;
    // Ordered by key, which the cursor's steps and the search for the highest key rely on. Each
    // row maps a column's name to its text.
    std::map<int32_t, std::map<std::string, std::string>> rows;
    // The key source: advances on every read.
    int32_t generator = 0;
};

// The tables of the database; one lock for all, since tests may share it across threads.
struct CMemDatabase {
    // Not recursive: a method that holds it must not call another that takes it, such as
    // highestKey or isEmpty.
    std::mutex lock;
    std::map<std::string, CMemTableData> tables;
};

class CMemDatabaseProxy : public CDBDatabaseProxyI {
public:
    explicit CMemDatabaseProxy(CMemDatabase& database) : CDBDatabaseProxyI(0), m_database(database) {}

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
    void lock() override { m_lock.lock(); }
    void unlock() override { m_lock.unlock(); }
    int32_t createTable(const std::string& tableName, const CDBTypeStringMap& fields) override {
        std::lock_guard<std::mutex> guard(m_database.lock);
        // Creating a table that exists replaces its columns but keeps its rows and its generator.
        m_database.tables[tableName].columns = fields;
        return 0;
    }
    int32_t init(int64_t, void*, int32_t, bool) override { return 0; }

    int closed = 0;

private:
    CMemDatabase& m_database;
    // The object lock of this one proxy, separate from the database's lock. It is recursive, so a
    // thread that holds it may take it again.
    std::recursive_mutex m_lock;
};

class CMemDatabaseProxyFactory : public CDBDatabaseProxyFactory {
public:
    explicit CMemDatabaseProxyFactory(CMemDatabase& database) : m_database(database) {}
    CDBDatabaseProxyI* create() override { return new CMemDatabaseProxy(m_database); }

private:
    CMemDatabase& m_database;
};

// A column: its value as text, with both stores present.
class CMemField : public CDBFieldInterface {
public:
    CMemField(const std::string& name, const std::string& token) : CDBFieldInterface(name, token, nullptr) {
        // Input and output share one string, so a value written through either is what the other
        // reads. Both pointers lead into this object and are valid only as long as it lives.
        setInputDataStore(&m_value);
        setOutputDataStore(&m_value);
    }

    std::string stringValue() const override { return m_value; }
    // Reads the leading number: "12" gives 12, while an empty text or one without a number gives
    // 0.
    int32_t intValue() const override { return static_cast<int32_t>(std::strtol(m_value.c_str(), nullptr, 10)); }
    CDBFieldInterface& setText(const std::string& text) override {
        m_value = text;
        return *this;
    }
    CDBFieldInterface& setDouble(double value) override {
        // The cast drops the fraction, so 12.0 is stored as "12", a form that reads back as a
        // whole-number key, and 7.9 as "7"; formatting the double itself would give "12.000000".
        m_value = std::to_string(static_cast<int64_t>(value));
        return *this;
    }
    // Goes through the target's setText, so the target may be any kind of field.
    void assignTo(CDBFieldInterface& target) override { target.setText(m_value); }

private:
    std::string m_value;
};

class CMemFields : public CDBFieldCollection {
public:
    // The map holds plain pointers made by prepare; this collection owns them and deletes them
    // here.
    ~CMemFields() override {
        for (auto& entry : fields)
            delete entry.second;
    }
    iterator begin() override { return fields.begin(); }
    iterator end() override { return fields.end(); }
    iterator find(const std::string& name) override { return fields.find(name); }
    CDBFieldInterface* field(const std::string& name) override {
        // An unknown name gives null, which prepare uses to see whether a column still needs a
        // field.
        const auto it = fields.find(name);
        return it != fields.end() ? it->second : nullptr;
    }

    map_t fields;
};

// A statement with one field per column of its type map (the SQL function words are no columns).
class CMemStatement : public CDBPrecompiledStatement {
public:
    CMemStatement() : CDBPrecompiledStatement(nullptr) {}

    const std::string& ownText() override { return m_cursor; }
    CDBFieldCollection* fields() override { return &m_fields; }
    int32_t backEndOperation1() override { return 0; }
    const std::string& name() override { return m_name; }
    int32_t backEndOperation2() override { return 0; }
    bool prepare(const std::string& name, const std::string& text, const std::string& fieldList,
                 const CDBTypeStringMap& types, int32_t appendMode, const std::string& ownText) override {
        // Only the name and the types are used; the statement's text is never parsed.
        m_name = name;
        // A column that already has a field is skipped, so preparing again neither leaks the old
        // field nor invalidates pointers to it. Fields of an earlier prepare stay, even when the
        // new types lack them.
        for (const auto& [column, token] : types)
            if (SQL_FUNCTION_TYPES().find(column) == SQL_FUNCTION_TYPES().end() && m_fields.field(column) == nullptr)
                m_fields.fields[column] = new CMemField(column, token);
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
    std::string m_name;
    std::string m_cursor = "C1";
    CMemFields m_fields;
};

class CMemStatementFactory : public CDBPrecompiledStmntFactory {
public:
    CDBPrecompiledStatement* create() override { return new CMemStatement(); }
};

// Keeps nothing to undo: a row written by flush goes straight into the shared table and is still
// there after a rollback.
class CMemInternalTransaction : public CDBInternalTransaction {
public:
    intptr_t begin(int32_t mode) override { return mode; }
    void commit() override {}
    void rollback(int32_t, CDBPrecompiledStatement*) override {}
};

class CMemInternalTransFactory : public CDBInternalTransFactory {
public:
    CDBInternalTransaction* create() override { return new CMemInternalTransaction(); }
};

class CMemErrorCodeMapFactory : public CDBErrorCodeMapFactory {
public:
    CDBErrorCodeMap* create() override { return new CDBErrorCodeMap(); }
};

// A cursor over the rows of its table in key order; the current statement's fields carry the row.
class CMemTable : public CDBTableInterface {
public:
    CMemTable(CDBTableInterfaceProxy* owner, const CDBTypeStringMap& first, const CDBTypeStringMap& second,
              CMemDatabase& database)
        : CDBTableInterface(owner, first, second), m_database(database) {}

    using CDBTableInterface::seek;
    using CDBTableInterface::seekNext;

    void endWork(int32_t) override {}
    int32_t backEndOperation1() override { return 0; }
    void finishKeyUpdate() override { ++keyUpdatesFinished; }
    int32_t backEndOperation2() override { return 0; }
    bool isEmpty() override {
        std::lock_guard<std::mutex> guard(m_database.lock);
        return _rows().empty();
    }
    bool rowDeleted() override { return false; }
    int32_t backEndOperation4() override { return 0; }
    bool checkFirst() override { return true; }
    bool checkSecond() override { return true; }
    int32_t seekRange(const hlx::CStringMap&) override { return 0; }
    int32_t seek(const std::string& key) override {
        // A key that is not in the table gives 2 and sets the end mark; the key text is read as a
        // number, so "007" finds row 7.
        return _load([&](rows_t& rows) { return rows.find(std::atoi(key.c_str())); });
    }
    bool openIndex(const std::string&, const CDBTagSpecs&) override { return true; }
    int32_t seekNext(const std::string& key) override {
        // Picks the first key strictly above the given one, which need not exist itself. With rows
        // 3 and 7, "3" and "5" both lead to 7, and "7" gives 2.
        return _load([&](rows_t& rows) { return rows.upper_bound(std::atoi(key.c_str())); });
    }
    void selectTag(const std::string&, int32_t) override {}
    int32_t next() override {
        // Once past the end the cursor stays there until first, seek or seekNext finds a row.
        if (m_atEnd)
            return 2;
        // Searches again from the last key and keeps no iterator, so rows added or removed between
        // the calls do no harm. With rows 3 and 7, first followed by next gives 3, then 7, and
        // another next gives 2.
        return _load([&](rows_t& rows) { return rows.upper_bound(m_key); });
    }
    int32_t backEndOperation6() override { return 0; }
    int32_t first() override {
        return _load([](rows_t& rows) { return rows.begin(); });
    }
    int32_t backEndOperation7() override { return 0; }
    bool atEnd() override { return m_atEnd; }
    // The fields' values become the row of the key in the "PK" field.
    int32_t flush() override {
        // Filled from the fields before the lock is taken, since the lock is needed only for the
        // tables.
        row_t row;
        for (const auto& [column, field] : *owner()->currentFields())
            row[column] = field->stringValue();
        std::lock_guard<std::mutex> guard(m_database.lock);
        // A new key adds a row and a used one has its row replaced whole, so columns that the
        // current statement lacks are lost. The cursor does not move to the written row.
        _rows()[std::atoi(row[PRIMARY_KEY_NAME()].c_str())] = row;
        ++flushes;
        return 0;
    }

    // The highest key of the table, 0 when it has no rows.
    int32_t highestKey() {
        std::lock_guard<std::mutex> guard(m_database.lock);
        // The map is ordered, so its last entry has the highest key: rows 3 and 7 give 7. The
        // method takes the lock itself, so the caller must not hold it.
        return _rows().empty() ? 0 : _rows().rbegin()->first;
    }

    int keyUpdatesFinished = 0;
    int flushes = 0;

private:
    using row_t = std::map<std::string, std::string>;
    using rows_t = std::map<int32_t, row_t>;

    // Under the database's lock.
    rows_t& _rows() { return m_database.tables[owner()->tableName()].rows; }
    // The row that the choice picks becomes current and fills the fields; 2 past the last row.
    template <class F>
    int32_t _load(F choose) {
        // Held until the fields are filled, because the chosen iterator points into the shared
        // rows and another thread's flush could change that row.
        std::lock_guard<std::mutex> guard(m_database.lock);
        rows_t& rows = _rows();
        const auto row = choose(rows);
        // On a miss the key and the fields keep the values of the last row found; only the end
        // mark changes.
        if (row == rows.end()) {
            m_atEnd = true;
            return 2;
        }
        m_atEnd = false;
        m_key = row->first;
        // Every field is set, and a column the row does not have becomes empty, so no value of the
        // previous row remains.
        for (const auto& [column, field] : *owner()->currentFields()) {
            const auto value = row->second.find(column);
            field->setText(value != row->second.end() ? value->second : std::string());
        }
        return 0;
    }

    CMemDatabase& m_database;
    int32_t m_key = 0;
    bool m_atEnd = false;
};

class CMemTableFactory : public CDBTableFactory {
public:
    explicit CMemTableFactory(CMemDatabase& database) : m_database(database) {}
    // Takes the proxy and both field maps from the factory's parameters, so these must be set
    // before create is called.
    CDBTableInterface* create() override { return new CMemTable(proxy(), firstFields(), secondFields(), m_database); }

private:
    CMemDatabase& m_database;
};

// Every transaction runs as one database transaction numbered from 1.
class CMemTransaction : public CDBTransaction {
public:
    CMemTransaction(CDBTableInterfaceProxy* owner, const CDBTransParam& param) : CDBTransaction(owner, param) {}

    int32_t backEndOperation7() override { return 0; }
    int32_t backEndOperation13() override { return 0; }
    // The arguments do not matter: the number is 1 from start, or the given one from attach, until
    // finish sets it back to 0.
    void start(int32_t, int32_t) override { m_id = 1; }
    void attach(int32_t transactionId) override { m_id = transactionId; }
    int32_t id() override { return m_id; }
    void finish() override { m_id = 0; }
    // Accepts any parameters, so a transaction is never turned down for a different statement or
    // type.
    bool canServe(const CDBTransParam&) override { return true; }

private:
    int32_t m_id = 0;
};

class CMemTransactionFactory : public CDBTransactionFactory {
public:
    explicit CMemTransactionFactory(CDBTableInterfaceProxy* proxy) : m_proxy(proxy) {}
    CDBTransaction* create(const CDBTransParam& param) override { return new CMemTransaction(m_proxy, param); }

private:
    CDBTableInterfaceProxy* m_proxy;
};

// Makes factories, not transactions: create binds a new transaction factory to the proxy set at
// that moment, and that factory then makes the transactions for this proxy.
class CMemTransMetaFactory : public CDBTransMetaFactory {
public:
    CDBTransactionFactory* create() override { return new CMemTransactionFactory(proxy()); }
};

// The key source is the table's generator, which advances on every read.
class CMemAccessor : public CDBAccessorI {
public:
    CMemAccessor(const std::string& table, CDBController* controller, CMemDatabase& database)
        : CDBAccessorI(table, controller), m_database(database) {}

    int32_t backEndOperation1() override { return 0; }
    int32_t backEndOperation2() override { return 0; }
    int32_t backEndOperation3() override { return 0; }
    int32_t backEndOperation4() override { return 0; }
    int32_t backEndOperation5() override { return 0; }
    int32_t backEndOperation6() override { return 0; }
    int32_t backEndOperation7() override { return 0; }
    // Nothing to do here, since tables are added by the database proxy's createTable.
    void makeTable(const CDBTypeStringMap& fields, void*) override {}
    void openTable(const CDBTypeStringMap&) override {}
    void describeTable(CDBTypeStringMap& first, CDBTypeStringMap& second) override {
        std::lock_guard<std::mutex> guard(m_database.lock);
        // Uses find, so that asking about an unknown table does not create it; the caller's maps
        // are then left as they were. For a known table both maps get the same columns.
        const auto it = m_database.tables.find(tableName());
        if (it != m_database.tables.end()) {
            first = it->second.columns;
            second = it->second.columns;
        }
    }
    int32_t backEndOperation8() override { return 0; }
    int32_t backEndOperation9() override { return 0; }
    bool keySourceAvailable() override { return true; }
    int32_t backEndOperation10() override { return 0; }
    bool isRefused(int32_t, int32_t, int32_t) override { return false; }
    void lastReleased() override { ++released; }
    // A transaction of the highest-key statement, whose key field gets the highest key in use; the
    // work it began is the layer's to end.
    bool beginKeyUpdate() override {
        CDBTableInterfaceProxy* proxy = currentProxy();
        CDBTransParam param;
        param.setType(3);
        param.statement(1) = SELECT_LARGEST_PRIMARY_KEY();
        param.setQuiet(true);
        // Comes before the field is requested, because it is this transaction's statement whose
        // key field is filled.
        proxy->createTransaction(param);
        // The cast relies on this back end's table factory making CMemTable objects only. The
        // database's lock is not held here, as highestKey takes it.
        proxy->requireField(PRIMARY_KEY_NAME())
            .setDouble(static_cast<CMemTable*>(proxy->tableInterface())->highestKey());
        return true;
    }
    int32_t keySourceValue(const std::string& table, bool*) override {
        std::lock_guard<std::mutex> guard(m_database.lock);
        // Advances first and then returns: a fresh table gives 1, 2, 3, and after a set to 40 the
        // next read gives 41. A table not yet known is created here without columns.
        return ++m_database.tables[table].generator;
    }
    void setKeySourceValue(const std::string& table, int32_t value, bool*) override {
        std::lock_guard<std::mutex> guard(m_database.lock);
        m_database.tables[table].generator = value;
    }

    int released = 0;

private:
    CMemDatabase& m_database;
};

class CMemAccessorFactory : public CDBAccessorFactory {
public:
    CMemAccessorFactory(CDBController* controller, CMemDatabase& database)
        : CDBAccessorFactory(controller), m_database(database) {}
    CDBAccessorI* create() override {
        // The factory's value must be the CDBController, as the cast does not check it.
        return new CMemAccessor(tableName(), static_cast<CDBController*>(value()), m_database);
    }

private:
    CMemDatabase& m_database;
};

class CMemVisitor : public CDBTransactionVisitor {
public:
    // The visitor has no state of its own, so a new object serves as the copy.
    CDBTransactionVisitor* clone() override { return new CMemVisitor(); }
    int32_t backEndOperation1() override { return 0; }
    int32_t backEndOperation2() override { return 0; }
};

class CMemVisitorFactory : public CDBVisitorFactory {
public:
    CDBTransactionVisitor* create(int32_t) override { return new CMemVisitor(); }
};

class CMemPrototypeFactory : public CDBResultPrototypeFactory {
public:
    CDBResultPrototype* create() override {
        return new CDBResultPrototype(prototypeName(), static_cast<CDBBaseSession*>(owner()));
    }
};

// The abstract factory of the back end, with every product the layer makes.
inline oodb_test::CFakeAbstractFactory* newMemoryBackEnd(CDBController* controller, CMemDatabase& database) {
    // The caller receives a plain pointer and owns it. Deleting it deletes the entries and with
    // them the factories registered below, but not the database or the controller, which are only
    // borrowed.
    auto* factory = new oodb_test::CFakeAbstractFactory();
    factory->add(CDBAbstractFactoryFacade::ACCESSOR, new CMemAccessorFactory(controller, database));
    factory->add(CDBAbstractFactoryFacade::DATABASE_PROXY, new CMemDatabaseProxyFactory(database));
    // The layer's transaction entry needs the factory of factories here, since the transaction
    // factory itself is bound to one proxy.
    factory->add(CDBAbstractFactoryFacade::TRANSACTION_FACTORY, new CMemTransMetaFactory());
    factory->add(CDBAbstractFactoryFacade::TABLE, new CMemTableFactory(database));
    factory->add(CDBAbstractFactoryFacade::VISITOR, new CMemVisitorFactory());
    factory->add(CDBAbstractFactoryFacade::ERROR_CODE_MAP, new CMemErrorCodeMapFactory());
    factory->add(CDBAbstractFactoryFacade::RESULT_PROTOTYPE, new CMemPrototypeFactory());
    factory->add(CDBAbstractFactoryFacade::PRECOMPILED_STATEMENT, new CMemStatementFactory());
    factory->add(CDBAbstractFactoryFacade::INTERNAL_TRANSACTION, new CMemInternalTransFactory());
    return factory;
}

} // namespace oodb_memory
