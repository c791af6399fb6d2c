/*
 * Runs record operations on one table by building a query and passing it to the session's facade,
 * and throws when the facade reports failure. Selects take one of three routes: a traverse when a
 * depth is given, a conditional select when there is a where text, and otherwise a named
 * statement. A named statement is first turned into an opened tag, and one that failed to open is
 * refused from then on. The last queries are kept as members, because the next-page calls continue
 * them, so the order of calls on a proxy matters. Deferred statements are opened once, before the
 * first operation that needs them.
 */
#include "oodb_persistence/CPrstDBProxy.h"

#include "extended/CExceptionFacade.h"
#include "extended/CMasterController.h"
#include "oodb/CDBConditionText.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBException.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBRowRange.h"
#include "oodb_persistence/CDBTableGroupFileReader.h"
#include "oodb_persistence/CPrstAttrFunctor.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstInconsistency.h"
#include "oodb_persistence/CPrstPrefetch.h"
#include "oodb_persistence/CPrstSelectArgs.h"

#include <cerrno>
#include <cstdlib>

namespace {

// A query of every column of the table (or of the named statement).
CDBQuerySpec tableQuery(const std::string& target, const std::string& condition, int32_t kind) {
    // The target is a table for plain selects and counts. Statement callers pass a statement name
    // first and then overwrite it with the tag that _statementTag returns.
    CDBQuerySpec query;
    query.setTarget(target);
    query.setCondition(condition);
    query.setColumns("*");
    query.setResultKind(kind);
    return query;
}

} // namespace

CPrstDBProxy::CPrstDBProxy(const std::string& tableName, const CDBTypeStringMap& columnTypes,
                           CPrstDBSession* session)
    : m_columnTypes(columnTypes), m_session(session), m_tableName(tableName),
      m_fromConverters(std::make_unique<CPrstAttrFunctor>()), m_toConverters(std::make_unique<CPrstAttrFunctor>()) {
    // The proxy owns the string the facade returns, and later calls name the table by it. The
    // session must therefore have its facade before a proxy is made.
    m_dbTable.reset(_facade()->dbTableName(session->databasePath(), tableName));
    // With no name from the plug-in the framework's own table name is used, so m_dbTable is never
    // null once the constructor is done and dbTable() can dereference it.
    if (!m_dbTable)
        m_dbTable = std::make_unique<std::string>(tableName);
}

CPrstDBProxy::~CPrstDBProxy() = default;

CPrstFacadePtr CPrstDBProxy::_facade() const {
    return m_session->facade();
}

// Serves the failure messages only. A null record or one without a key column gives "-1", so that
// building the message cannot itself fail on the record that caused it.
std::string CPrstDBProxy::_recordKey(const CDBResultPtr& record) const {
    if (record.isNull() || !record->exists(PRIMARY_KEY_NAME()))
        return "-1";
    return record->get(PRIMARY_KEY_NAME());
}

bool CPrstDBProxy::refresh(CDBResultPtr& record, int32_t dbMode) {
    _prepareStatements();
    if (!_facade()->refreshRecord(record, dbMode))
        hlx::raise<CDBException<14>>(
            HLX_SITE("CPrstDBProxy::refresh"), HLX_MSG("Cannot refresh clone."),
            HLX_MSG("Unable to refresh record with primary key %1 in table '%2'.").push(_recordKey(record)).push(dbTable()));
    return true;
}

bool CPrstDBProxy::commit(CDBResultPtr& record, int32_t dbMode) {
    _prepareStatements();
    if (!_facade()->commitRecord(record, dbMode))
        hlx::raise<CDBException<14>>(
            HLX_SITE("CPrstDBProxy::commit"), HLX_MSG("Cannot commit clone."),
            HLX_MSG("Unable to commit record with primary key %1 in table '%2'.").push(_recordKey(record)).push(dbTable()));
    return true;
}

