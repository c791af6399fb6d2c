// A database plug-in for the persistence tests: its facades forward every operation to a facade of
// the back end that the host loaded beside it, record every call with its arguments, and fail one
// operation on demand.
#include "extended/CMasterController.h"
#include "extended/CPlugin.h"
#include "oodb/CDBException.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CIDBFacade.h"
#include "oodb/CIDBFacadeFactory.h"
#include "oodb_persistence/testing/CIFacadeRecorder.h"
#include "standard/CStringMap.h"
#include "tftp_interfaces/CITFTPController.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string text(int32_t value) {
    return std::to_string(value);
}

std::string text(bool value) {
    return value ? "true" : "false";
}

std::string keyOf(const CDBResultPtr& record) {
    if (record.isNull() || !record->exists("PK"))
        return "-1";
    return record->get("PK");
}

std::string tableOf(const CDBResultPtr& record) {
    return record.isNull() ? std::string() : record->tableName();
}

// Which filters a refusal of each operation can be narrowed by; an operation missing here cannot be
// refused.
struct CFilters {
    bool statement;
    bool table;
};

const std::map<std::string, CFilters>& refusable() {
    static const std::map<std::string, CFilters> operations{
        {"createFacade", {false, false}},
        {"close", {false, false}},
        {"open", {false, false}},
        {"setStatus", {false, false}},
        {"commitRecord", {false, true}},
        {"setAccessMode", {false, true}},
        {"cancelAccess", {false, true}},
        {"setAccess", {false, true}},
        {"beginRead", {false, false}},
        {"endRead", {false, false}},
        {"columnTypes", {false, true}},
        {"newRecord", {false, true}},
        {"createTraverse", {false, true}},
        {"fastSelect", {true, true}},
        {"fastSelectNext", {true, true}},
        {"prepareTable", {false, true}},
        {"configure", {false, false}},
        {"openStatement", {true, true}},
        {"hasStatement", {true, true}},
        {"refreshRecord", {false, true}},
        {"rollbackRecord", {false, true}},
        {"select", {false, true}},
        {"selectCount", {false, true}},
        {"selectTraverse", {false, true}},
        {"selectCountTraverse", {false, true}},
        {"selectNext", {false, true}},
        {"setReady", {false, false}},
        {"setGeneratorValue", {false, true}},
        {"generatorValue", {false, true}},
        {"columnDefinitions", {false, true}},
        {"setTableAliases", {false, false}},
        {"fastSelectValues", {true, true}},
    };
    return operations;
}

// What all facades of one plug-in object record.
class CRecord {
public:
    // Records the call; true when it is to be refused.
    bool call(const std::string& operation, std::vector<std::string> arguments,
              const std::string& statement = std::string(), const std::string& table = std::string()) {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_calls[operation];
        m_arguments[operation].push_back(std::move(arguments));
        m_sequence.push_back(operation);
        if (operation != m_refused || (!m_refusedStatement.empty() && m_refusedStatement != statement) ||
            (!m_refusedTable.empty() && m_refusedTable != table))
            return false;
        return ++m_matched >= m_fromCall;
    }

    int32_t calls(const std::string& operation) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_calls.find(operation);
        return found == m_calls.end() ? 0 : found->second;
    }
    std::vector<std::vector<std::string>> arguments(const std::string& operation) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_arguments.find(operation);
        return found == m_arguments.end() ? std::vector<std::vector<std::string>>() : found->second;
    }
    std::vector<std::string> sequence() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_sequence;
    }
    void refuse(const std::string& operation, const std::string& statement, const std::string& table,
                int32_t fromCall) {
        if (!operation.empty()) {
            // A refusal that could never match would let a test pass for the wrong reason.
            const auto found = refusable().find(operation);
            if (found == refusable().end())
                throw std::invalid_argument("the recorder cannot refuse '" + operation + "'");
            if (!statement.empty() && !found->second.statement)
                throw std::invalid_argument("'" + operation + "' names no statement to refuse '" + statement + "'");
            if (!table.empty() && !found->second.table)
                throw std::invalid_argument("'" + operation + "' names no table to refuse '" + table + "'");
            if (fromCall < 1)
                throw std::invalid_argument("calls are counted from 1");
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_refused = operation;
        m_refusedStatement = statement;
        m_refusedTable = table;
        m_fromCall = fromCall;
        m_matched = 0;
    }
    void reset() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.clear();
        m_arguments.clear();
        m_sequence.clear();
    }
    void opened(CIDBFacade* backEnd) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_backEnds.push_back(backEnd);
    }
    void closed(CIDBFacade* backEnd) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_backEnds.erase(std::remove(m_backEnds.begin(), m_backEnds.end(), backEnd), m_backEnds.end());
    }
    CIDBFacade* backEnd(int32_t index) {
        std::lock_guard<std::mutex> guard(m_lock);
        return index >= 0 && static_cast<size_t>(index) < m_backEnds.size() ? m_backEnds[index] : nullptr;
    }

