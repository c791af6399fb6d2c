/*
 * Evaluates a compiled rule against one transfer request. execute checks that the evaluator
 * supplies the rule functions, lends it the request through a scope object and copies out the
 * rule's values.
 */
#include "tftp_base/CTFTPExpression.h"

#include "standard/CException.h"
#include "tftp_base/CTFTPEval.h"

#include <utility>

namespace {

// Holds the request on the evaluator for one evaluation.
class CStateScope {
public:
    CStateScope(CTFTPEval& evaluator, const CStatePtr& state) : m_evaluator(evaluator) { m_evaluator.setState(state); }
    // This sets an empty state, not the one held before, so executions on one evaluator must not
    // nest or overlap.
    ~CStateScope() { m_evaluator.setState(CStatePtr()); }
    CStateScope(const CStateScope&) = delete;
    CStateScope& operator=(const CStateScope&) = delete;

private:
    CTFTPEval& m_evaluator;
};

} // namespace

CTFTPExpression::CTFTPExpression(CTFTPEval* evaluator) : hlx::CExpression(evaluator) {}

CTFTPExpression::CTFTPExpression(CTFTPEval* evaluator, std::string text)
    : hlx::CExpression(evaluator, std::move(text)) {}

CTFTPExpression::~CTFTPExpression() = default;

CTFTPExpression& CTFTPExpression::operator=(std::string text) {
    hlx::CExpression::operator=(std::move(text));
    return *this;
}

hlx::CMultiVariant CTFTPExpression::execute(const CStatePtr& state) {
    // An assignment from another expression may have brought an evaluator without the rule functions.
    auto* evaluator = dynamic_cast<CTFTPEval*>(this->evaluator());
    if (evaluator == nullptr)
        HLX_THROW("CTFTPExpression::execute", HLX_MSG("Cannot execute expression '%1'.").push(text()),
                  HLX_MSG("The evaluator has no rule functions."));
    const CStateScope scope(*evaluator, state);
    // The result is built before scope's destructor runs, so the rule still sees the request while
    // it is evaluated.
    return hlx::CMultiVariant(**this);
}
