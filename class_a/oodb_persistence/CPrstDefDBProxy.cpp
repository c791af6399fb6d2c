#include "oodb_persistence/CPrstDefDBProxy.h"

#include "extended/CMasterController.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBException.h"
#include "oodb/CDBFieldType.h"
#include "oodb/CIDBFacade.h"
#include "oodb_persistence/CPrstAttrFunctor.h"
#include "oodb_persistence/CPrstConverterFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The three numbers each default statement carries besides its template: transaction kind, cursor
// clause and statement type, in the order of the statement table of the default set.
struct CKinds {
    int32_t transactionKind;
    int32_t cursorClause;
    int32_t statementType;
};

// The statements in the order they are numbered; 0 marks the number that is skipped.
const std::vector<std::pair<const std::string*, CKinds>>& numberedStatements() {
    static const std::vector<std::pair<const std::string*, CKinds>> list = {
        {&FAST_SELECT_FWD_PK_RANGE(), {4, 3, 2}},
        {&FAST_SELECT_BWD_PK_RANGE(), {4, 3, 2}},
        {&FAST_SELECT_PK(), {4, 3, 2}},
        {&FAST_SELECT_PK_LT(), {4, 3, 2}},
        {&FAST_SELECT_PK_GT(), {4, 3, 2}},
        {&SELECT_FOR_CURSOR(), {3, 0, 2}},
        {&SELECT_SINGLE_FOR_CURSOR(), {3, 0, 2}},
        {&SELECT_WITH_PRIMARY_KEY(), {4, 3, 2}},
        {nullptr, {0, 0, 0}},
        {&SELECT_LARGEST_PRIMARY_KEY(), {0, 3, 1}},
        {&UPDATE_SHORT_USING_CURSOR(), {3, 1, 0}},
        {&DELETE_SHORT_USING_CURSOR(), {3, 1, 3}},
        {&UPDATE_LONG_USING_CURSOR(), {3, 1, 0}},
        {&DELETE_LONG_USING_CURSOR(), {3, 1, 3}},
        {&INSERT_WITH_PRIMARY_KEY(), {3, 2, 0}},
        {&UPDATE_WITHOUT_CURSOR(), {3, 2, 0}},
        {&DELETE_WITHOUT_CURSOR(), {4, 2, 0}},
        {&INSERT_ALL_FIELDS(), {3, 2, 0}},
        {&SELECT_PK_LOWER_BOUND(), {4, 3, 2}},
        {&SELECT_PK_UPPER_BOUND(), {4, 3, 2}},
        {&NEXT_PK_FROM_GENERATOR(), {3, 3, 2}},
        {&SET_PK_GENERATOR_VALUE(), {3, 2, 0}},
    };
    return list;
}

const CDBStatementTemplate& templateOf(const std::string& name) {
    for (const CDBStatementTemplate& known : DEFAULT_STATEMENT_TEMPLATES())
        if (known.name == name)
            return known;
    HLX_THROW_STATIC("CPrstDefDBProxy::_buildStatements", HLX_MSG("Unable to find tag for precompiled statement '%1'.").push(name),
                     HLX_MSG("No such tag."));
}

} // namespace

CPrstDefDBProxy::CPrstDefDBProxy(const std::string& tableName, const CDBTypeStringMap& columnTypes,
                                 int32_t proxyMode, CPrstDBSession* session)
    : CPrstDBProxy(tableName, columnTypes, session), m_proxyMode(proxyMode) {
    _registerConverters();
}

CPrstDefDBProxy::~CPrstDefDBProxy() = default;

void CPrstDefDBProxy::_registerConverters() {
    for (int32_t code = CDBFieldType::TYPE_UNKNOWN; code <= CDBFieldType::TYPE_DOMAIN_GROUP_ID; ++code) {
        // 13 is the one code without a token.
        if (code == 13)
            continue;
        const std::string& token = CDBFieldType::string(code);
        std::unique_ptr<CIPrstConverter> from = CPrstConverterFactory::newFromConverter(token);
        std::unique_ptr<CIPrstConverter> to = CPrstConverterFactory::newToConverter(token);
        if (from && to) {
            m_fromByToken[token] = std::move(from);
            m_toByToken[token] = std::move(to);
        }
    }
}

