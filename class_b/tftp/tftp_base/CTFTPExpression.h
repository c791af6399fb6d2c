#pragma once

#include "exp_eval/CExpression.h"
#include "standard/CMultiVariant.h"
#include "tftp_interfaces/CState.h"

#include <string>

class CTFTPEval;

// A rule compiled by the service's evaluator and evaluated for one transfer request: while it runs the
// rule functions see that request, and afterwards the evaluator holds none.
class CTFTPExpression : public hlx::CExpression {
public:
    // The evaluator is not owned and must outlive the expression.
    explicit CTFTPExpression(CTFTPEval* evaluator);
    // A text that does not compile throws.
    CTFTPExpression(CTFTPEval* evaluator, std::string text);
    ~CTFTPExpression() override;

    CTFTPExpression& operator=(std::string text);

    // The values of the rule for the request; the request is released again also when this throws.
    hlx::CMultiVariant execute(const CStatePtr& state);
};
