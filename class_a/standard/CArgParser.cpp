/*
 * Turns the command line into a string map keyed by the long names of registered parameters.
 * addParam() has to run first, since parse() looks each argument up in m_params: by name if it
 * starts with a dash, otherwise by its position among the free arguments. An argument that fits
 * neither ends the parse with an exception. usage() prints the same registered set.
 */
#include "standard/CArgParser.h"

#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <iomanip>
#include <sstream>

namespace hlx {

CArgParser::CArgParser() : CStringMap(true) {}

CArgParser::~CArgParser() = default;

// A position of -1 means the parameter can only be given by name. One with a position receives the
// free argument as its value, so it can't be of the kind that takes none.
void CArgParser::addParam(std::string help, std::string name, char shortName, argKind_t argKind, int32_t position) {
    if (position != -1 && argKind == kArgNone)
        HLX_THROW("CArgParser::addParam", HLX_MSG("Cannot register parameter '%1'.").push(name),
                  HLX_MSG("Parameter has contradictory properties."));
    m_params.insert(CParam(std::move(help), std::move(name), shortName, argKind, position));
}

// The blank stands for "no short name"; usage() tests for it.
void CArgParser::addParam(std::string help, std::string name, argKind_t argKind, int32_t position) {
    addParam(std::move(help), std::move(name), ' ', argKind, position);
}

// Returns null for anything that can't be a name, including "-" and "--" alone, and parse() then
// tries it as a free argument. The pointer refers to an element of m_params.
const CArgParser::CParam* CArgParser::_findParam(const std::string& argument) const {
    if (argument.size() < 2 || argument[0] != '-')
        return nullptr;
    if (argument[1] == '-') {
        const std::string name = argument.substr(2);
        if (name.empty())
            return nullptr;
        for (const CParam& param : m_params) {
            if (param.name() == name)
                return &param;
        }
        return nullptr;
    }
    // Only the letter counts: "-cfoo" names the same parameter as "-c".
    for (const CParam& param : m_params) {
        if (param.shortName() == argument[1])
            return &param;
    }
    return nullptr;
}

// Positions count from 0, as freeArgument does in parse().
const CArgParser::CParam* CArgParser::_findPositional(int32_t n) const {
    for (const CParam& param : m_params) {
        if (param.position() == n)
            return &param;
    }
    return nullptr;
}

// Leaves by exception, which parse() relies on: it uses param right after the null checks.
void CArgParser::_failParse(const CMessage& reason) {
    HLX_THROW("CArgParser::parse", HLX_MSG("Error parsing command line arguments."), reason);
}

void CArgParser::parse(int argc, char** argv) {
    int32_t freeArgument = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const CParam* param = nullptr;
        // In "--out=a.txt" the name is "--out" and the value "a.txt".
        if (argument.find('=') != std::string::npos) {
            std::string value = argument;
            std::string name;
            next_token(value, '=', name);
            param = _findParam(name);
            if (param != nullptr) {
                if (param->argKind() == kArgNone)
                    _failParse(HLX_MSG("Parameter '%1' does not accept arguments.").push(name));
            } else {
                param = _findPositional(freeArgument);
                if (param == nullptr)
                    _failParse(HLX_MSG("Unrecognized parameter '%1'.").push(name));
                // Splitting took the text apart, so a free argument such as "a=b" has to be
                // restored whole.
                value = argument;
            }
            (*this)[param->name()] = value;
        } else {
            std::string value;
            param = _findParam(argument);
            if (param != nullptr) {
                // A parameter without an argument is stored with an empty value, as is an optional
                // one at the end of the line.
                if (param->argKind() != kArgNone) {
                    // The next argument is the value, whatever it looks like.
                    if (i + 1 < argc)
                        value = argv[++i];
                    else if (param->argKind() != kArgOptional)
                        _failParse(HLX_MSG("Missing argument for parameter '%1'.").push(argument));
                }
            } else {
                param = _findPositional(freeArgument);
                if (param == nullptr)
                    _failParse(HLX_MSG("Unrecognized parameter '%1'.").push(argument));
                value = argument;
            }
            add(param->name(), value);
        }
        // A positional parameter given by name uses up its place too: if "in" has position 0, then
        // in "--in a b" the "b" goes to position 1.
        if (param->position() != -1)
            ++freeArgument;
    }
}

std::string CArgParser::usage() const {
    std::ostringstream out;
    for (const CParam& param : m_params) {
        std::string names = "--" + param.name();
        if (param.shortName() != ' ')
            names += std::string(", -") + param.shortName();
        // Widths are minimums, so longer names push the help text right instead of being cut.
        out << std::left << std::setw(20) << names << std::setw(50) << param.help() << "\n";
    }
    return out.str();
}

} // namespace hlx
