#include "prst_generic/CGenericDBProxy.h"

#include "oodb_persistence/CDBStatementFileReader.h"
#include "oodb_persistence/CDBStatementSpec.h"
#include "oodb_persistence/CPrstController.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "prst_generic/CPrecmplStmntGenerator.h"
#include "standard/CException.h"

namespace {
const char* const kAccessId = "ACCESS_ID";
const char* const kDomainId = "DOMAIN_ID";
const char* const kName = "NAME";
const char* const kUint32 = "[__DB_TYPE_UINT32__]";
const char* const kString = "[__DB_TYPE_STRING__]";
const char* const kDomainCount = "DOM_ID_COUNT";
const char* const kAccessCount = "ACCESS_ID_COUNT";
const char* const kKey = "KEY";
const char* const kKeyCount = "KEY_COUNT";
const char* const kNameCount = "NAME_COUNT";

// The kinds with which the back end prepares and runs a spec-file statement, as for the default
// selects.
const int32_t kTransactionKind = 4;
const int32_t kCursorClause = 3;
const int32_t kStatementType = 2;
} // namespace

CGenericDBProxy::CGenericDBProxy(const std::string& tableName, const CDBTypeStringMap& columnTypes, int32_t proxyMode,
                                 CPrstDBSession* session, CPrstContext* context)
    : CPrstDefDBProxy(tableName, columnTypes, proxyMode, session), m_context(context) {}

CGenericDBProxy::~CGenericDBProxy() = default;

bool CGenericDBProxy::_buildStatements(CPrstTableSeqNrPtr& tableCounter, int32_t extra, int32_t createFlag,
                                       const std::set<std::string>& groups) {
    _createAdapters();
    if (!CPrstDefDBProxy::_buildStatements(tableCounter, extra, createFlag, groups))
        return true;
    const CDBStatementFileReader* statements = session()->controller()->statementReader();
    if (statements == nullptr)
        return true;
    for (const auto& [name, spec] : *statements) {
        if (!groups.empty() && groups.count(spec.group()) == 0)
            continue;
        // The counter stays locked while the statement takes its number.
        auto counter = *tableCounter;
        _precompileStatement(spec, counter->value());
    }
    return true;
}

void CGenericDBProxy::_createAdapters() {
    m_adapters[kAccessId] = std::make_unique<CPrecmplStmntAdapter>(
        kAccessId, new CPrecmplStmntAdapterPart("A", "ACCESS_ID", "ACCESS_ID", kUint32));
    auto domain = std::make_unique<CPrecmplStmntAdapter>(
        kDomainId, new CPrecmplStmntAdapterPart("I", "DOMAIN_ID", "DOMAIN_ID", kUint32));
    domain->addPart(new CPrecmplStmntAdapterPart("I", "SRC_TABLE", "SRC_TABLE", kString));
    m_adapters[kDomainId] = std::move(domain);
    m_adapters[kKey] =
        std::make_unique<CPrecmplStmntAdapter>(kKey, new CPrecmplStmntAdapterPart("K", "PK", "KEY", kUint32));
    m_adapters[kName] = std::make_unique<CPrecmplStmntAdapter>(
        kName, new CPrecmplStmntAdapterPart("T", "NAME", "NAME", kString));
}

void CGenericDBProxy::_precompileStatement(const CDBStatementSpec& spec, int32_t tableNumber) {
    if (!_inTableGroup(spec.group()))
        return;
    if (spec.genericArgs().empty()) {
        CDBTagSpecs set(spec.name(), _nextStatementNumber());
        _addStatementSpec(spec.argNames(), spec.argTypes(), spec.statement(), set, tableNumber, kTransactionKind,
                          kCursorClause, kStatementType, spec.cursorNum());
        _addStatementSet(set);
        if (spec.precompile()) {
            CPrstFacadePtr facadePtr = _facade();
            auto locked = *facadePtr;
            _openIfReq(*locked, dbTable(), set);
        }
        return;
    }
    const auto adapter = m_adapters.find(spec.genericArgs());
    if (adapter == m_adapters.end())
        hlx::raise(HLX_SITE("CGenericDBProxy::_precompileStatement"),
                   HLX_MSG("Cannot precompile sql statement '%1'.").push(spec.name()),
                   HLX_MSG("Cannot find template statement."));
    _addTemplateStatement(spec.name(), spec.argNames(), spec.argTypes(), spec.statement(), *adapter->second,
                          tableNumber, kTransactionKind, kCursorClause, kStatementType, spec.cursorNum());
}

