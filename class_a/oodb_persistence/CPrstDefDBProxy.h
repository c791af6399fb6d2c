#pragma once

#include "oodb_persistence/CPrstDBProxy.h"

#include <map>
#include <memory>
#include <string>

class CIDBFacade;
class CIPrstConverter;

// The proxy that every table gets by default: the table's default set of named statements, the
// converters of each column chosen by its type token, and the table's number in its context.
class CPrstDefDBProxy : public CPrstDBProxy {
public:
    // A proxy mode other than 0 defers the statements that the build would open to the first
    // operation.
    CPrstDefDBProxy(const std::string& tableName, const CDBTypeStringMap& columnTypes, int32_t proxyMode,
                    CPrstDBSession* session);
    ~CPrstDefDBProxy() override;

    // Reads the table number, builds and registers the default statements, opens or defers those
    // that are opened at once, and sets the column converters. With createFlag, a failed write test
    // sends status 2 and gives false.
    bool _buildStatements(CPrstTableSeqNrPtr& tableCounter, int32_t extra, int32_t createFlag,
                          const std::set<std::string>& names) override;
    void _setColumnConverters(const CDBTypeStringMap& columnDefinitions) override;
    bool _isGenericStatement(const std::string& statement, const hlx::CStringMap& arguments,
                             std::string& tag) override;
    void _genericTagSpecs(const std::string& statement, int32_t count, CDBTagSpecs& specs) override;
    std::string _genericTagName(const std::string& statement, const hlx::CStringMap& arguments,
                                int32_t& count) override;
    int32_t tableNumber() override { return m_tableNumber; }
    virtual void _registerConverters();

    // Creates and removes "<table without its double quotes>zz" in the working folder; a failure is
    // stacked on the calling thread and gives false.
    bool writeDB(const std::string& dbTable);

    // Opens the statement now, or defers it when the proxy mode is not 0; a refusal throws.
    void _openIfReq(CIDBFacade& facade, const std::string& dbTable, CDBTagSpecs& specs);
    // One statement into the set, named after it.
    void _addStatementSpec(const std::string& argNames, const std::string& argTypes, const std::string& statement,
                           CDBTagSpecs& specs, int32_t tableNumber, int32_t transactionKind,
                           int32_t cursorClause, int32_t statementType, int32_t cursorNumber);
    int32_t _nextStatementNumber() { return ++m_tagCounter; }
    bool _inTableGroup(const std::string& group) const { return inTableGroup(group); }
    int32_t proxyMode() const { return m_proxyMode; }

private:
    using converters_t = std::map<std::string, std::unique_ptr<CIPrstConverter>>;

    // Registers the column's converters under the name; a token without converters registers none.
    void _setConverters(const std::string& column, const std::string& token);

    converters_t m_fromByToken;
    converters_t m_toByToken;
    int32_t m_tagCounter = 0;
    int32_t m_proxyMode;
    int32_t m_tableNumber = -1;
};
