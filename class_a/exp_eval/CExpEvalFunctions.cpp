#include "exp_eval/CExpEval.h"
#include "exp_eval/CExpression.h"
#include "platform/regular_file.h"
#include "platform/system_error.h"
#include "standard/CException.h"
#include "standard/CSleep.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <unistd.h>

namespace hlx {

namespace {

// EVAL and VALUE levels running on this thread; evaluators are shared between threads.
thread_local int32_t t_nesting = 0;

class CNestingGuard {
public:
    CNestingGuard() { ++t_nesting; }
    ~CNestingGuard() { --t_nesting; }
    CNestingGuard(const CNestingGuard&) = delete;
    CNestingGuard& operator=(const CNestingGuard&) = delete;
};

void trimBlanksAndTabs(std::string& text) {
    ltrimSet(text, " \t");
    rtrimSet(text, " \t");
}

// Closes the file when reading ends, also by an exception.
class CLineReader {
public:
    explicit CLineReader(FILE* file) : m_file(file) {}
    ~CLineReader() {
        std::free(m_line);
        std::fclose(m_file);
    }
    CLineReader(const CLineReader&) = delete;
    CLineReader& operator=(const CLineReader&) = delete;

    // The next line without its line end; a carriage return before the newline goes too, as a
    // text-mode read on Windows drops it.
    bool next(std::string& line) {
        const ssize_t length = ::getline(&m_line, &m_capacity, m_file);
        if (length < 0)
            return false;
        line.assign(m_line, static_cast<size_t>(length));
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }

private:
    FILE* m_file;
    char* m_line = nullptr;
    size_t m_capacity = 0;
};

// Only a regular file: a FIFO or a device such as /dev/zero would block or never end. Null with
// the error in errno.
FILE* openValueFile(const std::string& fileName) {
    const int fd = platform::openRegularFile(fileName);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "r");
    if (file == nullptr) {
        const int32_t error = platform::lastError();
        ::close(fd);
        platform::setLastError(error);
    }
    return file;
}

} // namespace

CVariant CExpEval::_takeArgument(CMultiVariant& arguments, const char* where, const char* function) {
    if (arguments.empty())
        _fail(where, function, HLX_MSG("Not enough arguments."));
    CVariant argument(arguments.back());
    arguments.pop_back();
    return argument;
}

void CExpEval::_expectNoMore(const CMultiVariant& arguments, const char* where, const char* function) {
    if (!arguments.empty())
        _fail(where, function, HLX_MSG("Too many arguments."));
}

void CExpEval::_fail(const char* where, const char* function, const CMessage& reason) {
    raise(HLX_STATIC_SITE(where), HLX_MSG(std::string("Failed to execute function $") + function + "()."), reason);
}

CVariant CExpEval::_stringValue(const std::string& text) {
    CVariant value(CVariantType::kString);
    value.fromString(text);
    return value;
}

void CExpEval::log(CException::severity_t severity, const CMessage& message, uint32_t errorCode) const {
    if (m_log)
        m_log(severity, message, errorCode);
}

CTimeT CExpEval::now() const {
    return m_timeSource ? CTimeT(m_timeSource()) : CTimeT::now();
}

void CExpEval::_cond(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    while (!arguments.empty()) {
        if (arguments.back().boolean()) {
            result.push_back(arguments.back());
            return;
        }
        arguments.pop_back();
    }
    result.push_back(CVariant());
}

void CExpEval::_unknown(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    result.push_back(CVariant());
}

// BOOL, INT and BYTES convert their argument before they look for a second one.
void CExpEval::_bool(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    CVariant value = _takeArgument(arguments, "CExpEval::_bool", "BOOL");
    value.convert(CVariantType::kBoolean, CVariantSubType::kGeneral);
    _expectNoMore(arguments, "CExpEval::_bool", "BOOL");
    result.push_back(value);
}

void CExpEval::_int(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    CVariant value = _takeArgument(arguments, "CExpEval::_int", "INT");
    value.convert(CVariantType::kInteger, CVariantSubType::kGeneral);
    _expectNoMore(arguments, "CExpEval::_int", "INT");
    result.push_back(value);
}

void CExpEval::_bytes(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    CVariant value = _takeArgument(arguments, "CExpEval::_bytes", "BYTES");
    value.convert(CVariantType::kByteSequence, CVariantSubType::kGeneral);
    _expectNoMore(arguments, "CExpEval::_bytes", "BYTES");
    result.push_back(value);
}

void CExpEval::_ip(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    CVariant value = _takeArgument(arguments, "CExpEval::_ip", "IP");
    CVariantSubType subtype = CVariantSubType::kGeneral;
    const bool familyGiven = !arguments.empty();
    if (familyGiven) {
        const int64_t family = _takeArgument(arguments, "CExpEval::_ip", "IP").integer();
        // A number past 32 bits names no family either; it must not wrap onto 4 or 6.
        const bool fits = family >= 0 && family <= int64_t{std::numeric_limits<uint32_t>::max()};
        subtype = CVariantSubType::type(fits ? static_cast<uint32_t>(family) : 0u);
        _expectNoMore(arguments, "CExpEval::_ip", "IP");
    }
    value.convert(CVariantType::kIPAddress, subtype);
    // Asked for no family (255), an address loses the family tag that the conversion keeps.
    if (familyGiven)
        value.setSubtype(subtype);
    result.push_back(value);
}

