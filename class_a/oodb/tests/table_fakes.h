#pragma once

// The table side of a back end for the oodb tests: a table interface, its precompiled statements with
// field collections, the internal transaction, the transaction factory and its transactions. They
// write down, in one journal per test, the calls they receive, and answer as the test sets them.
// CTableHarness puts them behind a controller and a session on the test's thread.

#include "backend_fakes.h"
#include "oodb/CDBAbstractFactoryContext.h"
#include "oodb/CDBAbstractFactoryFacade.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBFieldCollection.h"
#include "oodb/CDBFieldInterface.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBTableInterface.h"
#include "oodb/CDBTableInterfaceProxy.h"
#include "oodb/CDBTagSpec.h"
#include "oodb/CDBTagSpecs.h"
#include "oodb/CDBTransParam.h"
#include "oodb/CDBTransaction.h"
#include "oodb/CDBTransactionVisitor.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oodb_test {

// The journal of one test and the answers of its fakes.
struct CTableScript {
    std::vector<std::string> calls;

    void note(const std::string& call) { calls.push_back(call); }
    // The calls since the last take, joined by blanks.
    std::string take() {
        std::string joined;
        for (const std::string& call : calls)
            joined += (joined.empty() ? "" : " ") + call;
        calls.clear();
        return joined;
    }

    // Statements.
    bool prepareAnswer = true;
    // The factories of statements and of transactions answer null.
    bool makeNoStatement = false;
    bool makeNoTransaction = false;
    std::string ownText = "CURSOR_1";
    std::vector<int32_t> statementNumbers;
    CLifeCount statements;
    CLifeCount internalTransactions;

    // Tables.
    CLifeCount tables;
    bool checkFirstAnswer = true;
    bool checkSecondAnswer = true;
    // Statuses of seek, seekNext, seekRange, first and next, taken from the front; 0 once empty.
    std::deque<int32_t> seekStatuses;
    std::deque<int32_t> stepStatuses;
    bool emptyAnswer = false;
    bool atEndAnswer = false;
    bool deletedAnswer = false;
    bool openIndexAnswer = true;
    int32_t flushAnswer = 0;

    // Transactions: the identifier that start gives, and the answers of canServe and adjust.
    CLifeCount transactions;
    CLifeCount transactionFactories;
    int serial = 0;
    int32_t idAtStart = 41;
    bool canServeAnswer = true;
    bool adjustAnswer = false;
};

// The field interfaces of one statement, by name; the fields are not owned.
class CFakeFieldCollection : public CDBFieldCollection {
public:
    iterator begin() override { return fields.begin(); }
    iterator end() override { return fields.end(); }
    iterator find(const std::string& name) override { return fields.find(name); }
    CDBFieldInterface* field(const std::string& name) override {
        const auto it = fields.find(name);
        return it != fields.end() ? it->second : nullptr;
    }

    map_t fields;
};

// A statement made through the facade: it learns its name at prepare and keeps what prepare got.
class CFakeTableStatement : public CDBPrecompiledStatement {
public:
    CFakeTableStatement(CTableScript& script, int32_t number, int32_t kind)
        : CDBPrecompiledStatement(nullptr), number(number), kind(kind), m_script(script), m_ownText(script.ownText) {
        ++m_script.statements.made;
    }
    ~CFakeTableStatement() override { ++m_script.statements.destroyed; }

    const std::string& ownText() override { return m_ownText; }
    CDBFieldCollection* fields() override { return &collection; }
    int32_t backEndOperation1() override { return 0; }
    const std::string& name() override { return statementName; }
    int32_t backEndOperation2() override { return 0; }
    bool prepare(const std::string& name, const std::string& text, const std::string& fieldList,
                 const CDBTypeStringMap& types, int32_t appendMode, const std::string& ownText) override {
        m_script.note("prepare " + name);
        statementName = name;
        preparedText = text;
        preparedFields = fieldList;
        preparedTypes = types;
        preparedAppendMode = appendMode;
        preparedOwnText = ownText;
        return m_script.prepareAnswer;
    }
    int32_t backEndOperation3() override { return 0; }
    int32_t backEndOperation4() override { return 0; }
    int32_t backEndOperation5() override { return 0; }
    int32_t backEndOperation6() override { return 0; }
    int32_t backEndOperation7() override { return 0; }
    int32_t backEndOperation8() override { return operation8Answer; }
    int32_t backEndOperation9() override { return 0; }