bool CPrstDBProxy::rollback(CDBResultPtr& record, int32_t dbMode) {
    _prepareStatements();
    if (!_facade()->rollbackRecord(record, dbMode))
        hlx::raise<CDBException<14>>(HLX_SITE("CPrstDBProxy::rollback"), HLX_MSG("Cannot roll back clone."),
                                     HLX_MSG("Unable to roll back record with primary key %1 in table '%2'.")
                                         .push(_recordKey(record))
                                         .push(dbTable()));
    return true;
}

// Depth decides before the where text: depth 2 with a condition goes to the traverse, which
// applies the condition as well, while depth 0 with the same condition goes to _select.
bool CPrstDBProxy::select(int32_t depth, const std::string& where, const CPrstSelectArgs& selectArgs, int32_t dbMode,
                          CDBResultList& out, int32_t count) {
    // Cleared before anything runs, so that selectNext continues m_lastSelect after a traverse or
    // a conditional select.
    m_lastSelectFast = false;
    _prepareStatements();
    if (depth > 0)
        return _selectTraverse(-1, depth, where, selectArgs, dbMode, count, out);
    if (!where.empty())
        return _select(-1, where, dbMode, out, count);
    hlx::CStringMap arguments;
    // Key -1 stands for no particular key, as it does in _pkCondition.
    arguments.set(PRIMARY_KEY_NAME(), int32_t(-1));
    // The fast path runs with mode 2 whatever the caller asked.
    fastSelect(FAST_SELECT_PK_GT(), arguments, count, out, 2, 2);
    // Must come after the call, because fastSelect clears the flag at its start. If it throws, the
    // flag stays false.
    m_lastSelectFast = true;
    return true;
}

bool CPrstDBProxy::selectByPK(int32_t pk, int32_t depth, const std::string& where, const CPrstSelectArgs& selectArgs,
                              int32_t dbMode, CDBResultList& out, int32_t count) {
    m_lastSelectFast = false;
    _prepareStatements();
    if (depth > 0)
        return _selectTraverse(pk, depth, where, selectArgs, dbMode, count, out);
    if (!where.empty())
        return _select(pk, where, dbMode, out, count);
    hlx::CStringMap arguments;
    arguments.set(PRIMARY_KEY_NAME(), pk);
    // The caller's count is not used here: one key asks for one row. The caller's dbMode is passed
    // on, unlike in the whole-table case of select.
    return fastSelect(SELECT_WITH_PRIMARY_KEY(), arguments, 1, out, dbMode, 3);
}

bool CPrstDBProxy::selectNext(CDBResultList& out, int32_t count) {
    // The two kinds of select keep their queries in different members, and this flag alone decides
    // which of them is continued.
    if (m_lastSelectFast)
        return _fastSelectNext(count, out);
    return _selectNext(out, count);
}

bool CPrstDBProxy::_fastSelectNext(int32_t count, CDBResultList& out) {
    // The last fast select was answered without a query, so m_lastFastSelect is blank and there is
    // nothing to continue. The list is left as the caller passed it.
    if (m_fastSelectEmpty)
        return true;
    // A failed page is never taken for the end of the rows.
    if (!_facade()->fastSelectNext(m_lastFastSelect, out, 4, 0, count, dbTable()))
        hlx::raise<CDBException<14>>(HLX_SITE("CPrstDBProxy::_fastSelectNext"),
                                     HLX_MSG("Cannot select next in table '%1'.").push(dbTable()),
                                     HLX_MSG("The operation failed."));
    return true;
}

bool CPrstDBProxy::_selectNext(CDBResultList& out, int32_t count) {
    // Continues whatever m_lastSelect holds, whether _select or _selectTraverse left it there.
    if (!_facade()->selectNext(m_lastSelect, out, 3, 0, SORT_ASCENDING(), SELECTED_TAG_SORT(), count, dbTable()))
        hlx::raise<CDBException<14>>(HLX_SITE("CPrstDBProxy::_selectNext"),
                                     HLX_MSG("Cannot select next in table '%1'.").push(dbTable()),
                                     HLX_MSG("The operation failed."));
    return true;
}