void CGenericDBProxy::_addTemplateStatement(const std::string& name, const std::string& argNames,
                                            const std::string& argTypes, const std::string& statement,
                                            const CPrecmplStmntAdapter& adapter, int32_t tableNumber,
                                            int32_t transactionKind, int32_t cursorClause, int32_t statementType,
                                            int32_t cursorNumber) {
    CDBTagSpecs set(name, _nextStatementNumber());
    _addStatementSpec(argNames, argTypes, statement, set, tableNumber, transactionKind, cursorClause, statementType,
                      cursorNumber);
    // The set takes the info only when it accepts it.
    std::unique_ptr<CDBAdapterInfo> info(adapter.adapterInfo());
    set.setAdapterInfo(name, info.get());
    info.release();
    genericSpecs().emplace(name, set);
}

bool CGenericDBProxy::_isGenericStatement(const std::string& statement, const hlx::CStringMap&, std::string&) {
    return hasTemplateStatement(statement);
}

void CGenericDBProxy::_genericTagSpecs(const std::string& statement, int32_t count, CDBTagSpecs& specs) {
    instantiateTemplate(statement, count, specs);
}

std::string CGenericDBProxy::_genericTagName(const std::string& statement, const hlx::CStringMap& arguments,
                                             int32_t& count) {
    return templateInstanceName(statement, arguments, count);
}

bool CGenericDBProxy::hasTemplateStatement(const std::string& name) {
    return genericSpecs().count(name) != 0;
}

bool CGenericDBProxy::templateOnTable(CPrstDBSession* session, const std::string& table, const std::string& name) {
    if (session == nullptr || !session->hasProxy(table))
        return false;
    auto* proxy = dynamic_cast<CGenericDBProxy*>((*session)[table]);
    return proxy != nullptr && proxy->hasTemplateStatement(name);
}

void CGenericDBProxy::instantiateTemplate(const std::string& name, int32_t count, CDBTagSpecs& set) {
    CDBTagSpec spec = genericSpecs().at(name).spec();
    const CPrecmplStmntAdapter adapter(*spec.adapterInfo());
    const CPrecmplStmntGenerator generator(adapter, spec.name(), spec.statement(), spec.argNames(), spec.argTypes());
    generator.generate(count, spec);
    spec.setCursorNumber(spec.cursorNumber() + count);
    const std::string instance = _instanceName(name, count);
    set.setName(instance);
    set.insert(instance, spec);
}

std::string CGenericDBProxy::templateInstanceName(const std::string& name, const hlx::CStringMap& arguments,
                                                  int32_t& count) const {
    count = _templatedArgs(name, arguments);
    return _instanceName(name, count);
}

int32_t CGenericDBProxy::_templatedArgs(const std::string&, const hlx::CStringMap& arguments) const {
    // Exactly one of the counts is positive.
    int32_t count = 0;
    int32_t positive = 0;
    for (const char* key : {kDomainCount, kAccessCount, kKeyCount, kNameCount}) {
        const int32_t value = arguments.getLong(key, 0);
        if (value > 0) {
            count = value;
            ++positive;
        } else if (value < 0) {
            positive = 2;
        }
    }
    if (positive == 1)
        return count;
    hlx::raise(HLX_SITE("CDHCPDBProxy::_templatedArgs"), HLX_MSG("Unable to precompile templated statement."),
               HLX_MSG("Internal error."));
}

bool CGenericDBProxy::_selectsNothing(const std::string& statement, const hlx::CStringMap& arguments) {
    if (!hasTemplateStatement(statement))
        return false;
    if (!arguments.exists(kDomainCount) && !arguments.exists(kAccessCount) && !arguments.exists(kKeyCount) &&
        !arguments.exists(kNameCount))
        return false;
    return arguments.getLong(kDomainCount, 0) == 0 && arguments.getLong(kAccessCount, 0) == 0 &&
           arguments.getLong(kKeyCount, 0) == 0 && arguments.getLong(kNameCount, 0) == 0;
}

std::string CGenericDBProxy::_instanceName(const std::string& name, int32_t count) {
    return name + "_" + std::to_string(count);
}
