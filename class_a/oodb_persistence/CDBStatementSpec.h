#pragma once

#include <cstdint>
#include <string>

// One named SQL statement of the statement spec file: its text, its arguments, the table group whose
// tables prepare it, and whether it is also prepared in the database when a table's proxy opens.
class CDBStatementSpec {
public:
    CDBStatementSpec() = default;
    CDBStatementSpec(const CDBStatementSpec& other) = default;
    CDBStatementSpec& operator=(const CDBStatementSpec& other) = default;
    virtual ~CDBStatementSpec();

    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& argNames() const { return m_argNames; }
    void setArgNames(const std::string& argNames) { m_argNames = argNames; }
    const std::string& argTypes() const { return m_argTypes; }
    void setArgTypes(const std::string& argTypes) { m_argTypes = argTypes; }
    const std::string& statement() const { return m_statement; }
    void setStatement(const std::string& statement) { m_statement = statement; }
    const std::string& functionName() const { return m_functionName; }
    void setFunctionName(const std::string& functionName) { m_functionName = functionName; }
    int32_t cursorNum() const { return m_cursorNum; }
    void setCursorNum(int32_t cursorNum) { m_cursorNum = cursorNum; }
    const std::string& description() const { return m_description; }
    void setDescription(const std::string& description) { m_description = description; }
    const std::string& group() const { return m_group; }
    void setGroup(const std::string& group) { m_group = group; }
    // The statement template that generates the statement; empty when the text is used as it stands.
    const std::string& genericArgs() const { return m_genericArgs; }
    void setGenericArgs(const std::string& genericArgs) { m_genericArgs = genericArgs; }
    bool precompile() const { return m_precompile; }
    void setPrecompile(bool precompile) { m_precompile = precompile; }

private:
    std::string m_name;
    std::string m_argNames;
    std::string m_argTypes;
    std::string m_statement;
    std::string m_functionName;
    int32_t m_cursorNum = 0;
    std::string m_description;
    std::string m_group;
    std::string m_genericArgs;
    bool m_precompile = false;
};
