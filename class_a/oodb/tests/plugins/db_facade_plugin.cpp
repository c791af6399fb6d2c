// A database plug-in for the boundary tests: its facade makes records of one prototype, fails open
// for an empty database name, and writes the deletion of every record and facade to the file that
// HLX_TEST_PLUGIN_JOURNAL names.
#include "extended/CPlugin.h"
#include "oodb/CDBException.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CIDBFacade.h"
#include "oodb/CIDBFacadeFactory.h"
#include "standard/CException.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
void journal(const std::string& entry) {
    const char* path = std::getenv("HLX_TEST_PLUGIN_JOURNAL");
    if (path == nullptr)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", entry.c_str());
        std::fclose(file);
    }
}

class CJournaledRecord : public CDBResultClone {
public:
    explicit CJournaledRecord(CDBResultPrototype* prototype) : CDBResultClone(prototype, true, nullptr, CDBDataPtr()) {}
    ~CJournaledRecord() override { journal("record " + get("NAME") + " deleted"); }
};

class CHostsPrototype : public CDBResultPrototype {
public:
    CHostsPrototype() : CDBResultPrototype("hosts", nullptr) {
        CDBForeignKeyClassMap classes;
        classes.insert("DOMAIN_REF", new CDBForeignKeyClass("DOMAIN_REF", "PK", "domains", 0));
        setForeignKeyClasses(classes);
        set("NAME", "");
    }

    CDBResultClone* newClone(int32_t kind) override {
        auto* record = new CJournaledRecord(this);
        record->clearPk();
        record->foreignKeys().fill(*record, foreignKeyClasses());
        return record;
    }
};

class CTestFacade : public CIDBFacade {
public:
    ~CTestFacade() override { journal("facade deleted"); }

    void close() override {}
    bool open(const std::string& database, const std::string& path, int32_t schemaVersion, bool flag) override {
        if (database.empty())
            hlx::raise<CDBException<14>>(HLX_SITE("CTestFacade::open"),
                                         HLX_MSG("Unable to open database '%1'.").push(database),
                                         HLX_MSG("No such database."));
        return true;
    }
    void setStatus(int32_t status) override {}
    bool commitRecord(CDBResultPtr& record, int32_t dbMode) override { return true; }
    void setAccessMode(const std::string& table, int32_t mode) override {}
    void cancelAccess(const std::string& table) override {}
    void setAccess(const std::string& table, int32_t access, bool flag) override {}
    void columnTypes(const std::string& table, CDBTypeStringMap& types) override {
        types = m_hosts.columnDefinitions();
    }
    CDBResultPtr* newRecord(bool flag, const std::string& table, int32_t reserved) override {
        return new CDBResultPtr(m_hosts.newClone(0));
    }
    bool createTraverse(const std::string& table, const std::string& traverseSource, CDBResultList& records,
                        int32_t option, int32_t depth, bool flag, int32_t reserved) override {
        return false;
    }
    std::string* dbTableName(const std::string& path, const std::string& table) override {
        return new std::string(table);
    }
    bool fastSelect(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved, int32_t count,
                    const std::string& table, int32_t kind) override {
        return false;
    }
    bool fastSelectNext(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved, int32_t count,
                        const std::string& table) override {
        return false;
    }
    void prepareTable(const std::string& table, const std::string& path) override {}
    void configure(hlx::CConfig* config) override {}
    bool openStatement(const std::string& table, CDBTagSpecs& specs) override { return false; }
    bool hasStatement(const std::string& table, CDBTagSpecs& specs) override { return false; }
    bool refreshRecord(CDBResultPtr& record, int32_t dbMode) override { return true; }
    bool rollbackRecord(CDBResultPtr& record, int32_t dbMode) override { return true; }
    bool select(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                const std::string& sortOrder, const std::string& sortColumn, int32_t count,
                const std::string& table) override {
        return false;
    }
    bool selectCount(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, const std::string& table) override {
        return false;
    }
    bool selectTraverse(CDBQuerySpec& query, CDBResultList& records, const std::string& table, int32_t dbMode,
                        int32_t depth, const std::string& sortOrder, const std::string& sortColumn, CDBRowRange* range,
                        int32_t count, int32_t reserved) override {
        return false;
    }
    bool selectCountTraverse(CDBQuerySpec& query, CDBResultList& records, const std::string& table, int32_t dbMode,
                             int32_t depth) override {
        return false;
    }
    bool selectNext(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                    const std::string& sortOrder, const std::string& sortColumn, int32_t count,
                    const std::string& table) override {
        return false;
    }
    void setReady(bool ready) override {}
    void setGeneratorValue(int32_t value, const std::string& table) override {}
    int32_t generatorValue(const std::string& table) override { return 0; }
    const CDBTypeStringMap& columnDefinitions(const std::string& table) override { return m_hosts.columnDefinitions(); }
    void setTableAliases(const hlx::CStringMap* aliases) override {}

private:
    CHostsPrototype m_hosts;
};

class CTestFacadeFactory : public CIDBFacadeFactory {
public:
    int32_t init() override { return 0; }
    void fini() override {}
    void reservedA() override {}
    void reservedB() override {}
    std::string name() override { return "Test DB"; }
    int32_t reservedValue() override { return 0; }
    std::string interfaces() override { return "CIDBFacadeFactory,CPlugin"; }
    CIDBFacade* createFacade() override { return new CTestFacade; }
    // Its facades keep nothing on disk.
    std::vector<std::string> databaseFiles(const std::string&, const std::string&) override { return {}; }
};
} // namespace

HLX_PLUGIN_EXPORT void pluginDestroyer(CPlugin* plugin) {
    delete plugin;
}

HLX_PLUGIN_EXPORT CPlugin* pluginCreator() {
    return new CTestFacadeFactory;
}