private:
    std::mutex m_lock;
    std::map<std::string, int32_t> m_calls;
    std::map<std::string, std::vector<std::vector<std::string>>> m_arguments;
    std::vector<std::string> m_sequence;
    std::string m_refused;
    std::string m_refusedStatement;
    std::string m_refusedTable;
    int32_t m_fromCall = 1;
    int32_t m_matched = 0;
    std::vector<CIDBFacade*> m_backEnds;
};

// The failure of a refused call, filled as the back end fills its own.
CDBException<14> refusal(const char* operation) {
    CDBException<14> e;
    e.setClassName("CRecordingFacade");
    e.setFile(__FILE__);
    e.setLine(__LINE__);
    e.setMessage(HLX_MSG("The test plug-in refused '%1'.").push(operation));
    e.setReason(HLX_MSG("Refused on purpose."));
    e.setModule(HLX_MODULE);
    e.setWhere("CRecordingFacade::_refused");
    e.setSeverity(hlx::CException::error);
    return e;
}

class CRecordingFacade : public CIDBFacade {
public:
    CRecordingFacade(CIDBFacade* backEnd, std::shared_ptr<CRecord> record, CMasterController* host)
        : m_backEnd(backEnd), m_record(std::move(record)), m_host(host) {
        m_record->opened(m_backEnd.get());
    }
    ~CRecordingFacade() override { m_record->closed(m_backEnd.get()); }

