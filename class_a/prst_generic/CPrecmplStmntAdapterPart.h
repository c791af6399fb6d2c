#pragma once

#include "standard/CObject.h"

#include <string>

// One column that a statement adapter's placeholder stands for: the table alias and column of its IN
// condition, the base of its numbered argument names and the field-type token of each argument.
class CPrecmplStmntAdapterPart : public hlx::CObject {
public:
    CPrecmplStmntAdapterPart();
    CPrecmplStmntAdapterPart(const std::string& tableAlias, const std::string& columnName, const std::string& nameTempl,
                             const std::string& typeTempl);
    CPrecmplStmntAdapterPart(const CPrecmplStmntAdapterPart& other);
    CPrecmplStmntAdapterPart& operator=(const CPrecmplStmntAdapterPart& other);
    ~CPrecmplStmntAdapterPart() override;

    // Sets each of the four fields whose key the text holds with a value; the others stay.
    bool fromString(const std::string& text) override;
    // The four fields as "key=value" lines.
    std::string string() const override;

    const std::string& tableAlias() const { return m_tableAlias; }
    const std::string& columnName() const { return m_columnName; }
    const std::string& nameTempl() const { return m_nameTempl; }
    const std::string& typeTempl() const { return m_typeTempl; }

private:
    std::string m_tableAlias;
    std::string m_columnName;
    std::string m_nameTempl;
    std::string m_typeTempl;
};
