#pragma once

#include "oodb/CDBQuerySpec.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPtr.h"
#include "oodb/CDBTagSpecs.h"
#include "oodb/CDBTypeStringMap.h"
#include "oodb_persistence/CPrstController.h"
#include "oodb_persistence/CPrstTableSeqNr.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CPrstAttrFunctor;
class CPrstDBSession;
class CPrstSelectArgs;

// The persistence framework's gateway to one table: every record operation goes through it to the
// session's database facade, naming the table as the plug-in knows it. It owns the table's named
// statements (tags), opens them on first use and remembers those that failed, and holds the table's
// two converter sets. The statement set and the converters come from a derived proxy. Used by one
// thread at a time; it takes no lock.
class CPrstDBProxy {
public:
    using tags_t = std::map<std::string, CDBTagSpecs>;

    // Asks the plug-in for the table's name (dbTableName).
    CPrstDBProxy(const std::string& tableName, const CDBTypeStringMap& columnTypes, CPrstDBSession* session);
    CPrstDBProxy(const CPrstDBProxy&) = delete;
    CPrstDBProxy& operator=(const CPrstDBProxy&) = delete;
    virtual ~CPrstDBProxy();

    // Fills the statements, the key statement and the traverse source, opening or deferring the
    // statements; false when the table cannot be used. The two integers are the derived proxy's.
    virtual bool _buildStatements(CPrstTableSeqNrPtr& tableCounter, int32_t extra, int32_t createFlag,
                                  const std::set<std::string>& names) = 0;
    // Column name to type token, as the plug-in reports the table.
    virtual void _setColumnConverters(const CDBTypeStringMap& columnDefinitions) = 0;
    // Whether the statement is generated from a template for these arguments.
    virtual bool _isGenericStatement(const std::string& statement, const hlx::CStringMap& arguments,
                                     std::string& tag) = 0;
    // Generates the instance of a generic statement for count values into the set.
    virtual void _genericTagSpecs(const std::string& statement, int32_t count, CDBTagSpecs& specs) = 0;
    // The instance's name, with the number of values it is made for.
    virtual std::string _genericTagName(const std::string& statement, const hlx::CStringMap& arguments,
                                        int32_t& count) = 0;
    virtual int32_t tableNumber() = 0;

    // The record operations; each returns true or throws.
    bool refresh(CDBResultPtr& record, int32_t dbMode);
    bool commit(CDBResultPtr& record, int32_t dbMode);
    bool rollback(CDBResultPtr& record, int32_t dbMode);

    // Depth > 0 traverses, a where text selects by it, neither runs the fast whole-table select that
    // selectNext continues.
    bool select(int32_t depth, const std::string& where, const CPrstSelectArgs& selectArgs, int32_t dbMode,
                CDBResultList& out, int32_t count);
    bool selectByPK(int32_t pk, int32_t depth, const std::string& where, const CPrstSelectArgs& selectArgs,
                    int32_t dbMode, CDBResultList& out, int32_t count);
    // The next page of the last select; an empty page at the end.
    bool selectNext(CDBResultList& out, int32_t count);
    // Leaves what selectNext continues as it was.
    uint32_t count(int32_t depth, const std::string& where, const std::string& traverseArgument, int32_t dbMode);

    // Runs a named statement of the table, opening it first when needed.
    bool fastSelect(const std::string& statement, const hlx::CStringMap& arguments, int32_t count, CDBResultList& out,
                    int32_t dbMode, int32_t kind);
    // The texts of the named columns of every row of a named statement, for a reader that keeps no
    // record: no page of it continues, and a page's read-ahead does not answer it. A failure throws
    // as fastSelect's does.
    void fastSelectValues(const std::string& statement, const hlx::CStringMap& arguments,
                          const std::vector<std::string>& columns, std::vector<std::vector<std::string>>& rows,
                          int32_t dbMode, int32_t kind);
    // A statement of one value.
    bool fastDerived(const std::string& statement, const hlx::CStringMap& arguments, CDBResultList& out,
                     int32_t dbMode);

