#include "exp_eval/CExpEval.h"

#include "exp_eval/CNodeBase.h"
#include "standard/CException.h"
#include "standard/CHexStore.h"

#include <algorithm>

namespace hlx {

CExpEval::CExpEval(CMasterController* owner) : m_owner(owner) {
    for (const CBuiltin& builtin : builtins())
        registerFunction(builtin.name, builtin.handler);
}

CExpEval::~CExpEval() = default;

const std::vector<CExpEval::CBuiltin>& CExpEval::builtins() {
    static const std::vector<CBuiltin> table = {
        {"COND", &_cond},
        {"UCASE", &_ucase},
        {"LCASE", &_lcase},
        {"BASE64.ENCODE", &_base64Encode},
        {"BASE64.DECODE", &_base64Decode},
        {"ENCRYPT", &_encrypt},
        {"SENCRYPT", &_sencrypt},
        {"DECRYPT", &_decrypt},
        {"SDECRYPT", &_sdecrypt},
        {"MD5", &_md5},
        {"SHA1", &_sha1},
        {"USLEEP", &_usleep},
        {"DATE", &_date},
        {"TIME", &_time},
        {"DAY", &_day},
        {"MONTH", &_month},
        {"YEAR", &_year},
        {"IP", &_ip},
        {"IP.MAP", &_map_address},
        {"IP.UNMAP", &_unmap_address},
        {"BOOL", &_bool},
        {"INT", &_int},
        {"INTEGER", &_int},
        {"MAC", &_bytes},
        {"BYTES", &_bytes},
        {"STR", &_str},
        {"STRING", &_str},
        {"TEXT", &_text},
        {"EVAL", &_eval},
        {"VALUE", &_value},
        {"LEFT", &_left},
        {"MID", &_mid},
        {"RIGHT", &_right},
        {"LEN", &_len},
        {"INSTR", &_instr},
        {"STARTSWITH", &_startswith},
        {"IF", &_if},
        {"PRINT", &_print},
        {"LOG", &_log},
        {"DEFAULT", &_default},
        {"FILE.EXISTS", &_fileExists},
        {"MATCH", &_match},
        {"UNKNOWN", &_unknown},
        {"TIME.UTC", &_timeUTC},
        {"TIME.FORMAT.UTC", &_timeFormatUTC},
        {"TIME.FORMAT.LOCAL", &_timeFormatLocal},
    };
    return table;
}

CSyntaxTreePtr CExpEval::compile(CSyntaxTreePtr& tree, std::string text) {
    CTokenList postfix;
    parse(text, postfix);
    CNodeBaseFactoryPtr factory = _buildTree(text, postfix);
    tree = new CSyntaxTreeProxy(factory, postfix);
    return tree;
}

CSyntaxTreePtr CExpEval::compileLiteral(CSyntaxTreePtr& tree, const std::string& text) {
    const CTokenList postfix{CToken(_guessOperand(text))};
    CNodeBaseFactoryPtr factory = _buildTree(text, postfix);
    tree = new CSyntaxTreeProxy(factory, postfix);
    return tree;
}

CNodeBaseFactoryPtr CExpEval::_buildTree(const std::string& text, const CTokenList& postfix) {
    CNodeBaseFactoryPtr factory(new CNodeBaseFactory(this));
    for (auto it = postfix.rbegin(); it != postfix.rend(); ++it)
        CNodeBaseFactory::_evaluateType(factory.get(), *it);
    return factory;
}

void CExpEval::execute(CMultiVariant& result, const CSyntaxTreePtr& tree) {
    if (tree.isNull())
        HLX_THROW("CExpEval::execute", HLX_MSG("Cannot execute expression."), HLX_MSG("Invalid syntax tree."));
    const CSyntaxTreeProxy& proxy = *tree.get();
    for (int32_t index = 0; index < proxy.size(); ++index)
        proxy._find(index).get()->interpret();
    proxy.values(result);
    if (result.empty())
        HLX_THROW("CExpEval::execute", HLX_MSG("No result calculated."), HLX_MSG("Expression evaluates to nothing."));
}

void CExpEval::execute(CVariant& value, const CSyntaxTreePtr& tree) {
    CMultiVariant result;
    execute(result, tree);
    if (result.empty())
        HLX_THROW("CExpEval::execute", HLX_MSG("No result calculated."), HLX_MSG("Expression evaluates to nothing."));
    value = result.back();
}

void CExpEval::registerFunction(const std::string& name, function_t handler) {
    m_functions[name] = handler;
}

bool CExpEval::customOperator(bool scanFlag, std::string_view rest) {
    return false;
}

void CExpEval::callback(CExpEval* evaluator, CMultiVariant& result, const std::string& name, CMultiVariant& arguments) {
    function_t handler = nullptr;
    if (evaluator != nullptr) {
        const auto found = evaluator->m_functions.find(name);
        if (found != evaluator->m_functions.end())
            handler = found->second;
    }
    if (handler == nullptr)
        HLX_THROW_STATIC("CExpEval::callback", HLX_MSG("Runtime error."), HLX_MSG("Unknown function '%1'.").push(name));
    handler(evaluator, result, arguments);
}

void CExpEval::initCipher(const CHexStore& sharedKey) {
    m_cipher.init(sharedKey);
}

std::vector<std::string> CExpEval::functionNames() const {
    std::vector<std::string> names;
    names.reserve(m_functions.size());
    for (const auto& entry : m_functions)
        names.push_back(entry.first);
    return names;
}

std::vector<std::string> CExpEval::unknownFunctions(const std::string& text) {
    CTokenList postfix;
    parse(text, postfix);
    std::vector<std::string> unknown;
    // The list holds the tokens in reverse order of emission.
    for (auto token = postfix.rbegin(); token != postfix.rend(); ++token) {
        if (token->isOperator() || token->getOperand().subtype() != CVariantSubType::kFunctionName)
            continue;
        const std::string name = token->getOperand().string();
        if (m_functions.count(name) == 0 && std::find(unknown.begin(), unknown.end(), name) == unknown.end())
            unknown.push_back(name);
    }
    return unknown;
}

} // namespace hlx
