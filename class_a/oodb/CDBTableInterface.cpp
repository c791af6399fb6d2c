/*
 * Turns tag specs into precompiled statements for one table and keeps them by name, next to the
 * field maps that supply column names and types. create() picks a type map, gets a statement
 * object from the back end, expands the placeholders in the spec's text and prepares the result
 * between begin() and commit() or rollback() of the internal transaction. The object owns its
 * statements, the error code map and the internal transaction; the owner and the facade are only
 * borrowed. The numeric seeks end in the text forms that a subclass supplies.
 */
#include "oodb/CDBTableInterface.h"

#include "oodb/CDBAbstractFactoryThreadFacade.h"
#include "oodb/CDBBackEndProducts.h"
#include "oodb/CDBBaseSession.h"
#include "oodb/CDBCaseConverter.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBController.h"
#include "oodb/CDBException.h"
#include "oodb/CDBPrecompiledStatement.h"
#include "oodb/CDBTableInterfaceProxy.h"
#include "oodb/CDBTagSpec.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Every occurrence, left to right; a replacement that holds the placeholder is not expanded again.
void replaceEvery(std::string& text, const std::string& placeholder, const std::string& value) {
    // Each replacement shifts the rest of the text, so the next search starts at + value.size(),
    // not at + placeholder.size().
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

void replaceFirst(std::string& text, const std::string& placeholder, const std::string& value) {
    const size_t at = text.find(placeholder);
    if (at != std::string::npos)
        text.replace(at, placeholder.size(), value);
}

bool holdsPlaceholder(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The names in the map's own order, joined by ",".
std::string joinedNames(const CDBTypeStringMap& types) {
    std::string names;
    for (const auto& entry : types) {
        if (!names.empty())
            names += ',';
        names += entry.first;
    }
    return names;
}

// One item per name, the names sorted byte by byte, joined by "," and followed by one blank.
template <class F>
std::string sortedList(const CDBTypeStringMap& types, F item) {
    // For the names B and A, an item of name plus "=?" gives "A=?,B=? "; an empty map gives a
    // single blank. The name list and the "?" list are built from the same map, so they have
    // equally many items.
    std::vector<std::string> names;
    for (const auto& entry : types)
        names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            list += ',';
        list += item(names[i]);
    }
    return list + ' ';
}

} // namespace

// The owner must already hold its facade, because the initialiser list asks for it. Field names
// are stored in upper case, and create() does the same to the types it is given.
CDBTableInterface::CDBTableInterface(CDBTableInterfaceProxy* owner, const CDBTypeStringMap& firstFields,
                                     const CDBTypeStringMap& secondFields)
    : m_owner(owner), m_facade(owner->facade()) {
    m_facade->createInternalTransaction(m_internalTransaction);
    try {
        m_functionTypes = SQL_FUNCTION_TYPES();
        const CDBCaseConverter converter;
        m_firstFields = converter.upperKeys(firstFields);
        m_secondFields = converter.upperKeys(secondFields);
        m_facade->createErrorCodeMap(m_errorCodeMap);
    } catch (...) {
        // The destructor does not run for a constructor that fails.
        delete m_internalTransaction;
        throw;
    }
}

CDBTableInterface::~CDBTableInterface() {
    delete m_errorCodeMap;
    // The map stores plain pointers, so clearing it alone would free no statement.
    for (auto& entry : m_statements)
        delete entry.second;
    m_statements.clear();
    delete m_internalTransaction;
}

int32_t CDBTableInterface::statementNumber(const CDBTagSpec& spec) {
    // In 32 bits, wrapping as the back end's numbers do, without signed overflow.
    const auto number = [](int32_t group, int32_t offset) {
        return static_cast<int32_t>(100000u * static_cast<uint32_t>(group) + static_cast<uint32_t>(offset));
    };
    if (spec.cursorNumber() == -1) {
        ++m_statementCounter;
        if (spec.tableNumber() != -1)
            m_lastGroup = spec.tableNumber();
        // After 99999 the counter goes back to 0, so a group's numbers repeat after 100000 draws.
        m_statementCounter %= 100000;
        // Group 3 with counter 5 gives 300000 + 100000005 = 100300005, while cursor 5 of table 3
        // gives 300005 below. The large offset keeps the two kinds apart for the same group.
        return number(m_lastGroup, m_statementCounter + 100000000);
    }
    m_lastGroup = spec.tableNumber();
    return number(m_lastGroup, spec.cursorNumber());
}

