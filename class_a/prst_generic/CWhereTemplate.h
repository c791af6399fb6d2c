#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// One where template of a stored query, and the where text built from it: SQL with parameters
// "[name]" and backslash escapes ("\n", "\x29", "\[" ...). Parameters are found in the text as
// written, by the same scan that reads its escapes, so that the build places every parameter found;
// then the escapes are processed and each value put at its parameter's place as data: a text as one
// quoted literal (inside the template's own literal, with its quotes doubled), a number printed
// again from its parsed value, a negative one in parentheses outside a literal, and a blank between
// a value and plain SQL beside it that would run on into it.
class CWhereTemplate {
public:
    // How a value is written.
    enum class CKind { text, integer, real };

    struct CParameter {
        CParameter(std::string name, CKind kind = CKind::text, std::string value = std::string())
            : name(std::move(name)), kind(kind), value(std::move(value)) {}

        std::string name;
        CKind kind;
        std::string value;
    };

    // Why a build failed, and at which parameter.
    struct CFault {
        enum kind_t {
            none,
            // a parameter taken that the build did not meet
            unplaced,
            // a parameter inside a quoted name or a comment
            hidden,
            // a value its kind cannot write (a line end, a NUL, no number)
            value
        };
        kind_t kind = none;
        std::string name;
    };

    explicit CWhereTemplate(std::string text);

    // The kind of an argument's type name; an unknown type throws as CDBFormalFieldType does.
    static CKind kindOf(const std::string& type);

    // Takes the first occurrence of "[" name "]" (letter case ignored) that starts where no escape
    // stands, ends where the scan of the escapes goes on and overlaps no parameter taken before;
    // false when there is none.
    bool take(const CParameter& parameter);

    // The where text with every parameter taken replaced by its value, or the empty text and the
    // fault. A "\x" escape without its two digits throws as hlx::process_control_chars does.
    std::string build(CFault& fault) const;
    // The template's SQL with its escapes processed (one without its digits left as written) and a
    // blank for each parameter taken: what a build's quotes and parentheses will be.
    std::string skeleton() const;

private:
    struct CSpan {
        size_t start;
        size_t length;
        CParameter parameter;
    };

    // The SQL of the template without the parameters, and where each parameter taken stood in it.
    std::string _sql(bool strict, std::vector<size_t>& offsets) const;
    bool _isStop(size_t at) const;

    std::string m_text;
    // Where the scan stands in turn: at each character or escape, and at the end.
    std::vector<size_t> m_stops;
    // In the order of their places.
    std::vector<CSpan> m_taken;
};