    void close() override {
        _call("close", {});
        m_backEnd->close();
    }
    bool open(const std::string& database, const std::string& path, int32_t schemaVersion, bool flag) override {
        if (m_record->call("open", {database, path, text(schemaVersion), text(flag)}))
            return _refused("open");
        return m_backEnd->open(database, path, schemaVersion, flag);
    }
    void setStatus(int32_t status) override {
        _call("setStatus", {text(status)});
        m_backEnd->setStatus(status);
    }
    bool commitRecord(CDBResultPtr& record, int32_t dbMode) override {
        if (m_record->call("commitRecord", {keyOf(record), text(dbMode), tableOf(record)}, {}, tableOf(record)))
            return _refused("commitRecord");
        return m_backEnd->commitRecord(record, dbMode);
    }
    void setAccessMode(const std::string& table, int32_t mode) override {
        _call("setAccessMode", {table, text(mode)}, table);
        m_backEnd->setAccessMode(table, mode);
    }
    void cancelAccess(const std::string& table) override {
        _call("cancelAccess", {table}, table);
        m_backEnd->cancelAccess(table);
    }
    void setAccess(const std::string& table, int32_t access, bool flag) override {
        _call("setAccess", {table, text(access), text(flag)}, table);
        m_backEnd->setAccess(table, access, flag);
    }
    void beginRead() override {
        _call("beginRead", {});
        m_backEnd->beginRead();
    }
    void endRead() override {
        _call("endRead", {});
        m_backEnd->endRead();
    }
    bool fileMoved() const override { return m_backEnd->fileMoved(); }
    void columnTypes(const std::string& table, CDBTypeStringMap& types) override {
        _call("columnTypes", {table}, table);
        m_backEnd->columnTypes(table, types);
    }
    CDBResultPtr* newRecord(bool flag, const std::string& table, int32_t reserved) override {
        _call("newRecord", {text(flag), table, text(reserved)}, table);
        return m_backEnd->newRecord(flag, table, reserved);
    }
    bool createTraverse(const std::string& table, const std::string& traverseSource, CDBResultList& records,
                        int32_t option, int32_t depth, bool flag, int32_t reserved) override {
        if (m_record->call("createTraverse", {table, traverseSource, text(option), text(depth), text(flag)}, {},
                           table))
            return _refused("createTraverse");
        return m_backEnd->createTraverse(table, traverseSource, records, option, depth, flag, reserved);
    }
    std::string* dbTableName(const std::string& path, const std::string& table) override {
        m_record->call("dbTableName", {path, table});
        return m_backEnd->dbTableName(path, table);
    }
    bool fastSelect(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved, int32_t count,
                    const std::string& table, int32_t kind) override {
        if (m_record->call("fastSelect",
                           {query.target(), query.argument("PK"), text(dbMode), text(count), table, text(kind)},
                           query.target(), table))
            return _refused("fastSelect");
        return m_backEnd->fastSelect(query, records, dbMode, reserved, count, table, kind);
    }
    bool fastSelectNext(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved, int32_t count,
                        const std::string& table) override {
        if (m_record->call("fastSelectNext", {query.target(), text(dbMode), text(count), table}, query.target(),
                           table))
            return _refused("fastSelectNext");
        return m_backEnd->fastSelectNext(query, records, dbMode, reserved, count, table);
    }
    bool fastSelectValues(CDBQuerySpec& query, const std::vector<std::string>& columns,
                          std::vector<std::vector<std::string>>& rows, int32_t dbMode, const std::string& table,
                          int32_t kind) override {
        if (m_record->call("fastSelectValues", {query.target(), text(dbMode), table, text(kind)}, query.target(),
                           table))
            return _refused("fastSelectValues");
        return m_backEnd->fastSelectValues(query, columns, rows, dbMode, table, kind);
    }
    void prepareTable(const std::string& table, const std::string& path) override {
        _call("prepareTable", {table, path}, table);
        m_backEnd->prepareTable(table, path);
    }
    void configure(hlx::CConfig* config) override {
        _call("configure", {config != nullptr ? "config" : "null"});
        m_backEnd->configure(config);
    }
    bool openStatement(const std::string& table, CDBTagSpecs& specs) override {
        if (m_record->call("openStatement", {table, specs.name()}, specs.name(), table))
            return _refused("openStatement");
        return m_backEnd->openStatement(table, specs);
    }
    bool hasStatement(const std::string& table, CDBTagSpecs& specs) override {
        if (m_record->call("hasStatement", {table, specs.name()}, specs.name(), table))
            return _refused("hasStatement");
        return m_backEnd->hasStatement(table, specs);
    }
    bool refreshRecord(CDBResultPtr& record, int32_t dbMode) override {
        if (m_record->call("refreshRecord", {keyOf(record), text(dbMode), tableOf(record)}, {}, tableOf(record)))
            return _refused("refreshRecord");
        return m_backEnd->refreshRecord(record, dbMode);
    }
    bool rollbackRecord(CDBResultPtr& record, int32_t dbMode) override {
        if (m_record->call("rollbackRecord", {keyOf(record), text(dbMode), tableOf(record)}, {}, tableOf(record)))
            return _refused("rollbackRecord");
        return m_backEnd->rollbackRecord(record, dbMode);
    }
    bool select(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                const std::string& sortOrder, const std::string& sortColumn, int32_t count,
                const std::string& table) override {
        if (m_record->call("select", {query.condition(), text(dbMode), sortOrder, sortColumn, text(count), table}, {},
                           table))
            return _refused("select");
        return m_backEnd->select(query, records, dbMode, reserved, sortOrder, sortColumn, count, table);
    }
    bool selectCount(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, const std::string& table) override {
        if (m_record->call("selectCount", {query.condition(), text(dbMode), table}, {}, table))
            return _refused("selectCount");
        return m_backEnd->selectCount(query, records, dbMode, table);
    }
    bool selectTraverse(CDBQuerySpec& query, CDBResultList& records, const std::string& table, int32_t dbMode,
                        int32_t depth, const std::string& sortOrder, const std::string& sortColumn, CDBRowRange* range,
                        int32_t count, int32_t reserved) override {
        if (m_record->call("selectTraverse",
                           {query.condition(), query.traverseSource(), query.traverseArgument(), table, text(dbMode),
                            text(depth), sortOrder, sortColumn, text(range != nullptr ? range->first() : -1),
                            text(range != nullptr ? range->last() : -1), text(count)},
                           {}, table))
            return _refused("selectTraverse");
        return m_backEnd->selectTraverse(query, records, table, dbMode, depth, sortOrder, sortColumn, range, count,
                                         reserved);
    }
    bool selectCountTraverse(CDBQuerySpec& query, CDBResultList& records, const std::string& table, int32_t dbMode,
                             int32_t depth) override {
        if (m_record->call("selectCountTraverse",
                           {query.condition(), query.traverseSource(), query.traverseArgument(), table, text(dbMode),
                            text(depth)},
                           {}, table))
            return _refused("selectCountTraverse");
        return m_backEnd->selectCountTraverse(query, records, table, dbMode, depth);
    }
    bool selectNext(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                    const std::string& sortOrder, const std::string& sortColumn, int32_t count,
                    const std::string& table) override {
        if (m_record->call("selectNext", {query.target(), query.condition(), query.traverseArgument(), text(dbMode),
                                          sortOrder, sortColumn, text(count), table},
                           {}, table))
            return _refused("selectNext");
        return m_backEnd->selectNext(query, records, dbMode, reserved, sortOrder, sortColumn, count, table);
    }
    void setReady(bool ready) override {
        _call("setReady", {text(ready)});
        m_backEnd->setReady(ready);
    }
    void setGeneratorValue(int32_t value, const std::string& table) override {
        _call("setGeneratorValue", {text(value), table}, table);
        m_backEnd->setGeneratorValue(value, table);
    }
    int32_t generatorValue(const std::string& table) override {
        _call("generatorValue", {table}, table);
        return m_backEnd->generatorValue(table);
    }
    const CDBTypeStringMap& columnDefinitions(const std::string& table) override {
        _call("columnDefinitions", {table}, table);
        return m_backEnd->columnDefinitions(table);
    }
    void setTableAliases(const hlx::CStringMap* aliases) override {
        _call("setTableAliases", {aliases != nullptr ? aliases->string() : "null"});
        m_backEnd->setTableAliases(aliases);
    }

private:
    // Records a call of an operation that fails by throwing; a refused one throws as the back end does.
    void _call(const char* operation, std::vector<std::string> arguments, const std::string& table = std::string()) {
        if (m_record->call(operation, std::move(arguments), {}, table))
            throw refusal(operation);
    }
    // The refusal, stacked on the calling thread as the back end stacks its failures.
    bool _refused(const char* operation) {
        if (m_host != nullptr)
            refusal(operation).addToStack(m_host->exceptionFacade());
        return false;
    }