std::string CPrstDBProxy::_pkCondition(int32_t pk, const std::string& where) const {
    // A key of -1 selects all keys from 0 up. With pk 7 and the text "T.A = 1 OR T.B = 2" the
    // result is "(T.A = 1 OR T.B = 2) AND T.PK = 7"; without a text it is just "T.PK = 7".
    const std::string key = pk == -1 ? "T.PK >= 0" : "T.PK = " + std::to_string(pk);
    if (where.empty())
        return key;
    // In parentheses, so that an OR in the caller's text cannot reach rows of other keys; a text that
    // closes them itself would escape them, and only balances with them, out of the back end's sight.
    if (!CDBConditionText::balanced(where))
        hlx::raise<CPrstException<14>>(HLX_SITE("CPrstDBProxy::_pkCondition"),
                                       HLX_MSG("Condition refused for table '%1'.").push(*m_dbTable),
                                       HLX_MSG("Unbalanced parentheses."));
    return "(" + where + ") AND " + key;
}

bool CPrstDBProxy::_select(int32_t pk, const std::string& where, int32_t dbMode, CDBResultList& out, int32_t count) {
    // The query is built in a local and becomes m_lastSelect only after it succeeded, so
    // selectNext continues the very query that was run.
    CDBQuerySpec query = tableQuery(dbTable(), _pkCondition(pk, where), CDBQuerySpec::RESULT_ROWS);
    if (!_facade()->select(query, out, dbMode, 0, SORT_ASCENDING(), PRIMARY_KEY_NAME(), count, dbTable())) {
        // Dropped so that a next page cannot go on with the rows of an earlier select after this
        // one failed.
        m_lastSelect = CDBQuerySpec();
        hlx::raise<CDBException<14>>(HLX_SITE("CPrstDBProxy::_select"),
                                     HLX_MSG("Cannot execute select in table '%1'.").push(dbTable()),
                                     HLX_MSG("The operation failed."));
    }
    m_lastSelect.swap(query);
    return true;
}

bool CPrstDBProxy::_selectTraverse(int32_t pk, int32_t depth, const std::string& where,
                                   const CPrstSelectArgs& selectArgs, int32_t dbMode, int32_t count,
                                   CDBResultList& out) {
    // The where text and the traverse argument are separate: the first limits rows through the
    // condition here, the second comes from the select arguments and goes along with the traverse
    // source that the derived proxy set.
    CDBQuerySpec query = tableQuery(dbTable(), _pkCondition(pk, where), CDBQuerySpec::RESULT_ROWS);
    const CPrstSelectArgs args(selectArgs);
    query.setTraverseArgument(args.where());
    query.setTraverseSource(m_traverseSource);
    // Order and column fall back independently. Arguments that name only a column sort by it in
    // ascending order, and arguments that name neither sort by primary key ascending.
    const std::string order = args.sortOrder().empty() ? SORT_ASCENDING() : args.sortOrder();
    const std::string column = args.sortColumn().empty() ? PRIMARY_KEY_NAME() : args.sortColumn();
    CDBRowRange range(args.firstRow(), args.lastRow());
    if (!_facade()->selectTraverse(query, out, dbTable(), dbMode, depth, order, column, &range, count, 0)) {
        m_lastSelect = CDBQuerySpec();
        hlx::raise<CDBException<14>>(HLX_SITE("CPrstDBProxy::_selectTraverse"),
                                     HLX_MSG("Cannot execute select traverse from table '%1'.").push(dbTable()),
                                     HLX_MSG("The operation failed."));
    }
    // The next page continues this select.
    m_lastSelect.swap(query);
    return true;
}

uint32_t CPrstDBProxy::count(int32_t depth, const std::string& where, const std::string& traverseArgument,
                             int32_t dbMode) {
    // A count leaves the select that the next page continues alone.
    _prepareStatements();
    // A negative depth counts as no traverse, the same as 0. The traverse argument is then
    // ignored.
    if (depth <= 0)
        return _selectCount(where, dbMode);
    return _selectCountTraverse(depth, where, traverseArgument, dbMode);
}

