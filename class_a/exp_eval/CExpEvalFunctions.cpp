#include "exp_eval/CExpEval.h"
#include "standard/CException.h"
#include "standard/CSleep.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace hlx {

namespace {

// "Failed to execute function $NAME()." raised from a handler.
[[noreturn]] void fail(const char* where, const char* function, const char* reason) {
    raise(CThrowSite{__FILE__, __LINE__, HLX_MODULE, "static", nullptr, where},
          HLX_MSG(std::string("Failed to execute function $") + function + "()."), HLX_MSG(reason));
}

} // namespace

CVariant CExpEval::_takeArgument(CMultiVariant& arguments, const char* where, const char* function) {
    if (arguments.empty())
        fail(where, function, "Not enough arguments.");
    CVariant argument(arguments.back());
    arguments.pop_back();
    return argument;
}

void CExpEval::_expectNoMore(const CMultiVariant& arguments, const char* where, const char* function) {
    if (!arguments.empty())
        fail(where, function, "Too many arguments.");
}

void CExpEval::_if(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    CVariant condition = _takeArgument(arguments, "CExpEval::_if", "IF");
    const CVariant whenTrue = _takeArgument(arguments, "CExpEval::_if", "IF");
    const CVariant whenFalse = _takeArgument(arguments, "CExpEval::_if", "IF");
    _expectNoMore(arguments, "CExpEval::_if", "IF");
    condition.convert(CVariantType::kBoolean, CVariantSubType::kGeneral);
    result.push_back(condition.boolean() ? whenTrue : whenFalse);
}

void CExpEval::_usleep(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    CVariant count = _takeArgument(arguments, "CExpEval::_usleep", "USLEEP");
    count.convert(CVariantType::kInteger, CVariantSubType::kGeneral);
    _expectNoMore(arguments, "CExpEval::_usleep", "USLEEP");
    // A negative count must not become an endless wait.
    const int64_t microseconds = std::clamp<int64_t>(count.integer(), 0, std::numeric_limits<int32_t>::max());
    CSleep::msleep(static_cast<int32_t>(microseconds / 1000));
    result.push_back(CVariant(true));
}

void CExpEval::_unknown(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    result.push_back(CVariant());
}

// Handlers of functions that are not built yet.
#define HLX_NOT_AVAILABLE(handler, function)                                                                           \
    void CExpEval::handler(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {                     \
        fail("CExpEval::" #handler, function, "Function is not available.");                                           \
    }

HLX_NOT_AVAILABLE(_cond, "COND")
HLX_NOT_AVAILABLE(_ucase, "UCASE")
HLX_NOT_AVAILABLE(_lcase, "LCASE")
HLX_NOT_AVAILABLE(_base64Encode, "BASE64.ENCODE")
HLX_NOT_AVAILABLE(_base64Decode, "BASE64.DECODE")
HLX_NOT_AVAILABLE(_encrypt, "ENCRYPT")
HLX_NOT_AVAILABLE(_sencrypt, "SENCRYPT")
HLX_NOT_AVAILABLE(_decrypt, "DECRYPT")
HLX_NOT_AVAILABLE(_sdecrypt, "SDECRYPT")
HLX_NOT_AVAILABLE(_md5, "MD5")
HLX_NOT_AVAILABLE(_sha1, "SHA1")
HLX_NOT_AVAILABLE(_date, "DATE")
HLX_NOT_AVAILABLE(_time, "TIME")
HLX_NOT_AVAILABLE(_day, "DAY")
HLX_NOT_AVAILABLE(_month, "MONTH")
HLX_NOT_AVAILABLE(_year, "YEAR")
HLX_NOT_AVAILABLE(_ip, "IP")
HLX_NOT_AVAILABLE(_map_address, "IP.MAP")
HLX_NOT_AVAILABLE(_unmap_address, "IP.UNMAP")
HLX_NOT_AVAILABLE(_bool, "BOOL")
HLX_NOT_AVAILABLE(_int, "INT")
HLX_NOT_AVAILABLE(_bytes, "BYTES")
HLX_NOT_AVAILABLE(_str, "STR")
HLX_NOT_AVAILABLE(_text, "TEXT")
HLX_NOT_AVAILABLE(_eval, "EVAL")
HLX_NOT_AVAILABLE(_value, "VALUE")
HLX_NOT_AVAILABLE(_left, "LEFT")
HLX_NOT_AVAILABLE(_mid, "MID")
HLX_NOT_AVAILABLE(_right, "RIGHT")
HLX_NOT_AVAILABLE(_len, "LEN")
HLX_NOT_AVAILABLE(_instr, "INSTR")
HLX_NOT_AVAILABLE(_startswith, "STARTSWITH")
HLX_NOT_AVAILABLE(_print, "PRINT")
HLX_NOT_AVAILABLE(_log, "LOG")
HLX_NOT_AVAILABLE(_default, "DEFAULT")
HLX_NOT_AVAILABLE(_fileExists, "FILE.EXISTS")
HLX_NOT_AVAILABLE(_match, "MATCH")
HLX_NOT_AVAILABLE(_timeUTC, "TIME.UTC")
HLX_NOT_AVAILABLE(_timeFormatUTC, "TIME.FORMAT.UTC")
HLX_NOT_AVAILABLE(_timeFormatLocal, "TIME.FORMAT.LOCAL")

#undef HLX_NOT_AVAILABLE

} // namespace hlx