    std::unique_ptr<CIDBFacade> m_backEnd;
    std::shared_ptr<CRecord> m_record;
    CMasterController* m_host;
};

class CRecordingFacadeFactory : public CIDBFacadeFactory, public CIFacadeRecorder {
public:
    int32_t init() override { return 0; }
    void fini() override {}
    void reservedA() override {}
    void reservedB() override {}
    // The module word: the target name, which tells the two recorders apart.
    std::string name() override { return HLX_MODULE; }
    int32_t reservedValue() override { return 0; }
    std::string interfaces() override { return "CIDBFacadeFactory,CPlugin"; }

    // A facade in front of a new facade of the first database plug-in that does not record. Without
    // one (or refused) there is no facade, and the failure on the stack says why.
    CIDBFacade* createFacade() override {
        CMasterController* host = controller();
        if (m_record->call("createFacade", {}))
            return _noFacade(host, HLX_MSG("Refused on purpose."));
        if (host == nullptr)
            return nullptr;
        for (CPlugin* plugin : host->pluginsWithInterface("CIDBFacadeFactory")) {
            if (dynamic_cast<CIFacadeRecorder*>(plugin) != nullptr)
                continue;
            if (auto* backEnd = dynamic_cast<CIDBFacadeFactory*>(plugin)) {
                CIDBFacade* facade = backEnd->createFacade();
                if (facade == nullptr)
                    return _noFacade(host, HLX_MSG("The back end '%1' made none.").push(plugin->name()));
                return new CRecordingFacade(facade, m_record, host);
            }
        }
        return _noFacade(host, HLX_MSG("No database plug-in is loaded behind it."));
    }

    // The back end, a plug-in of its own, names the files.
    std::vector<std::string> databaseFiles(const std::string&, const std::string&) override { return {}; }

    int32_t calls(const std::string& operation) override { return m_record->calls(operation); }
    std::vector<std::string> lastArguments(const std::string& operation) override {
        const std::vector<std::vector<std::string>> all = m_record->arguments(operation);
        return all.empty() ? std::vector<std::string>() : all.back();
    }
    std::vector<std::vector<std::string>> arguments(const std::string& operation) override {
        return m_record->arguments(operation);
    }
    std::vector<std::string> sequence() override { return m_record->sequence(); }
    void refuse(const std::string& operation, const std::string& statement, const std::string& table,
                int32_t fromCall) override {
        m_record->refuse(operation, statement, table, fromCall);
    }
    void reset() override { m_record->reset(); }
    CIDBFacade* backEnd(int32_t index) override { return m_record->backEnd(index); }

private:
    CIDBFacade* _noFacade(CMasterController* host, const hlx::CMessage& reason) {
        CDBException<14> e = refusal("createFacade");
        e.setMessage(HLX_MSG("The test plug-in has no database facade to record."));
        e.setReason(reason);
        e.setWhere("CRecordingFacadeFactory::createFacade");
        if (host != nullptr)
            e.addToStack(host->exceptionFacade());
        return nullptr;
    }

    std::shared_ptr<CRecord> m_record = std::make_shared<CRecord>();
};

} // namespace

HLX_PLUGIN_EXPORT void pluginDestroyer(CPlugin* plugin) {
    delete plugin;
}

HLX_PLUGIN_EXPORT CPlugin* pluginCreator() {
    return new CRecordingFacadeFactory;
}
