#pragma once

#include "oodb/CDBQuerySpec.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPtr.h"
#include "oodb/CDBRowRange.h"
#include "oodb/CDBTagSpecs.h"
#include "oodb/CDBTypeStringMap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hlx {
class CConfig;
class CStringMap;
} // namespace hlx

// The connection to the database plug-in, made by its factory and deleted through the virtual
// destructor, in the plug-in's code. The order of the operations is the contract between the
// persistence framework and every database plug-in and must not change. Tables are named as
// dbTableName gave them; dbMode, the modes and the small constants are the plug-in's to interpret.
// Query results: kind 1 rows, kind 2 one value; a count is one record with the field "COUNT".
class CIDBFacade {
public:
    CIDBFacade() = default;
    CIDBFacade(const CIDBFacade&) = delete;
    CIDBFacade& operator=(const CIDBFacade&) = delete;
    virtual ~CIDBFacade();

    virtual void close() = 0;
    virtual bool open(const std::string& database, const std::string& path, int32_t schemaVersion, bool flag) = 0;
    // 0 before close, 2 after a failed write test.
    virtual void setStatus(int32_t status) = 0;
    virtual bool commitRecord(CDBResultPtr& record, int32_t dbMode) = 0;
    virtual void setAccessMode(const std::string& table, int32_t mode) = 0;
    virtual void cancelAccess(const std::string& table) = 0;
    virtual void setAccess(const std::string& table, int32_t access, bool flag) = 0;
    virtual void columnTypes(const std::string& table, CDBTypeStringMap& types) = 0;
    // A new pointer to a new record of the table; the caller deletes the pointer.
    virtual CDBResultPtr* newRecord(bool flag, const std::string& table, int32_t reserved) = 0;
    virtual bool createTraverse(const std::string& table, const std::string& traverseSource, CDBResultList& records,
                                int32_t option, int32_t depth, bool flag, int32_t reserved) = 0;
    // The name under which the plug-in knows the table, in a new string that the caller deletes.
    virtual std::string* dbTableName(const std::string& path, const std::string& table) = 0;
    virtual bool fastSelect(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                            int32_t count, const std::string& table, int32_t kind) = 0;
    virtual bool fastSelectNext(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                                int32_t count, const std::string& table) = 0;
    virtual void prepareTable(const std::string& table, const std::string& path) = 0;
    // The configuration stays the caller's.
    virtual void configure(hlx::CConfig* config) = 0;
    virtual bool openStatement(const std::string& table, CDBTagSpecs& specs) = 0;
    virtual bool hasStatement(const std::string& table, CDBTagSpecs& specs) = 0;
    virtual bool refreshRecord(CDBResultPtr& record, int32_t dbMode) = 0;
    virtual bool rollbackRecord(CDBResultPtr& record, int32_t dbMode) = 0;
    virtual bool select(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                        const std::string& sortOrder, const std::string& sortColumn, int32_t count,
                        const std::string& table) = 0;
    virtual bool selectCount(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, const std::string& table) = 0;
    virtual bool selectTraverse(CDBQuerySpec& query, CDBResultList& records, const std::string& table, int32_t dbMode,
                                int32_t depth, const std::string& sortOrder, const std::string& sortColumn,
                                CDBRowRange* range, int32_t count, int32_t reserved) = 0;
    virtual bool selectCountTraverse(CDBQuerySpec& query, CDBResultList& records, const std::string& table,
                                     int32_t dbMode, int32_t depth) = 0;
    virtual bool selectNext(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                            const std::string& sortOrder, const std::string& sortColumn, int32_t count,
                            const std::string& table) = 0;
    virtual void setReady(bool ready) = 0;
    virtual void setGeneratorValue(int32_t value, const std::string& table) = 0;
    virtual int32_t generatorValue(const std::string& table) = 0;
    // Column name to type token; the map is the facade's and lives as long as the facade.
    virtual const CDBTypeStringMap& columnDefinitions(const std::string& table) = 0;
    // Table name to alias; the map stays the caller's.
    virtual void setTableAliases(const hlx::CStringMap* aliases) = 0;

    // The texts of the named columns of every row of a fast select, in the order of the names, for a
    // reader that keeps no record of them (a missing column reads as empty). The default takes them
    // from the records of fastSelect and fastSelectNext; a plug-in may read them without making any.
    // False when the select fails; the rows appended before the failure stay.
    virtual bool fastSelectValues(CDBQuerySpec& query, const std::vector<std::string>& columns,
                                  std::vector<std::vector<std::string>>& rows, int32_t dbMode, const std::string& table,
                                  int32_t kind);

    // A read snapshot: every read from beginRead to the matching endRead sees the database as of one
    // moment, nothing is written meanwhile, and nothing of it is held past endRead. Snapshots nest,
    // and one begun inside the write transaction reads in it. The default reads as every call does.
    virtual void beginRead();
    virtual void endRead();
    // Whether the database file was found moved, removed or replaced since it was opened: the facade
    // refuses every transaction from then on, and its database must be opened again.
    virtual bool fileMoved() const;
};