uint32_t CPrstDBProxy::_selectCount(const std::string& where, int32_t dbMode) {
    // Key -1 counts over all keys from 0 up, narrowed by the where text if there is one. The query
    // stays local, which is what keeps m_lastSelect untouched.
    CDBQuerySpec query = tableQuery(dbTable(), _pkCondition(-1, where), CDBQuerySpec::RESULT_VALUE);
    CDBResultList list;
    if (!_facade()->selectCount(query, list, dbMode, dbTable()))
        hlx::raise<CDBException<14>>(HLX_SITE("CPrstDBProxy::_selectCount"),
                                     HLX_MSG("Cannot select in table '%1'.").push(dbTable()),
                                     HLX_MSG("The operation failed."));
    return _getCountResult(list);
}

uint32_t CPrstDBProxy::_selectCountTraverse(int32_t depth, const std::string& where,
                                            const std::string& traverseArgument, int32_t dbMode) {
    CDBQuerySpec query = tableQuery(dbTable(), _pkCondition(-1, where), CDBQuerySpec::RESULT_VALUE);
    query.setTraverseArgument(traverseArgument);
    query.setTraverseSource(m_traverseSource);
    CDBResultList list;
    if (!_facade()->selectCountTraverse(query, list, dbTable(), dbMode, depth))
        hlx::raise<CDBException<14>>(HLX_SITE("CPrstDBProxy::_selectCountTraverse"),
                                     HLX_MSG("Cannot select traverse count in table '%1'.").push(dbTable()),
                                     HLX_MSG("The operation failed."));
    return _getCountResult(list);
}

// Accepts exactly one valid row with a COUNT column whose text is a whole number in the 32-bit
// range. Anything else throws, so a caller never gets 0 for a count that could not be read.
uint32_t CPrstDBProxy::_getCountResult(const CDBResultList& list) {
    if (list.size() == 1 && list.at(0).valid() && list.at(0)->exists("COUNT")) {
        const std::string& text = list.at(0)->get("COUNT");
        char* end = nullptr;
        // strtoull sets errno on overflow but does not clear it on success, so a value left by an
        // earlier call would make a good count look bad.
        errno = 0;
        const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
        // Each test stops a different text: an empty one, which would also end at the terminator;
        // "-5", which strtoull accepts and wraps round; "12x", where parsing stops at the x; a
        // number beyond 64 bits, through errno; and "4294967296", which parses but is one more
        // than UINT32_MAX. "42" passes and gives 42.
        if (!text.empty() && text[0] != '-' && *end == '\0' && errno == 0 && value <= UINT32_MAX)
            return static_cast<uint32_t>(value);
    }
    hlx::raise<CPrstException<14>>(HLX_SITE("CPrstDBProxy::_getCountResult"),
                                   HLX_MSG("Cannot retrieve number of rows in table '%1'.").push(dbTable()),
                                   HLX_MSG("The operation failed."));
}