    int32_t number;
    int32_t kind;
    std::string statementName;
    std::string preparedText;
    std::string preparedFields;
    CDBTypeStringMap preparedTypes;
    int32_t preparedAppendMode = -1;
    std::string preparedOwnText;
    int32_t operation8Answer = 88;
    CFakeFieldCollection collection;

private:
    CTableScript& m_script;
    std::string m_ownText;
};

class CFakeStatementFactory : public CDBPrecompiledStmntFactory {
public:
    explicit CFakeStatementFactory(CTableScript& script) : m_script(script) {}

    CDBPrecompiledStatement* create() override {
        if (m_script.makeNoStatement)
            return nullptr;
        m_script.statementNumbers.push_back(number());
        return new CFakeTableStatement(m_script, number(), kind());
    }

private:
    CTableScript& m_script;
};

// begin answers 1000 + the mode, as the value the statement keeps.
class CFakeInternalTransaction : public CDBInternalTransaction {
public:
    explicit CFakeInternalTransaction(CTableScript& script) : m_script(script) { ++m_script.internalTransactions.made; }
    ~CFakeInternalTransaction() override { ++m_script.internalTransactions.destroyed; }

    intptr_t begin(int32_t mode) override {
        m_script.note("begin " + std::to_string(mode));
        return 1000 + mode;
    }
    void commit() override { m_script.note("commit"); }
    void rollback(int32_t appendMode, CDBPrecompiledStatement* statement) override {
        m_script.note("rollback " + std::to_string(appendMode));
        rolledBack = statement;
    }

    CDBPrecompiledStatement* rolledBack = nullptr;

private:
    CTableScript& m_script;
};

class CFakeInternalTransFactory : public CDBInternalTransFactory {
public:
    explicit CFakeInternalTransFactory(CTableScript& script) : m_script(script) {}

    CDBInternalTransaction* create() override { return new CFakeInternalTransaction(m_script); }

private:
    CTableScript& m_script;
};

// A table of the back end: navigation answers from the script; writes down what reaches it.
class CFakeTable : public CDBTableInterface {
public:
    CFakeTable(CDBTableInterfaceProxy* owner, const CDBTypeStringMap& first, const CDBTypeStringMap& second,
               CTableScript& script)
        : CDBTableInterface(owner, first, second), m_script(script) {
        ++m_script.tables.made;
    }
    ~CFakeTable() override { ++m_script.tables.destroyed; }

    using CDBTableInterface::seek;
    using CDBTableInterface::seekNext;
    using CDBTableInterface::statementNumber;

    void endWork(int32_t value) override {
        m_script.note("endWork " + std::to_string(value));
        if (owner()->transaction() != nullptr)
            startArgumentAtEndWork = owner()->transaction()->startArgument();
    }
    int32_t backEndOperation1() override { return 0; }
    void finishKeyUpdate() override { m_script.note("finishKeyUpdate"); }
    int32_t backEndOperation2() override { return 0; }
    bool isEmpty() override { return m_script.emptyAnswer; }
    bool rowDeleted() override { return m_script.deletedAnswer; }
    int32_t backEndOperation4() override { return 0; }
    bool checkFirst() override {
        m_script.note("checkFirst");
        return m_script.checkFirstAnswer;
    }
    bool checkSecond() override {
        m_script.note("checkSecond");
        return m_script.checkSecondAnswer;
    }
    int32_t seekRange(const hlx::CStringMap& bounds) override {
        m_script.note("seekRange " + bounds.string());
        return _status(m_script.seekStatuses);
    }
    int32_t seek(const std::string& key) override {
        m_script.note("seek " + key);
        return _status(m_script.seekStatuses);
    }
    bool openIndex(const std::string& fileName, const CDBTagSpecs& tags) override {
        m_script.note("openIndex " + fileName + " " + tags.name());
        openedTags = &tags;
        return m_script.openIndexAnswer;
    }
    int32_t seekNext(const std::string& key) override {
        m_script.note("seekNext " + key);
        return _status(m_script.seekStatuses);
    }
    void selectTag(const std::string& tag, int32_t flag) override {
        m_script.note("selectTag " + tag + " " + std::to_string(flag));
    }
    int32_t next() override {
        m_script.note("next");
        return _status(m_script.stepStatuses);
    }
    int32_t backEndOperation6() override { return 0; }
    int32_t first() override {
        m_script.note("first");
        return _status(m_script.stepStatuses);
    }
    int32_t backEndOperation7() override { return 0; }
    bool atEnd() override { return m_script.atEndAnswer; }
    int32_t flush() override {
        m_script.note("flush");
        return m_script.flushAnswer;
    }