void CPrstDefDBProxy::_setConverters(const std::string& column, const std::string& token) {
    const auto from = m_fromByToken.find(token);
    const auto to = m_toByToken.find(token);
    // Never a null entry: converting such a column fails as one without a converter.
    if (from == m_fromByToken.end() || to == m_toByToken.end())
        return;
    fromConverters().set(column, from->second.get());
    toConverters().set(column, to->second.get());
}

void CPrstDefDBProxy::_setColumnConverters(const CDBTypeStringMap& columnDefinitions) {
    CDBTypeStringMap declared(columnTypes());
    for (const auto& [column, token] : columnDefinitions) {
        const auto known = declared.find(column);
        if (known != declared.end()) {
            _setConverters(known->first, known->second);
            declared.erase(known);
        } else {
            _setConverters(column, token);
        }
    }
    for (const auto& [column, token] : declared)
        _setConverters(column, token);
}

bool CPrstDefDBProxy::_isGenericStatement(const std::string&, const hlx::CStringMap&, std::string&) {
    return false;
}

void CPrstDefDBProxy::_genericTagSpecs(const std::string&, int32_t, CDBTagSpecs&) {}

std::string CPrstDefDBProxy::_genericTagName(const std::string&, const hlx::CStringMap&, int32_t&) {
    return std::string();
}

bool CPrstDefDBProxy::writeDB(const std::string& dbTable) {
    const size_t first = dbTable.find_first_not_of('"');
    const size_t last = dbTable.find_last_not_of('"');
    const std::string name = (first == std::string::npos ? std::string() : dbTable.substr(first, last - first + 1)) + "zz";
    try {
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            hlx::raise<CPrstException<3>>(HLX_SITE("CDBProxy::writeDB"),
                                          HLX_MSG("Unable to create or open database '%1'.").push(dbTable),
                                          hlx::CMessage(), static_cast<uint32_t>(errno));
        ::close(fd);
        ::unlink(name.c_str());
        return true;
    } catch (hlx::CException& e) {
        if (CMasterController* host = session()->controller()->masterController())
            e.addToStack(host->exceptionFacade());
        return false;
    }
}

void CPrstDefDBProxy::_openIfReq(CIDBFacade& facade, const std::string& dbTable, CDBTagSpecs& specs) {
    if (m_proxyMode != 0) {
        _deferTag(specs);
        return;
    }
    if (!facade.openStatement(dbTable, specs))
        hlx::raise<CDBException<14>>(HLX_SITE("CPrstDefDBProxy::_openIfReq"),
                                     HLX_MSG("Unable to open precompiled statement."),
                                     HLX_MSG("Statement %1 in table %2 is illegal.").push(specs.name()).push(dbTable));
}

void CPrstDefDBProxy::_addStatementSpec(const std::string& argNames, const std::string& argTypes,
                                        const std::string& statement, CDBTagSpecs& specs, int32_t tableNumber,
                                        int32_t transactionKind, int32_t cursorClause, int32_t statementType,
                                        int32_t cursorNumber) {
    CDBTagSpec spec;
    spec.setArgNames(argNames.empty() ? NO_KEY_DEFINED() : argNames);
    spec.setArgTypes(argTypes);
    spec.setStatement(statement);
    spec.setName(specs.name());
    spec.setCursorNumber(cursorNumber);
    spec.setTableNumber(tableNumber);
    spec.setTransactionKind(transactionKind);
    spec.setCursorClause(cursorClause);
    spec.setStatementType(statementType);
    specs.insert(specs.name(), spec);
}

