#include "exp_eval/CExpEval.h"
#include "standard/hlx_text.h"

#include <cstdint>
#include <cstring>

namespace hlx {

namespace {

// The text assigned to a string: blanks, tabs and quotes at both ends are gone.
std::string stringForm(const CVariant& value) {
    CVariant text(CVariantType::kString);
    text.fromString(value.string());
    return text.string();
}

// Counts and positions use the low 32 bits of the integer.
int32_t signed32(const CVariant& value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value.integer())));
}

uint32_t unsigned32(const CVariant& value) {
    return static_cast<uint32_t>(static_cast<uint64_t>(value.integer()));
}

// Only the letters a to z and A to Z change, as in the C locale.
std::string changedCase(std::string text, bool upper) {
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

void CExpEval::_len(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    do {
        const CVariant value = _takeArgument(arguments, "CExpEval::_len", "LEN");
        result.push_back(CVariant(static_cast<int64_t>(stringForm(value).size())));
    } while (!arguments.empty());
}

void CExpEval::_instr(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    const std::string text = _takeArgument(arguments, "CExpEval::_instr", "INSTR").string();
    const std::string part = _takeArgument(arguments, "CExpEval::_instr", "INSTR").string();
    _expectNoMore(arguments, "CExpEval::_instr", "INSTR");
    const size_t found = text.find(part);
    result.push_back(CVariant(found == std::string::npos ? int64_t{-1} : static_cast<int64_t>(found)));
}

void CExpEval::_startswith(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    const std::string text = _takeArgument(arguments, "CExpEval::_startswith", "STARTSWITH").string();
    const std::string prefix = _takeArgument(arguments, "CExpEval::_startswith", "STARTSWITH").string();
    _expectNoMore(arguments, "CExpEval::_startswith", "STARTSWITH");
    if (text.size() >= prefix.size() && std::strncmp(text.c_str(), prefix.c_str(), prefix.size()) == 0)
        result.push_back(_guessOperand(prefix));
    else
        result.push_back(CVariant());
}

void CExpEval::_match(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    const CVariant value = _takeArgument(arguments, "CExpEval::_match", "MATCH");
    const std::string pattern = _takeArgument(arguments, "CExpEval::_match", "MATCH").string();
    _expectNoMore(arguments, "CExpEval::_match", "MATCH");
    // Iterative: a pattern full of stars against a long client file name costs no more than
    // the product of the lengths.
    result.push_back(wildcard_match(pattern, value.string()) ? value : CVariant());
}

void CExpEval::_ucase(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    do {
        const CVariant value = _takeArgument(arguments, "CExpEval::_ucase", "UCASE");
        if (value.type().type() == CVariantType::kString)
            result.push_back(_stringValue(changedCase(value.string(), true)));
        else
            result.push_back(value);
    } while (!arguments.empty());
}

void CExpEval::_lcase(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    do {
        const CVariant value = _takeArgument(arguments, "CExpEval::_lcase", "LCASE");
        if (value.type().type() == CVariantType::kString)
            result.push_back(_stringValue(changedCase(value.string(), false)));
        else
            result.push_back(value);
    } while (!arguments.empty());
}

void CExpEval::_left(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    const std::string text = stringForm(_takeArgument(arguments, "CExpEval::_left", "LEFT"));
    const int32_t count = signed32(_takeArgument(arguments, "CExpEval::_left", "LEFT"));
    _expectNoMore(arguments, "CExpEval::_left", "LEFT");
    if (count < 0 || static_cast<uint64_t>(count) >= text.size())
        result.push_back(_stringValue(text));
    else
        result.push_back(_stringValue(text.substr(0, static_cast<size_t>(count))));
}

void CExpEval::_right(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    const std::string text = stringForm(_takeArgument(arguments, "CExpEval::_right", "RIGHT"));
    const int32_t count = signed32(_takeArgument(arguments, "CExpEval::_right", "RIGHT"));
    _expectNoMore(arguments, "CExpEval::_right", "RIGHT");
    // A negative count, like LEFT's and MID's, sets no limit.
    if (count < 0 || static_cast<uint64_t>(count) >= text.size())
        result.push_back(_stringValue(text));
    else
        result.push_back(_stringValue(text.substr(text.size() - static_cast<size_t>(count))));
}

void CExpEval::_mid(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    const std::string text = stringForm(_takeArgument(arguments, "CExpEval::_mid", "MID"));
    const uint32_t position = unsigned32(_takeArgument(arguments, "CExpEval::_mid", "MID"));
    const int32_t count = signed32(_takeArgument(arguments, "CExpEval::_mid", "MID"));
    _expectNoMore(arguments, "CExpEval::_mid", "MID");
    if (position >= text.size())
        _fail(
            "CExpEval::_mid", "MID",
            HLX_MSG("Position %1 is out of bounds in string %2.").push(static_cast<unsigned int>(position)).push(text));
    if (count < 0)
        result.push_back(_stringValue(text.substr(position)));
    else
        result.push_back(_stringValue(text.substr(position, static_cast<size_t>(count))));
}

} // namespace hlx