    int32_t startArgumentAtEndWork = -1;
    const CDBTagSpecs* openedTags = nullptr;

private:
    static int32_t _status(std::deque<int32_t>& statuses) {
        if (statuses.empty())
            return 0;
        const int32_t status = statuses.front();
        statuses.pop_front();
        return status;
    }

    CTableScript& m_script;
};

class CFakeTableInterfaceFactory : public CDBTableFactory {
public:
    explicit CFakeTableInterfaceFactory(CTableScript& script) : m_script(script) {}

    CDBTableInterface* create() override {
        seen.push_back(firstFields().string() + "|" + secondFields().string());
        return new CFakeTable(proxy(), firstFields(), secondFields(), m_script);
    }

    std::vector<std::string> seen;

private:
    CTableScript& m_script;
};

// A transaction of the back end, numbered in the order the factory made them: start gives it the
// script's identifier, attach the given one, finish 0.
class CFakeTransaction : public CDBTransaction {
public:
    CFakeTransaction(CDBTableInterfaceProxy* owner, const CDBTransParam& param, CTableScript& script, int serial)
        : CDBTransaction(owner, param), serial(serial), m_script(script) {
        ++m_script.transactions.made;
        _note("create", "m" + std::to_string(accessMode()) + ",id" + std::to_string(param.transactionId()));
    }
    ~CFakeTransaction() override {
        ++m_script.transactions.destroyed;
        _note("delete");
    }

    using CDBTransaction::_setTransaction;

    int32_t backEndOperation7() override { return 0; }
    void start(int32_t accessMode, int32_t startArgument) override {
        _note("start", std::to_string(accessMode) + "," + std::to_string(startArgument));
        m_id = m_script.idAtStart;
    }
    bool adjust(const CDBTransParam& param, int32_t cursorFlag, CDBTransNotify* notification) override {
        _note("adjust", std::to_string(cursorFlag));
        adjustedWith = notification;
        return m_script.adjustAnswer;
    }
    int32_t backEndOperation13() override { return 0; }
    void reset(const CDBTransParam& param) override {
        _note("reset", "m" + std::to_string(param.accessMode()));
        CDBTransaction::reset(param);
    }
    void attach(int32_t transactionId) override {
        _note("attach", std::to_string(transactionId));
        m_id = transactionId;
    }
    int32_t id() override { return m_id; }
    void finish() override {
        _note("finish");
        m_id = 0;
    }
    bool canServe(const CDBTransParam& param) override {
        _note("canServe");
        return m_script.canServeAnswer;
    }

    void setId(int32_t id) { m_id = id; }

    const int serial;
    CDBTransNotify* adjustedWith = nullptr;

private:
    void _note(const std::string& call, const std::string& arguments = std::string()) {
        m_script.note(call + "#" + std::to_string(serial) + (arguments.empty() ? "" : "(" + arguments + ")"));
    }

    CTableScript& m_script;
    int32_t m_id = 0;
};

class CFakeTransactionFactory : public CDBTransactionFactory {
public:
    CFakeTransactionFactory(CDBTableInterfaceProxy* proxy, CTableScript& script) : m_proxy(proxy), m_script(script) {
        ++m_script.transactionFactories.made;
    }
    ~CFakeTransactionFactory() override { ++m_script.transactionFactories.destroyed; }

    CDBTransaction* create(const CDBTransParam& param) override {
        if (m_script.makeNoTransaction)
            return nullptr;
        return new CFakeTransaction(m_proxy, param, m_script, ++m_script.serial);
    }

private:
    CDBTableInterfaceProxy* m_proxy;
    CTableScript& m_script;
};

class CFakeTransMetaFactory : public CDBTransMetaFactory {
public:
    explicit CFakeTransMetaFactory(CTableScript& script) : m_script(script) {}

    CDBTransactionFactory* create() override { return new CFakeTransactionFactory(proxy(), m_script); }

private:
    CTableScript& m_script;
};

// A statement of the name, precompiled through the proxy's table interface.
inline CFakeTableStatement* addStatement(CDBTableInterfaceProxy& proxy, const std::string& name) {
    CDBTagSpec spec;
    spec.setStatement("SELECT * FROM <<TABLE>>");
    spec.setArgNames(NO_KEY_DEFINED());
    proxy.tableInterface()->create(name, spec, CDBTypeStringMap());
    return static_cast<CFakeTableStatement*>(proxy.tableInterface()->statement(name));
}