    // The stored record with the key, as the one record of the key statement.
    CDBResultPtr& create(CDBResultPtr& out, int32_t pk, int32_t dbMode);
    bool createTraverse(int32_t depth, bool flag, CDBResultList& out);
    // A new record of the table; the caller deletes the pointer.
    CDBResultPtr* _newRecord(bool flag);

    void setAccess(int32_t access, bool flag);
    void setAccessMode(int32_t mode);
    void setWriteAccessMode() { setAccessMode(2); }
    void cancelAccess();

    CPrstAttrFunctor& fromConverters() { return *m_fromConverters; }
    CPrstAttrFunctor& toConverters() { return *m_toConverters; }
    CDBTypeStringMap& columnTypes() { return m_columnTypes; }
    std::string& pkStatement() { return m_pkStatement; }
    std::string& dbTable() { return *m_dbTable; }
    const std::string& tableName() const { return m_tableName; }
    CPrstDBSession* session() const { return m_session; }
    const tags_t& tags() const { return m_tags; }
    // The statements that derived proxies generate from templates; empty here.
    tags_t& genericSpecs() { return m_genericSpecs; }
    const std::string& traverseSource() const { return m_traverseSource; }
    // Whether the session's controller has the table group and it lists this table.
    bool inTableGroup(const std::string& group) const;

    // The next page of the current fast statement; false when the plug-in failed.
    bool _fastSelectNext(int32_t count, CDBResultList& out);

protected:
    // Whether a fast select of the statement with these arguments can find no row, so that it returns
    // none without asking the plug-in; its next page is empty too. None here.
    virtual bool _selectsNothing(const std::string& statement, const hlx::CStringMap& arguments) {
        return false;
    }
    // Under its own name; an existing entry stays.
    void _registerTag(const CDBTagSpecs& specs);
    void _addStatementSet(const CDBTagSpecs& specs) { _registerTag(specs); }
    // Opened by the first operation that prepares.
    void _deferTag(const CDBTagSpecs& specs) { m_deferredTags.push_back(specs); }
    void _setPkStatement(const std::string& name) { m_pkStatement = name; }
    void _setTraverseSource(const std::string& name) { m_traverseSource = name; }
    CPrstFacadePtr _facade() const;

private:
    void _prepareStatements();
    bool _ensureTag(CDBTagSpecs& specs);
    std::string _pkCondition(int32_t pk, const std::string& where) const;
    bool _select(int32_t pk, const std::string& where, int32_t dbMode, CDBResultList& out, int32_t count);
    bool _selectTraverse(int32_t pk, int32_t depth, const std::string& where, const CPrstSelectArgs& selectArgs,
                         int32_t dbMode, int32_t count, CDBResultList& out);
    bool _selectNext(CDBResultList& out, int32_t count);
    uint32_t _selectCount(const std::string& where, int32_t dbMode);
    uint32_t _selectCountTraverse(int32_t depth, const std::string& where, const std::string& traverseArgument,
                                  int32_t dbMode);
    uint32_t _getCountResult(const CDBResultList& list);
    // The tag that runs the statement, opened; throws when it is unknown or does not open.
    std::string _statementTag(const std::string& statement, const hlx::CStringMap& arguments);
    std::string _openGenericTag(const std::string& statement, const hlx::CStringMap& arguments);
    // Keeps the calling thread's stacked failures as the reason the tag is refused from now on.
    void _recordUnusable(const std::string& tag);
    std::string _recordKey(const CDBResultPtr& record) const;

    CDBTypeStringMap m_columnTypes;
    CPrstDBSession* m_session;
    std::string m_tableName;
    std::unique_ptr<std::string> m_dbTable;
    std::string m_pkStatement;
    std::unique_ptr<CPrstAttrFunctor> m_fromConverters;
    std::unique_ptr<CPrstAttrFunctor> m_toConverters;
    std::string m_traverseSource;
    CDBQuerySpec m_lastSelect;
    CDBQuerySpec m_lastFastSelect;
    tags_t m_genericSpecs;
    tags_t m_tags;
    bool m_tagsPrepared = false;
    std::vector<CDBTagSpecs> m_deferredTags;
    bool m_lastSelectFast = false;
    // The last fast select found nothing without running.
    bool m_fastSelectEmpty = false;
    std::map<std::string, std::string> m_unusable;
};
