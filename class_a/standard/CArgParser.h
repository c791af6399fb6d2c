#pragma once

#include "standard/CMessage.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace hlx {

// Turns a program's command line into a string map keyed by the parameters' long names (keys
// compare without regard to case) and writes the option list for the program's help.
class CArgParser : public CStringMap {
public:
    enum argKind_t : uint32_t {
        kArgRequired = 0,
        kArgOptional = 1,
        kArgNone = 2,
    };

    class CParam {
    public:
        // shortName ' ' means none; position -1 is a named parameter, 0, 1 ... take the first,
        // second ... free argument.
        CParam(std::string help, std::string name, char shortName, argKind_t argKind, int32_t position)
            : m_help(std::move(help)), m_name(std::move(name)), m_shortName(shortName), m_argKind(argKind),
              m_position(position) {}
        virtual ~CParam() = default;
        CParam(const CParam&) = default;
        CParam& operator=(const CParam&) = default;

        const std::string& help() const { return m_help; }
        const std::string& name() const { return m_name; }
        char shortName() const { return m_shortName; }
        argKind_t argKind() const { return m_argKind; }
        int32_t position() const { return m_position; }

        bool operator<(const CParam& other) const { return m_name < other.m_name; }

    private:
        std::string m_help;
        std::string m_name;
        char m_shortName;
        argKind_t m_argKind;
        int32_t m_position;
    };

    CArgParser();
    ~CArgParser() override;

    // A second parameter with a name already registered is ignored. Throws when a free-argument
    // taker would accept no argument.
    void addParam(std::string help, std::string name, char shortName, argKind_t argKind, int32_t position = -1);
    void addParam(std::string help, std::string name, argKind_t argKind, int32_t position = -1);

    // Adds the results of arguments 1 .. count-1 to the map; throws at the first argument it cannot
    // place, after storing those before it.
    void parse(int argc, char** argv);

    // One line per parameter in name order: "--name, -n" in 20 columns, then the help in 50.
    std::string usage() const;

    const std::set<CParam>& params() const { return m_params; }

private:
    const CParam* _findParam(const std::string& argument) const;
    const CParam* _findPositional(int32_t n) const;
    [[noreturn]] void _failParse(const CMessage& reason);

    std::set<CParam> m_params;
};

} // namespace hlx