// A field of the fake table: its value as text, both stores present unless the test takes them away,
// and a journal of what was set.
class CValueField : public CDBFieldInterface {
public:
    CValueField(const std::string& name, const std::string& value = std::string(),
                const std::string& token = "[__DB_TYPE_STRING__]")
        : CDBFieldInterface(name, token, nullptr), value(value) {
        setInputDataStore(&this->value);
        setOutputDataStore(&this->value);
    }

    std::string stringValue() const override { return value; }
    int32_t intValue() const override { return static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 0)); }
    CDBFieldInterface& setText(const std::string& text) override {
        calls.push_back("setText " + text);
        value = text;
        return *this;
    }
    CDBFieldInterface& setDouble(double number) override {
        calls.push_back("setDouble " + std::to_string(number));
        value = std::to_string(number);
        return *this;
    }
    CDBFieldInterface& setBlob(const CDBLargeBlobPtr& blob) override {
        calls.push_back("setBlob");
        blobs.push_back(blob.get());
        return *this;
    }
    void loadBlob(CDBLargeBlobPtr entry) override {
        calls.push_back("loadBlob");
        blobs.push_back(entry.get());
    }
    void assignTo(CDBFieldInterface& target) override { target.setText(value); }

    std::string value;
    std::vector<std::string> calls;
    std::vector<CDBLargeBlob*> blobs;
};

// A visitor of the back end that writes down its hooks and the clones it made.
class CFakeVisitor : public CDBTransactionVisitor {
public:
    explicit CFakeVisitor(CLifeCount* count = nullptr) : m_count(count) {
        if (m_count != nullptr)
            ++m_count->made;
    }
    ~CFakeVisitor() override {
        if (m_count != nullptr)
            ++m_count->destroyed;
    }

    void hook1() override { ++starts; }
    void hook2() override { ++finishes; }
    CDBTransactionVisitor* clone() override {
        ++clones;
        return new CFakeVisitor(m_count);
    }
    int32_t backEndOperation1() override { return 0; }
    int32_t backEndOperation2() override { return 0; }

    int starts = 0;
    int finishes = 0;
    int clones = 0;

private:
    CLifeCount* m_count;
};

// Lists every record that its walk hands out.
class CListingVisitor : public CFakeVisitor {
public:
    CDBResultClone* first(bool fetch, CDBResultPrototype* prototype) override {
        return _listed(CFakeVisitor::first(fetch, prototype));
    }
    CDBResultClone* next(bool fetch) override { return _listed(CFakeVisitor::next(fetch)); }

private:
    CDBResultClone* _listed(CDBResultClone* record) {
        if (record != nullptr)
            resultList()->push_back(CDBResultPtr(record));
        return record;
    }
};

// Makes visitors carrying the shared context, or none when told so.
class CFakeVisitorFactory : public CDBVisitorFactory {
public:
    CDBTransactionVisitor* create(int32_t number) override {
        numbers.push_back(number);
        if (makesNone)
            return nullptr;
        auto* visitor = new CFakeVisitor(&products);
        visitor->setSharedContext(sharedContext);
        made.push_back(visitor);
        return visitor;
    }

    std::vector<int32_t> numbers;
    std::vector<CFakeVisitor*> made;
    void* sharedContext = nullptr;
    bool makesNone = false;
    CLifeCount products;
};

// Kinds of database proxy that a thread's back end gets.
enum class EDatabase { own, ownDefault, sharedDefault };