void CExpEval::_str(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    CVariant value = _takeArgument(arguments, "CExpEval::_str", "STR");
    std::string hint;
    bool hinted = false;
    if (!arguments.empty()) {
        hint = _takeArgument(arguments, "CExpEval::_str", "STR").string();
        hinted = true;
    }
    value.convert(CVariantType::kString, CVariantSubType::kGeneral, hinted ? hint.c_str() : nullptr);
    _expectNoMore(arguments, "CExpEval::_str", "STR");
    result.push_back(value);
}

void CExpEval::_text(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    CVariant value = _takeArgument(arguments, "CExpEval::_text", "TEXT");
    _expectNoMore(arguments, "CExpEval::_text", "TEXT");
    if (value.type().type() != CVariantType::kByteSequence) {
        arguments.push_back(value);
        _str(evaluator, result, arguments);
        return;
    }
    const CHexStore bytes = value.hexstore();
    std::string text;
    for (uint64_t i = 0; i < bytes.length() && bytes[i] != 0; ++i)
        text += static_cast<char>(bytes[i]);
    result.push_back(_stringValue(text));
}

void CExpEval::_if(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    CVariant condition = _takeArgument(arguments, "CExpEval::_if", "IF");
    const CVariant whenTrue = _takeArgument(arguments, "CExpEval::_if", "IF");
    const CVariant whenFalse = _takeArgument(arguments, "CExpEval::_if", "IF");
    _expectNoMore(arguments, "CExpEval::_if", "IF");
    condition.convert(CVariantType::kBoolean, CVariantSubType::kGeneral);
    result.push_back(condition.boolean() ? whenTrue : whenFalse);
}

void CExpEval::_evaluateNested(CExpEval* evaluator, const std::string& text, CMultiVariant& values, const char* where,
                               const char* function) {
    if (t_nesting >= kMaxNesting)
        _fail(where, function, HLX_MSG("Evaluations are nested more than %1 levels deep.").push(kMaxNesting));
    CNestingGuard level;
    CExpression expression(evaluator, text);
    values = *expression;
}

void CExpEval::_eval(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    do {
        const CVariant argument = _takeArgument(arguments, "CExpEval::_eval", "EVAL");
        CMultiVariant values;
        _evaluateNested(evaluator, argument.string(), values, "CExpEval::_eval", "EVAL");
        for (const CVariant& value : values)
            result.push_back(value);
    } while (!arguments.empty());
}

void CExpEval::_value(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    const std::string fileName = _takeArgument(arguments, "CExpEval::_value", "VALUE").string();
    const std::string key = _takeArgument(arguments, "CExpEval::_value", "VALUE").string();
    _expectNoMore(arguments, "CExpEval::_value", "VALUE");
    std::string value;
    if (!_readValue(fileName, key, value))
        return;
    std::string trimmed = value;
    ltrim(trimmed, ' ');
    rtrim(trimmed, ' ');
    if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']') {
        CMultiVariant values;
        _evaluateNested(evaluator, value, values, "CExpEval::_value", "VALUE");
        if (values.empty())
            _fail("CExpEval::_value", "VALUE",
                  HLX_MSG("Executing with argument (%1) returned an expression that gave no result.").push(key));
        result = values;
        return;
    }
    result.push_back(_guessOperand(value));
}

bool CExpEval::_readValue(const std::string& fileName, const std::string& key, std::string& value) {
    FILE* file = openValueFile(fileName);
    if (file == nullptr)
        HLX_THROW_SYS_STATIC("CExpEval::_readValue",
                             HLX_MSG("Failed to open file '%1' when executing function $VALUE().").push(fileName),
                             static_cast<uint32_t>(platform::lastError()));
    CLineReader reader(file);
    value.clear();
    bool haveDefault = false;
    std::string line;
    while (reader.next(line)) {
        std::string name;
        if (!next_token(line, '=', name))
            continue;
        trimBlanksAndTabs(name);
        if (name.empty() || name[0] == '#' || name[0] == ';')
            continue;
        if (name == "<default>") {
            next_token(line, '=', value);
            haveDefault = true;
        }
        if (name == key) {
            next_token(line, '=', value);
            trimBlanksAndTabs(value);
            return true;
        }
    }
    return haveDefault;
}

void CExpEval::_fileExists(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    const CVariant argument = _takeArgument(arguments, "CExpEval::_fileExists", "FILE.EXISTS");
    _expectNoMore(arguments, "CExpEval::_fileExists", "FILE.EXISTS");
    const std::string path = _stringValue(argument.string()).string();
    result.push_back(CVariant(platform::canOpenRegularFile(path)));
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

void CExpEval::_print(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    result = arguments;
    if (arguments.empty()) {
        result.push_back(CVariant());
        return;
    }
    int32_t number = 0;
    for (auto it = arguments.end(); it != arguments.begin();) {
        --it;
        // Values may carry a client's file name: one value writes one line.
        const std::string text = escape_control_chars(it->string());
        std::cerr << "arg_num=" << ++number << std::endl;
        std::cerr << "type=" << it->type().string() << std::endl;
        std::cerr << "value=" << text << std::endl;
    }
    std::cerr << std::endl;
}

void CExpEval::_log(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    result = arguments;
    if (arguments.empty()) {
        result.push_back(CVariant());
        return;
    }
    std::string text;
    for (auto it = arguments.end(); it != arguments.begin();) {
        --it;
        text += it->string();
    }
    evaluator->log(CException::audit, HLX_MSG(escape_control_chars(text)), 0);
}

void CExpEval::_default(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    if (arguments.empty())
        result.push_back(CVariant());
    else
        result = arguments;
}

} // namespace hlx