bool CPrstDefDBProxy::_buildStatements(CPrstTableSeqNrPtr& tableCounter, int32_t, int32_t createFlag,
                                       const std::set<std::string>&) {
    m_tagCounter = 0;
    m_tableNumber = tableCounter->value();
    CPrstFacadePtr facadePtr = _facade();
    auto locked = *facadePtr;
    CIDBFacade& facade = *locked;
    const std::string table = dbTable();
    if (createFlag != 0 && !writeDB(table)) {
        facade.setStatus(2);
        return false;
    }

    std::map<std::string, CDBTagSpecs> built;
    for (const auto& [name, kinds] : numberedStatements()) {
        const int32_t number = _nextStatementNumber();
        if (name == nullptr)
            continue;
        const CDBStatementTemplate& known = templateOf(*name);
        CDBTagSpecs specs(*name, number);
        _addStatementSpec(known.keys, known.types, known.text, specs, m_tableNumber, kinds.transactionKind,
                          kinds.cursorClause, kinds.statementType, known.cursor);
        built.emplace(*name, specs);
        if (*name == FAST_SELECT_PK())
            _setTraverseSource(*name);
    }
    auto spec = [&](const std::string& name) -> CDBTagSpecs& { return built.at(name); };
    auto registerTag = [&](const std::string& name) { _registerTag(spec(name)); };
    auto open = [&](const std::string& name) { _openIfReq(facade, table, spec(name)); };

    facade.prepareTable(table, session()->databasePath());
    CDBTypeStringMap scratch;
    facade.columnTypes(table, scratch);
    _setColumnConverters(facade.columnDefinitions(table));

    for (const std::string* name : {&FAST_SELECT_PK(), &FAST_SELECT_PK_LT(), &FAST_SELECT_PK_GT(),
                                    &FAST_SELECT_FWD_PK_RANGE(), &FAST_SELECT_BWD_PK_RANGE(),
                                    &SELECT_WITH_PRIMARY_KEY()})
        registerTag(*name);
    open(SELECT_WITH_PRIMARY_KEY());
    _setPkStatement(SELECT_WITH_PRIMARY_KEY());

    registerTag(SELECT_LARGEST_PRIMARY_KEY());
    open(SELECT_LARGEST_PRIMARY_KEY());

    // Long and short cursor statements: 256 has only the short ones.
    const std::pair<const std::string*, const std::string*> pairs[] = {
        {&SELECT_FOR_CURSOR(), &SELECT_SINGLE_FOR_CURSOR()},
        {&UPDATE_LONG_USING_CURSOR(), &UPDATE_SHORT_USING_CURSOR()},
        {&DELETE_LONG_USING_CURSOR(), &DELETE_SHORT_USING_CURSOR()},
    };
    const int32_t mode = session()->statementMode();
    for (const auto& [longName, shortName] : pairs) {
        if (mode == 256) {
            registerTag(*shortName);
            open(*shortName);
        } else if (mode == 512) {
            registerTag(*longName);
            registerTag(*shortName);
            open(*longName);
            open(*shortName);
        }
    }

    open(FAST_SELECT_PK());

    registerTag(INSERT_ALL_FIELDS());
    registerTag(INSERT_WITH_PRIMARY_KEY());
    registerTag(NEXT_PK_FROM_GENERATOR());
    open(NEXT_PK_FROM_GENERATOR());
    registerTag(SET_PK_GENERATOR_VALUE());
    open(SET_PK_GENERATOR_VALUE());

    for (const std::string* name :
         {&UPDATE_WITHOUT_CURSOR(), &DELETE_WITHOUT_CURSOR(), &SELECT_PK_LOWER_BOUND(), &SELECT_PK_UPPER_BOUND()})
        registerTag(*name);
    for (const std::string* name :
         {&INSERT_ALL_FIELDS(), &INSERT_WITH_PRIMARY_KEY(), &UPDATE_WITHOUT_CURSOR(), &DELETE_WITHOUT_CURSOR()})
        open(*name);

    facade.setReady(true);
    return true;
}
