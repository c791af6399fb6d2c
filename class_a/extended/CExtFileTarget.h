#pragma once

#include "exp_eval/CExpression.h"
#include "extended/CFileTarget.h"

namespace hlx {
class CExpEval;
}

// The file target of the service: its setting is a file name or, in square brackets, a rule expression
// that gives the file name anew for every message (so a name can carry the date, for example).
class CExtFileTarget : public hlx::CFileTarget {
public:
    // The evaluator must outlive the target. Without one only plain file names work.
    explicit CExtFileTarget(hlx::CExpEval* evaluator);
    ~CExtFileTarget() override;

    // A plain name loses the double quotes at its ends; an empty name, and an expression that does not
    // parse, throw.
    void reconfigure(std::string setting) override;
    // The text of the expression's value; empty when it gives none.
    std::string fileName() override;

private:
    hlx::CExpEval* m_evaluator;
    hlx::CExpression m_expression;
};