// Tries three sources in turn: rows that the session's prefetch already holds, the derived proxy's
// knowledge that nothing can match, and last the facade. Only the last leaves a query that
// _fastSelectNext can continue.
bool CPrstDBProxy::fastSelect(const std::string& statement, const hlx::CStringMap& arguments, int32_t count,
                              CDBResultList& out, int32_t dbMode, int32_t kind) {
    // Only select sets this flag again, after its own call. Whoever calls fastSelect directly gets
    // further pages from _fastSelectNext, not from selectNext.
    m_lastSelectFast = false;
    // A page's bulk read has the rows already; they are all there, so no next page follows.
    if (CPrstPrefetch* prefetch = m_session->prefetch();
        prefetch != nullptr && prefetch->take(dbTable(), statement, arguments, out)) {
        // Marks that no further page exists, not that this one had no rows.
        m_fastSelectEmpty = true;
        m_lastFastSelect = CDBQuerySpec();
        return true;
    }
    // Assigned on each run that gets here, so a true value from an earlier select does not
    // suppress the next pages of this one.
    m_fastSelectEmpty = _selectsNothing(statement, arguments);
    if (m_fastSelectEmpty) {
        m_lastFastSelect = CDBQuerySpec();
        return true;
    }
    CDBQuerySpec query = tableQuery(statement, std::string(), CDBQuerySpec::RESULT_ROWS);
    query.setArguments(arguments);
    // Replaces the statement name with the tag that is open in the facade; for a generic statement
    // that is the name of the generated instance. It throws when there is no usable tag, before
    // the select is sent.
    query.setTarget(_statementTag(statement, arguments));
    if (!_facade()->fastSelect(query, out, dbMode, 0, count, dbTable(), kind)) {
        // As in _select, a failed run must not leave an older query for the next page to continue.
        m_lastFastSelect = CDBQuerySpec();
        hlx::raise<CDBException<14>>(HLX_SITE("CPrstDBProxy::fastSelect"),
                                     HLX_MSG("Cannot fast select in table '%1'.").push(dbTable()),
                                     HLX_MSG("The operation failed."));
    }
    m_lastFastSelect.swap(query);
    return true;
}

// Works on a local query and leaves the paging members alone, so it can run between two pages of a
// fast select without disturbing them. When nothing can match, rows is left as it was passed in.
void CPrstDBProxy::fastSelectValues(const std::string& statement, const hlx::CStringMap& arguments,
                                    const std::vector<std::string>& columns,
                                    std::vector<std::vector<std::string>>& rows, int32_t dbMode, int32_t kind) {
    if (_selectsNothing(statement, arguments))
        return;
    CDBQuerySpec query = tableQuery(statement, std::string(), CDBQuerySpec::RESULT_ROWS);
    query.setArguments(arguments);
    query.setTarget(_statementTag(statement, arguments));
    if (!_facade()->fastSelectValues(query, columns, rows, dbMode, dbTable(), kind))
        hlx::raise<CDBException<14>>(HLX_SITE("CPrstDBProxy::fastSelectValues"),
                                     HLX_MSG("Cannot fast select in table '%1'.").push(dbTable()),
                                     HLX_MSG("The operation failed."));
}

bool CPrstDBProxy::fastDerived(const std::string& statement, const hlx::CStringMap& arguments, CDBResultList& out,
                               int32_t dbMode) {
    // The previous fast select is forgotten before this one runs, and this query is not kept
    // either. Neither the prefetch nor _selectsNothing is consulted here.
    m_lastSelectFast = false;
    m_lastFastSelect = CDBQuerySpec();
    m_fastSelectEmpty = false;
    CDBQuerySpec query = tableQuery(statement, std::string(), CDBQuerySpec::RESULT_VALUE);
    query.setArguments(arguments);
    query.setTarget(_statementTag(statement, arguments));
    if (!_facade()->fastSelect(query, out, dbMode, 0, 10, dbTable(), 2))
        hlx::raise<CDBException<14>>(HLX_SITE("CPrstDBProxy::fastDerived"),
                                     HLX_MSG("Cannot derive column value in table '%1'.").push(dbTable()),
                                     HLX_MSG("The operation failed."));
    return true;
}

