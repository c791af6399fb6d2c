#pragma once

#include "standard/CStringMap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// A statement adapter's description: "placeholder_templ" and one entry per adapter part.
using CDBAdapterInfo = std::map<std::string, hlx::CStringMap>;

// One precompiled statement of a table (a "tag"): its template, its arguments, how the back end
// prepares and runs it, and its table. It crosses to the database plug-in, so the fields keep
// their order.
class CDBTagSpec {
public:
    CDBTagSpec();
    // Deep: the copy gets its own adapter info.
    CDBTagSpec(const CDBTagSpec& other);
    CDBTagSpec& operator=(const CDBTagSpec& other);
    virtual ~CDBTagSpec();

    void swap(CDBTagSpec& other) noexcept;

    const std::string& statement() const { return m_statement; }
    const std::string& argNames() const { return m_argNames; }
    const std::string& argTypes() const { return m_argTypes; }
    const std::string& name() const { return m_name; }
    void setStatement(const std::string& statement) { m_statement = statement; }
    void setArgNames(const std::string& argNames) { m_argNames = argNames; }
    void setArgTypes(const std::string& argTypes) { m_argTypes = argTypes; }
    void setName(const std::string& name) { m_name = name; }

    // -1: no fixed cursor; the table interface draws a running number.
    int32_t cursorNumber() const { return m_cursorNumber; }
    // 0 appends the column names, 1 the cursor name, 2 and 3 leave the text as it is.
    int32_t cursorClause() const { return m_cursorClause; }
    int32_t statementType() const { return m_statementType; }
    int32_t transactionKind() const { return m_transactionKind; }
    // -1 keeps the table interface's current number.
    int32_t tableNumber() const { return m_tableNumber; }
    void setCursorNumber(int32_t number) { m_cursorNumber = number; }
    void setCursorClause(int32_t clause) { m_cursorClause = clause; }
    void setStatementType(int32_t type) { m_statementType = type; }
    void setTransactionKind(int32_t kind) { m_transactionKind = kind; }
    void setTableNumber(int32_t number) { m_tableNumber = number; }

    // Null when the statement has no adapter.
    CDBAdapterInfo* adapterInfo() const { return m_adapterInfo.get(); }
    // Takes the map, freeing one held before.
    void setAdapterInfo(CDBAdapterInfo* info);

private:
    std::string m_statement;
    std::string m_argNames;
    std::string m_argTypes;
    std::string m_name;
    int32_t m_cursorNumber = -1;
    int32_t m_cursorClause = 3;
    int32_t m_statementType = 2;
    // Every builder sets it.
    int32_t m_transactionKind = 0;
    int32_t m_tableNumber = -1;
    std::unique_ptr<CDBAdapterInfo> m_adapterInfo;
};
