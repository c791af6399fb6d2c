#include "extended/CExtFileTarget.h"

#include "exp_eval/CExpEval.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

CExtFileTarget::CExtFileTarget(hlx::CExpEval* evaluator) : m_evaluator(evaluator), m_expression(evaluator) {}

CExtFileTarget::~CExtFileTarget() = default;

void CExtFileTarget::reconfigure(std::string setting) {
    std::string trimmed = setting;
    hlx::ltrim(trimmed, ' ');
    hlx::rtrim(trimmed, ' ');
    const bool expression = trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
    try {
        if (!expression) {
            // A plain name becomes a string literal of the expression language.
            hlx::ltrim(setting, '"', 1);
            hlx::rtrim(setting, '"', 1);
            // An active file target with no file would only turn itself off at its first line.
            if (trimmed.empty() || setting.empty())
                HLX_THROW("CExtFileTarget::reconfigure", HLX_MSG("Cannot open log file target."),
                          HLX_MSG("File name must be specified."));
            if (m_evaluator == nullptr) {
                hlx::CFileTarget::reconfigure(setting);
                return;
            }
            setting = "\"" + setting + "\"";
        } else if (m_evaluator == nullptr) {
            HLX_THROW("CExtFileTarget::reconfigure", HLX_MSG("Cannot parse expression '%1'.").push(setting),
                      HLX_MSG("No expression evaluator."));
        }
        m_expression = setting;
        hlx::CFileTarget::reconfigure(setting);
    } catch (hlx::CException& e) {
        e.setObject(this);
        throw;
    }
}

std::string CExtFileTarget::fileName() {
    if (m_evaluator == nullptr)
        return _storedName();
    hlx::CMultiVariant& values = *m_expression;
    if (values.empty())
        return std::string();
    return values.back().string();
}