// Resolves a statement in a fixed order: generic or not, refused earlier, registered, opened. The
// first failure to open throws CDBException<1>; later calls throw CPrstException<1> with the
// recorded reason and do not try to compile again.
std::string CPrstDBProxy::_statementTag(const std::string& statement, const hlx::CStringMap& arguments) {
    std::string tag;
    // The tag filled in here is not used: the generic branch works out its own name, and the other
    // branch overwrites it with the statement.
    if (_isGenericStatement(statement, arguments, tag))
        return _openGenericTag(statement, arguments);
    tag = statement;
    // Looked up before m_tags, since a refused tag stays registered there. Entries are not
    // removed, so a refusal lasts as long as the proxy.
    const auto refused = m_unusable.find(tag);
    if (refused != m_unusable.end())
        hlx::raise<CPrstException<1>>(HLX_SITE("CPrstDBProxy::fastSelect"),
                                      HLX_MSG("Precompiled statement %1, deemed unusable.").push(tag),
                                      HLX_MSG("Error when compiled: %1").push(refused->second));
    // Only registered tags are found. A derived proxy that merely defers a statement and does not
    // register it cannot have it run by name.
    const auto found = m_tags.find(tag);
    if (found == m_tags.end())
        hlx::raise<CPrstException<14>>(HLX_SITE("CPrstDBProxy::_statementTag"),
                                       HLX_MSG("Unable to find tag for precompiled statement '%1'.").push(statement),
                                       HLX_MSG("No such tag."));
    if (!_ensureTag(found->second)) {
        _recordUnusable(tag);
        hlx::raise<CDBException<1>>(HLX_SITE("CPrstDBProxy::fastSelect"),
                                    HLX_MSG("Unable to open precompiled statement '%1'.").push(tag),
                                    HLX_MSG("Statement didn't compile."));
    }
    return tag;
}

std::string CPrstDBProxy::_openGenericTag(const std::string& statement, const hlx::CStringMap& arguments) {
    // Filled in by _genericTagName and then handed to _genericTagSpecs, so the name and the
    // generated statement agree on the number of values.
    int32_t values = 0;
    const std::string tag = _genericTagName(statement, arguments, values);
    const auto refused = m_unusable.find(tag);
    if (refused != m_unusable.end())
        hlx::raise<CPrstException<1>>(
            HLX_SITE("CPrstDBProxy::fastSelect"),
            HLX_MSG("Generic precompiled statement <%1,%2>, deemed unusable.").push(statement).push(tag),
            HLX_MSG("Error when compiled: %1").push(refused->second));
    // An instance is generated once per name and kept in m_tags; later calls that yield the same
    // name reuse it.
    auto found = m_tags.find(tag);
    if (found == m_tags.end()) {
        CDBTagSpecs specs(tag, 0);
        _genericTagSpecs(statement, values, specs);
        // The iterator points at the stored copy, so _ensureTag below works on the entry in the
        // map and not on the local specs.
        found = m_tags.emplace(tag, specs).first;
    }
    if (!_ensureTag(found->second)) {
        _recordUnusable(tag);
        hlx::raise<CDBException<1>>(
            HLX_SITE("CPrstDBProxy::fastSelect"),
            HLX_MSG("Unable to open generic precompiled statement <%1,%2>.").push(statement).push(tag),
            HLX_MSG("Statement didn't compile."));
    }
    return tag;
}

void CPrstDBProxy::_recordUnusable(const std::string& tag) {
    // Without a master controller the text stays empty. The tag is refused all the same, because
    // the check looks for the key and not for the text.
    std::string text;
    if (CMasterController* host = m_session->controller()->masterController())
        host->exceptionFacade()->text(text);
    m_unusable[tag] = text;
}

// Returns the caller's own out pointer, set to the record found. It throws unless exactly one
// record has the key.
CDBResultPtr& CPrstDBProxy::create(CDBResultPtr& out, int32_t pk, int32_t dbMode) {
    if (CPrstPrefetch* prefetch = m_session->prefetch()) {
        std::vector<CDBResultPtr> read;
        // Prefetched rows count only if there is exactly one. None or several fall through to the
        // key statement, whose check below reports the inconsistency.
        if (prefetch->take(dbTable(), SELECT_WITH_PRIMARY_KEY(), PRIMARY_KEY_NAME(), pk, read) && read.size() == 1) {
            out = read.front();
            return out;
        }
    }
    // Runs the key statement that the derived proxy set, by its own name and without
    // _statementTag. That is why the deferred statements are prepared here before the select.
    CDBQuerySpec query = tableQuery(m_pkStatement, std::string(), CDBQuerySpec::RESULT_ROWS);
    query.setArgument(PRIMARY_KEY_NAME(), std::to_string(pk));
    _prepareStatements();
    CDBResultList list;
    // Two rows, so that a duplicate key shows.
    if (!_facade()->fastSelect(query, list, dbMode, 0, 2, dbTable(), 3))
        hlx::raise<CDBException<14>>(
            HLX_SITE("CPrstDBProxy::create"), HLX_MSG("Cannot create a clone from an existing database record."),
            HLX_MSG("Unable to find record with primary key %1 in table '%2'.").push(pk).push(dbTable()));
    // A size of 0 means that the key is missing and 2 that it is not unique. Because of the limit
    // above, 2 can also stand for more than two rows.
    if (list.size() != 1)
        raiseInconsistency<CDBException<14>>(m_session, HLX_SITE("CPrstDBProxy::create"),
                                             static_cast<uint32_t>(list.size()), dbTable(), pk);
    out = list.at(0);
    return out;
}