bool CDBTableInterface::create(const std::string& name, const CDBTagSpec& spec, const CDBTypeStringMap& types) {
    // Holds just the columns while the text is built. Function words and key arguments join it
    // only after the lists are expanded, otherwise they would turn up as columns.
    CDBTypeStringMap typeMap;
    if (!types.empty())
        typeMap = CDBCaseConverter().upperKeys(types);
    else if (spec.statementType() == 0 || spec.statementType() == 3)
        typeMap = m_firstFields;
    else
        typeMap = m_secondFields;

    CDBPrecompiledStatement* created = nullptr;
    m_facade->createPrecompiledStatement(statementNumber(spec), spec.statementType(), created);
    if (created == nullptr)
        hlx::raise<CDBException<13>>(HLX_SITE("CDBTableInterface::create"),
                                     HLX_MSG("Cannot create statement for table '%1'.").push(m_owner->tableName()),
                                     HLX_MSG("The back end made no %1.").push("statement"));
    // From here on the statement is freed on every exit by exception, until _store() hands it to
    // the map.
    std::unique_ptr<CDBPrecompiledStatement> statement(created);
    statement->setStatementValue(m_internalTransaction->begin(spec.transactionKind()));

    std::string text = spec.statement();
    // Appended before the placeholders are expanded, so a table placeholder in the appended text
    // is replaced too.
    if (spec.cursorClause() == 0)
        text += ' ' + joinedNames(typeMap);
    else if (spec.cursorClause() == 1)
        text += ' ' + statement->ownText();
    const std::string& table = m_owner->tableName();
    replaceEvery(text, TABLE_PLACEHOLDER(), table);
    replaceEvery(text, UPPER_TABLE_PLACEHOLDER(), CDBCaseConverter().toUpper(table));

    // Has to be worked out while the field placeholders are still in the text, since the
    // replacements below remove them. Columns A and B with argument name ID give "A,B@ID"; without
    // field placeholders the list is just "@ID".
    std::string fieldList;
    if (holdsPlaceholder(text, FIELDS_PLACEHOLDER()) ||
        (holdsPlaceholder(text, FIELD_NAMES_PLACEHOLDER()) && holdsPlaceholder(text, FIELD_VALUES_PLACEHOLDER())))
        fieldList = joinedNames(typeMap);
    if (spec.argNames() != NO_KEY_DEFINED())
        fieldList += '@' + spec.argNames();

    replaceFirst(text, FIELDS_PLACEHOLDER(), sortedList(typeMap, [](const std::string& n) { return n + "=?"; }));
    replaceFirst(text, FIELD_NAMES_PLACEHOLDER(), sortedList(typeMap, [](const std::string& n) { return n; }));
    replaceFirst(text, FIELD_VALUES_PLACEHOLDER(),
                 sortedList(typeMap, [](const std::string&) { return std::string("?"); }));

    for (const auto& [word, token] : m_functionTypes)
        typeMap.set(word, token);
    // Names and types pair up by position, and the loop stops at the shorter list, so a surplus
    // name gets no type.
    std::vector<std::string> keyNames;
    std::vector<std::string> keyTypes;
    hlx::split(spec.argNames(), keyNames, ',');
    hlx::split(spec.argTypes(), keyTypes, ',');
    for (size_t i = 0; i < keyNames.size() && i < keyTypes.size(); ++i)
        if (keyNames[i] != NO_KEY_DEFINED())
            typeMap.set(keyNames[i], keyTypes[i]);

    if (!statement->prepare(name, text, fieldList, typeMap, spec.cursorClause(), statement->ownText())) {
        // The rollback is handed the statement, so it must run before reset() frees it.
        m_internalTransaction->rollback(spec.cursorClause(), statement.get());
        statement.reset();
        hlx::raise<CDBException<5>>(HLX_SITE("CDBTableInterface::create"),
                                    HLX_MSG("Unable to precompile statement '%1'.").push(text),
                                    HLX_MSG("Illegal arguments."), 0, hlx::CException::info);
    }
    // The commit comes before the name is checked. For a name already stored, the new statement is
    // prepared, committed and then dropped by _store(), and create() still returns true.
    m_internalTransaction->commit();
    _store(name, std::move(statement));
    return true;
}

void CDBTableInterface::_store(const std::string& name, std::unique_ptr<CDBPrecompiledStatement> statement) {
    if (m_statements.count(name) != 0) {
        // The first statement of the name stays; the new one goes.
        if (CDBBaseSession* session = m_owner->session(); session != nullptr && session->controller() != nullptr)
            session->controller()->logToHost(hlx::CException::error,
                                             HLX_MSG("Attempt to insert statement '%1' twice.").push(name));
        return;
    }
    // Ownership passes only after emplace() has succeeded; if it throws, the unique_ptr still
    // frees the statement.
    m_statements.emplace(name, statement.get());
    statement.release();
}

void CDBTableInterface::deleteStmnt(const std::string& name) {
    const auto it = m_statements.find(name);
    if (it == m_statements.end())
        hlx::raise<CDBException<7>>(HLX_SITE("CDBTableInterface::deleteStmnt"),
                                    HLX_MSG("Unable to find precompiled statement '%1'.").push(name),
                                    HLX_MSG("No such statement."));
    CDBPrecompiledStatement* statement = it->second;
    // Erased first, so the map does not hold a dangling pointer. Pointers that statement() gave
    // out earlier for this name are invalid afterwards.
    m_statements.erase(it);
    delete statement;
}

bool CDBTableInterface::hasStatement(const std::string& name) const {
    return m_statements.count(name) != 0;
}

CDBPrecompiledStatement* CDBTableInterface::statement(const std::string& name) const {
    const auto it = m_statements.find(name);
    return it != m_statements.end() ? it->second : nullptr;
}

// A subclass that overrides just the text form hides this overload from calls on the subclass
// type; call through the base type or add a using declaration.
int32_t CDBTableInterface::seek(double key) {
    return seek(_keyText(key));
}

int32_t CDBTableInterface::seekNext(double key) {
    return seekNext(_keyText(key));
}

std::string CDBTableInterface::_keyText(double key) {
    // Six decimals; a huge key has hundreds of digits before them.
    const int length = std::snprintf(nullptr, 0, "%lf", key);
    // The first call only measured: 42 becomes "42.000000", so length is 9. The size() + 1 below
    // makes room for the terminator, which lands on the string's own.
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%lf", key);
    return text;
}

// Only the second field maps count; differing first maps go unnoticed. Equal sizes plus a match
// for each entry rule out extra names on the other side.
bool CDBTableInterface::fieldMapsEqual(const CDBTableInterface& other) const {
    if (m_secondFields.size() != other.m_secondFields.size())
        return false;
    for (const auto& [name, token] : m_secondFields) {
        const auto it = other.m_secondFields.find(name);
        if (it == other.m_secondFields.end() || it->second != token)
            return false;
    }
    return true;
}
