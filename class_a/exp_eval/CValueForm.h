#pragma once

#include "standard/CVariantType.h"

#include <cstdint>
#include <string>

namespace hlx {

class CNodeBase;
class CSyntaxTreeProxy;

// The types of value that a parse element of a compiled expression can give, read from the form of its
// tree without running it: a comparison or a logical operator gives a boolean, a literal its own type,
// arithmetic the type of its left operand where that type has the operation. A function call may give
// any type (what it does may depend on names it looks up), so a call leaves every type open.
class CValueForm {
public:
    // The element of the tree (0 is the expression written last, whose value a result list holds
    // first); an element that is not there can give nothing.
    CValueForm(const CSyntaxTreeProxy& tree, int32_t element);
    explicit CValueForm(const CNodeBase* node);

    bool mayGive(CVariantType::value_t type) const { return (m_types & bit(type)) != 0; }
    // Whether every run fails (an operation on a type that lacks it, a missing operand).
    bool givesNothing() const { return m_types == 0; }
    // The types in their names, "integer or string"; "no value" when a run can give none.
    std::string text() const;

private:
    static uint32_t bit(int32_t type) { return uint32_t(1) << type; }
    static uint32_t _typesOf(const CNodeBase* node);

    uint32_t m_types;
};

} // namespace hlx