bool CPrstDBProxy::createTraverse(int32_t depth, bool flag, CDBResultList& out) {
    _prepareStatements();
    // The flag marks records of an object that is not persistent, as with _newRecord.
    if (!_facade()->createTraverse(dbTable(), m_traverseSource, out, 1, depth, flag, 0))
        hlx::raise<CDBException<14>>(HLX_SITE("CPrstDBProxy::createTraverse"),
                                     HLX_MSG("Cannot create new database records."),
                                     HLX_MSG("Unable to create a new nested record in table '%1'.").push(dbTable()));
    return true;
}

CDBResultPtr* CPrstDBProxy::_newRecord(bool flag) {
    _prepareStatements();
    return _facade()->newRecord(flag, dbTable(), 0);
}

// The back end takes access 0 as the start of the facade's one write transaction, mode 2 as its
// commit and cancelAccess as its roll-back; the controller notes which is in force, so that
// whole-object commits know whether to open it themselves. A begin counts whether or not it succeeds
// (the cancel that follows a failure ends it); a commit only once it went through: one that fails
// leaves the access open for the caller's cancel, which gives the objects back what it undid.
void CPrstDBProxy::setAccess(int32_t access, bool flag) {
    if (access == 0)
        m_session->controller()->_beginWriteAccess();
    _facade()->setAccess(dbTable(), access, flag);
}

void CPrstDBProxy::setAccessMode(int32_t mode) {
    _facade()->setAccessMode(dbTable(), mode);
    if (mode == 2)
        m_session->controller()->_endWriteAccess(true);
}

void CPrstDBProxy::cancelAccess() {
    // The controller is told first, so it hears of the end of the access even if the facade's
    // roll-back throws.
    m_session->controller()->_endWriteAccess(false);
    _facade()->cancelAccess(dbTable());
}

bool CPrstDBProxy::inTableGroup(const std::string& group) const {
    // A controller without a group reader gives false. The group must be known before find is
    // called, and the name compared is the plug-in's, not tableName().
    const CDBTableGroupFileReader* groups = m_session->controller()->tableGroupReader();
    return groups != nullptr && groups->hasGroup(group) && groups->find(group).contains(*m_dbTable);
}

void CPrstDBProxy::_registerTag(const CDBTagSpecs& specs) {
    m_tags.emplace(specs.name(), specs);
}

void CPrstDBProxy::_prepareStatements() {
    if (m_tagsPrepared)
        return;
    // Tried once per proxy, whatever the outcome; a statement that stays closed fails where it is run.
    m_tagsPrepared = true;
    // Stops at the first statement that does not open. The failure is not put in m_unusable, so a
    // registered statement is tried again when it is run by name.
    for (CDBTagSpecs& specs : m_deferredTags)
        if (!_ensureTag(specs))
            break;
}

// Asks the facade instead of keeping a flag here. Sessions of one controller share the facade, so
// a statement may be open already without this proxy having opened it.
bool CPrstDBProxy::_ensureTag(CDBTagSpecs& specs) {
    CPrstFacadePtr facade = _facade();
    if (facade->hasStatement(dbTable(), specs))
        return true;
    return facade->openStatement(dbTable(), specs);
}
