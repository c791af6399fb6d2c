#pragma once

#include "oodb_persistence/CPrstDefDBProxy.h"
#include "prst_generic/CPrecmplStmntAdapter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class CDBStatementSpec;
class CPrstContext;
class CPrstDBSession;

// The proxy of a generic table: on top of the default statement set it prepares the statements of
// the statement spec file whose table group lists the table. A statement with generic_args is a
// template: it is never opened itself; a fast select that names it with a count ("DOM_ID_COUNT",
// "ACCESS_ID_COUNT", "KEY_COUNT" for K.PK IN a list of keys, or "NAME_COUNT" for T.NAME IN a list of
// names) gets its instance for that count, generated once and then reused.
class CGenericDBProxy : public CPrstDefDBProxy {
public:
    // The context is kept for the generic classes; the proxy itself does not use it.
    CGenericDBProxy(const std::string& tableName, const CDBTypeStringMap& columnTypes, int32_t proxyMode,
                    CPrstDBSession* session, CPrstContext* context);
    ~CGenericDBProxy() override;

    // The default statements, then the spec-file statements of the groups (all when the set is
    // empty) in the order of their names; true also when the default build gives up.
    bool _buildStatements(CPrstTableSeqNrPtr& tableCounter, int32_t extra, int32_t createFlag,
                          const std::set<std::string>& groups) override;

    bool _isGenericStatement(const std::string& statement, const hlx::CStringMap& arguments, std::string& tag) override;
    void _genericTagSpecs(const std::string& statement, int32_t count, CDBTagSpecs& specs) override;
    std::string _genericTagName(const std::string& statement, const hlx::CStringMap& arguments,
                                int32_t& count) override;

    bool hasTemplateStatement(const std::string& name);
    // Whether the session's proxy of the table is a generic one with the template: a statement file
    // from before a template was added lacks it, and its callers take the older way.
    static bool templateOnTable(CPrstDBSession* session, const std::string& table, const std::string& name);
    // The template's instance for count values into the set, named after the template with "_" and
    // the count; the template must be registered.
    void instantiateTemplate(const std::string& name, int32_t count, CDBTagSpecs& set);
    // Throws when the arguments do not carry exactly one positive count and the other zero.
    std::string templateInstanceName(const std::string& name, const hlx::CStringMap& arguments, int32_t& count) const;

    CPrstContext* context() const { return m_context; }

protected:
    // A template whose arguments count no domain and no access id: a reader without domains finds
    // nothing, rather than an internal error.
    bool _selectsNothing(const std::string& statement, const hlx::CStringMap& arguments) override;

private:
    using adapters_t = std::map<std::string, std::unique_ptr<CPrecmplStmntAdapter>>;

    void _createAdapters();
    void _precompileStatement(const CDBStatementSpec& spec, int32_t tableNumber);
    void _addTemplateStatement(const std::string& name, const std::string& argNames, const std::string& argTypes,
                               const std::string& statement, const CPrecmplStmntAdapter& adapter, int32_t tableNumber,
                               int32_t transactionKind, int32_t cursorClause, int32_t statementType,
                               int32_t cursorNumber);
    int32_t _templatedArgs(const std::string& name, const hlx::CStringMap& arguments) const;
    static std::string _instanceName(const std::string& name, int32_t count);

    CPrstContext* m_context;
    adapters_t m_adapters;
};
