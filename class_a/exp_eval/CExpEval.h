#pragma once

#include "exp_eval/CNodeBaseFactory.h"
#include "exp_eval/COperator.h"
#include "exp_eval/CSyntaxTreeProxy.h"
#include "exp_eval/CToken.h"
#include "security/CBlowfish.h"
#include "standard/CException.h"
#include "standard/CMessage.h"
#include "standard/CMultiVariant.h"
#include "standard/CTimeT.h"
#include "standard/CVariant.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class CMasterController;

namespace hlx {

class CHexStore;
class CIExceptionFacade;

// The evaluator of rule expressions: it turns expression texts into syntax trees, runs them, and
// dispatches their function calls ("$NAME(...)") to the handlers registered under the names.
// A subclass registers further functions in its constructor; parses may run on several threads,
// while the function table is only written during construction.
class CExpEval {
public:
    // A handler takes its arguments from the back of the argument list, where the first argument
    // is, and appends its results to the result list; the last result is the call's value. A
    // subclass's handler casts the evaluator to its own class to reach its state.
    using function_t = void (*)(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    using facade_source_t = std::function<CIExceptionFacade*()>;
    // The controller's logger: severity, message, system error code.
    using log_function_t = std::function<void(CException::severity_t, const CMessage&, uint32_t)>;
    // Seconds since 1970; the system clock unless set otherwise.
    using time_source_t = std::function<int64_t()>;

    // How deeply EVAL and VALUE may run expressions inside expressions on one thread. Each level
    // may recurse as deep as a syntax tree goes, and a value file may name itself.
    static constexpr int32_t kMaxNesting = 16;

    struct CBuiltin {
        const char* name;
        function_t handler;
    };

    // The owner is not owned; it may be null where no controller exists.
    explicit CExpEval(CMasterController* owner);
    CExpEval(const CExpEval&) = delete;
    CExpEval& operator=(const CExpEval&) = delete;
    virtual ~CExpEval();

    // Parses and builds the text; on success the tree pointer takes the new tree, which is also
    // returned, and on failure it is left as it was.
    virtual CSyntaxTreePtr compile(CSyntaxTreePtr& tree, std::string text);
    // Interprets every parse element and replaces the result list with their values: the first
    // top-level expression's value is the last element.
    virtual void execute(CMultiVariant& result, const CSyntaxTreePtr& tree);
    // The last value of the list form.
    virtual void execute(CVariant& value, const CSyntaxTreePtr& tree);
    // Creates the entry or replaces its handler; the name is used as it is, without "$".
    virtual void registerFunction(const std::string& name, function_t handler);
    // Infix text to postfix tokens; the list holds them in reverse order of emission.
    virtual void parse(std::string text, CTokenList& postfix);
    // Builds the postfix list, read from its back, into a factory that holds the trees.
    virtual CNodeBaseFactoryPtr _buildTree(const std::string& text, const CTokenList& postfix);
    // Asked where no operator text starts, with the scan flag (set at the start of the text, after
    // an operator and over blanks) and the rest of the text; true makes the scan yield "$$" there.
    // Nothing is consumed, so the hook is asked again at the same place and must then say false.
    virtual bool customOperator(bool scanFlag, std::string_view rest);

    // A configuration value that is not in brackets: one term, typed by the variant's text
    // recognition. The tree pointer changes only on success.
    CSyntaxTreePtr compileLiteral(CSyntaxTreePtr& tree, const std::string& text);

    // Calls the handler registered under the exact name; an unknown name throws.
    static void callback(CExpEval* evaluator, CMultiVariant& result, const std::string& name, CMultiVariant& arguments);

    CMasterController* owner() const { return m_owner; }
    CBlowfish& cipher() { return m_cipher; }
    // Keys the cipher with the server's shared key; the controller calls it once at start.
    void initCipher(const CHexStore& sharedKey);
    // Every registered name, in ascending byte order.
    std::vector<std::string> functionNames() const;
    // The names that the calls ("$NAME(...)") of the text give and the table does not hold, each once,
    // in the order of the text; such a call fails only when it runs. A text that does not parse throws.
    std::vector<std::string> unknownFunctions(const std::string& text);
    // The built-in functions in the order in which the constructor registers them.
    static const std::vector<CBuiltin>& builtins();

    // Where compiled expressions put the exceptions they wrap: the calling thread's exception
    // stack, which the controller knows. Without a source they are not kept.
    void setExceptionFacadeSource(facade_source_t source) { m_facadeSource = std::move(source); }
    CIExceptionFacade* exceptionFacade() const { return m_facadeSource ? m_facadeSource() : nullptr; }

    // Where LOG sends its messages: the controller's logger. Without one LOG logs nothing.
    void setLogFunction(log_function_t function) { m_log = std::move(function); }
    void log(CException::severity_t severity, const CMessage& message, uint32_t errorCode) const;

    // The clock of TIME.UTC, DATE, TIME, DAY, MONTH and YEAR.
    void setTimeSource(time_source_t source) { m_timeSource = std::move(source); }
    CTimeT now() const;

protected:
    // The operator that starts at the position, which then moves past it; code 0 when none does.
    COperator _nextOperator(const std::string& text, size_t& position, bool& scanFlag);
    // An empty postfix list throws.
    void _isUsable(const std::string& text, const CTokenList& postfix);
    // The type guess of an operand or literal: the variant's text recognition, except that a
    // decimal number that fits a signed 64-bit value is an integer, as arithmetic needs it.
    static CVariant _guessOperand(const std::string& text);

    // Argument handling shared by the handlers; the messages name the function as
    // "Failed to execute function $NAME().", with the where text of the handler.
    // The first argument left, taken off the list; none left throws "Not enough arguments.".
    static CVariant _takeArgument(CMultiVariant& arguments, const char* where, const char* function);
    // An argument left throws "Too many arguments.".
    static void _expectNoMore(const CMultiVariant& arguments, const char* where, const char* function);
    // Throws "Failed to execute function $NAME()." with the reason.
    [[noreturn]] static void _fail(const char* where, const char* function, const CMessage& reason);
    // A string assigned from the text, which strips blanks, tabs and quotes at both ends.
    static CVariant _stringValue(const std::string& text);

    // The value that the key=value file gives to the key: the first line of the key, else the last
    // "<default>" line. False when neither is there; a file that cannot be opened throws.
    static bool _readValue(const std::string& fileName, const std::string& key, std::string& value);
    // DATE, TIME, DAY, MONTH and YEAR: the local time now, by the function's formats or by the
    // format that the argument gives.
    static void _clockFunction(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments, const char* where,
                               const char* function, const char* stringFormat, const char* integerFormat, bool dashes);
    // The cipher functions refuse to run before initCipher.
    static void _requireKey(CExpEval* evaluator, const char* where, const char* function);
    // Compiles and runs the text as a configuration value of its own (EVAL, VALUE), within the
    // nesting bound; values receives its result list.
    static void _evaluateNested(CExpEval* evaluator, const std::string& text, CMultiVariant& values, const char* where,
                                const char* function);

    static void _cond(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _ucase(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _lcase(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _base64Encode(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _base64Decode(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _encrypt(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _sencrypt(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _decrypt(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _sdecrypt(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _md5(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _sha1(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _usleep(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _date(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _time(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _day(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _month(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _year(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _ip(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _map_address(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _unmap_address(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _bool(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _int(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _bytes(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _str(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _text(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _eval(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _value(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _left(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _mid(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _right(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _len(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _instr(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _startswith(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _if(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _print(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _log(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _default(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _fileExists(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _match(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _unknown(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _timeUTC(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _timeFormatUTC(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);
    static void _timeFormatLocal(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments);

private:
    std::map<std::string, function_t> m_functions;
    CMasterController* m_owner;
    CBlowfish m_cipher;
    facade_source_t m_facadeSource;
    log_function_t m_log;
    time_source_t m_timeSource;
};

} // namespace hlx
