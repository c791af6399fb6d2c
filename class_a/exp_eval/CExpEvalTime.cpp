#include "exp_eval/CExpEval.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <cstdlib>

namespace hlx {

void CExpEval::_clockFunction(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments, const char* where,
                              const char* function, const char* stringFormat, const char* integerFormat, bool dashes) {
    std::string format = stringFormat;
    bool integer = false;
    if (!arguments.empty()) {
        const std::string mode = _takeArgument(arguments, where, function).string();
        if (equalsNoCase(mode, "integer")) {
            format = integerFormat;
            integer = true;
        } else if (!equalsNoCase(mode, "string")) {
            format = mode;
        }
        _expectNoMore(arguments, where, function);
    }
    std::string text = evaluator->now().formattedTimeLocal(format.c_str());
    if (integer) {
        result.push_back(CVariant(static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10))));
        return;
    }
    if (dashes)
        std::replace(text.begin(), text.end(), '/', '-');
    result.push_back(_stringValue(text));
}

void CExpEval::_timeUTC(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    _expectNoMore(arguments, "CExpEval::_timeUTC", "TIME.UTC");
    result.push_back(CVariant(evaluator->now()));
}

void CExpEval::_timeFormatUTC(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    const CTimeT time = _takeArgument(arguments, "CExpEval::_timeFormatUTC", "TIME.FORMAT.UTC").time();
    const std::string format = _takeArgument(arguments, "CExpEval::_timeFormatUTC", "TIME.FORMAT.UTC").string();
    _expectNoMore(arguments, "CExpEval::_timeFormatUTC", "TIME.FORMAT.UTC");
    result.push_back(_stringValue(time.formattedTimeUTC(format.c_str())));
}

void CExpEval::_timeFormatLocal(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    const CTimeT time = _takeArgument(arguments, "CExpEval::_timeFormatLocal", "TIME.FORMAT.LOCAL").time();
    const std::string format = _takeArgument(arguments, "CExpEval::_timeFormatLocal", "TIME.FORMAT.LOCAL").string();
    _expectNoMore(arguments, "CExpEval::_timeFormatLocal", "TIME.FORMAT.LOCAL");
    result.push_back(_stringValue(time.formattedTimeLocal(format.c_str())));
}

void CExpEval::_date(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    _clockFunction(evaluator, result, arguments, "CExpEval::_date", "DATE", "%x", "%Y%m%d", true);
}

void CExpEval::_time(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    _clockFunction(evaluator, result, arguments, "CExpEval::_time", "TIME", "%X", "%H%M", false);
}

void CExpEval::_day(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    _clockFunction(evaluator, result, arguments, "CExpEval::_day", "DAY", "%A", "%d", false);
}

void CExpEval::_month(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    _clockFunction(evaluator, result, arguments, "CExpEval::_month", "MONTH", "%B", "%m", false);
}

void CExpEval::_year(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    _clockFunction(evaluator, result, arguments, "CExpEval::_year", "YEAR", "%Y", "%Y", false);
}

} // namespace hlx