// The table fakes registered for the calling thread: their journal, a session with its thread facade,
// the abstract factory and the thread's database proxy. Made and destroyed on one thread.
class CThreadBackEnd {
public:
    CThreadBackEnd(CDBController& controller, EDatabase database = EDatabase::own)
        : session(std::make_unique<CDBBaseSession>(&controller)), m_controller(controller) {
        factory = new CFakeAbstractFactory();
        databases = factory->add(CDBAbstractFactoryFacade::DATABASE_PROXY, new CFakeDatabaseProxyFactory());
        tables = factory->add(CDBAbstractFactoryFacade::TABLE, new CFakeTableInterfaceFactory(script));
        factory->add(CDBAbstractFactoryFacade::TRANSACTION_FACTORY, new CFakeTransMetaFactory(script));
        factory->add(CDBAbstractFactoryFacade::INTERNAL_TRANSACTION, new CFakeInternalTransFactory(script));
        factory->add(CDBAbstractFactoryFacade::PRECOMPILED_STATEMENT, new CFakeStatementFactory(script));
        errorCodeMaps = factory->add(CDBAbstractFactoryFacade::ERROR_CODE_MAP, new CFakeErrorCodeMapFactory());
        visitors = factory->add(CDBAbstractFactoryFacade::VISITOR, new CFakeVisitorFactory());
        prototypes = factory->add(CDBAbstractFactoryFacade::RESULT_PROTOTYPE, new CFakePrototypeFactory());
        controller.facade()->registerAbstractFactory(session.get(), factory, nullptr);
        session->createThreadFacade();
        if (database == EDatabase::sharedDefault)
            controller.registerDefaultDatabase();
        else
            controller.openDatabase(0, nullptr, 0, database == EDatabase::ownDefault);
    }
    ~CThreadBackEnd() {
        // A test may have let the thread's database proxy go already.
        try {
            if (ownsDatabase())
                delete m_controller.closeDatabase();
            else
                m_controller.removeDatabase();
        } catch (const hlx::CException&) {
        }
        session.reset();
        m_controller.facade()->deRegisterFactory();
    }
    CThreadBackEnd(const CThreadBackEnd&) = delete;
    CThreadBackEnd& operator=(const CThreadBackEnd&) = delete;

    // The database proxy that this thread's back end made, if any.
    CFakeDatabaseProxy* database() const { return databases->made.empty() ? nullptr : databases->made.front(); }
    bool ownsDatabase() const { return !databases->made.empty(); }

    CTableScript script;
    std::unique_ptr<CDBBaseSession> session;
    CFakeAbstractFactory* factory = nullptr;
    CFakeDatabaseProxyFactory* databases = nullptr;
    CFakeTableInterfaceFactory* tables = nullptr;
    CFakeErrorCodeMapFactory* errorCodeMaps = nullptr;
    CFakeVisitorFactory* visitors = nullptr;
    CFakePrototypeFactory* prototypes = nullptr;

private:
    CDBController& m_controller;
};

// A controller with the table fakes registered on the calling thread, a session with its thread
// facade, the thread's database proxy and an accessor of the table; proxies made with newProxy
// belong to the caller and must go before the harness.
class CTableHarness {
public:
    explicit CTableHarness(const std::string& table = "tftp_policy", EDatabase database = EDatabase::own)
        : controller(std::make_unique<CDBController>(&host)), main(*controller, database),
          accessor(std::make_unique<CFakeAccessor>(table, controller.get())) {}
    ~CTableHarness() { accessor.reset(); }
    CTableHarness(const CTableHarness&) = delete;
    CTableHarness& operator=(const CTableHarness&) = delete;

    // Field maps A and B as the accessor read them.
    std::unique_ptr<CDBTableInterfaceProxy> newProxy(const CDBTypeStringMap& fieldsA = CDBTypeStringMap(),
                                                     const CDBTypeStringMap& fieldsB = CDBTypeStringMap()) {
        return std::make_unique<CDBTableInterfaceProxy>(accessor->tableName(), fieldsA, fieldsB, accessor.get(),
                                                        session.get());
    }

    static CFakeTable& table(CDBTableInterfaceProxy& proxy) {
        return *static_cast<CFakeTable*>(proxy.tableInterface());
    }
    static CFakeTransaction* transaction(CDBTableInterfaceProxy& proxy) {
        return static_cast<CFakeTransaction*>(proxy.transaction());
    }
    // The lines logged through the host since the last call, each as "<severity> <module>: <text>".
    std::vector<std::string> logged() {
        std::vector<std::string> lines;
        for (const auto& line : host.log.lines())
            lines.push_back(std::to_string(line.severity) + " " + line.module + ": " + line.text);
        host.log.clear();
        return lines;
    }

    hlx::test::CFakeTFTPController host;
    std::unique_ptr<CDBController> controller;
    CThreadBackEnd main;
    CTableScript& script = main.script;
    std::unique_ptr<CDBBaseSession>& session = main.session;
    CFakeTableInterfaceFactory*& tables = main.tables;
    CFakeErrorCodeMapFactory*& errorCodeMaps = main.errorCodeMaps;
    std::unique_ptr<CFakeAccessor> accessor;
};

} // namespace oodb_test
