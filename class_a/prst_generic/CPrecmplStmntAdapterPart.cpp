#include "prst_generic/CPrecmplStmntAdapterPart.h"

#include "standard/CStringMap.h"

namespace {
const char* const kTableAlias = "table_alias";
const char* const kColumnName = "column_name";
const char* const kNameTempl = "name_templ";
const char* const kTypeTempl = "type_templ";
} // namespace

CPrecmplStmntAdapterPart::CPrecmplStmntAdapterPart() = default;

CPrecmplStmntAdapterPart::CPrecmplStmntAdapterPart(const std::string& tableAlias, const std::string& columnName,
                                                   const std::string& nameTempl, const std::string& typeTempl)
    : m_tableAlias(tableAlias), m_columnName(columnName), m_nameTempl(nameTempl), m_typeTempl(typeTempl) {}

CPrecmplStmntAdapterPart::CPrecmplStmntAdapterPart(const CPrecmplStmntAdapterPart& other) = default;

CPrecmplStmntAdapterPart& CPrecmplStmntAdapterPart::operator=(const CPrecmplStmntAdapterPart& other) = default;

CPrecmplStmntAdapterPart::~CPrecmplStmntAdapterPart() = default;

bool CPrecmplStmntAdapterPart::fromString(const std::string& text) {
    const hlx::CStringMap values(text, "\n");
    m_tableAlias = values.get(kTableAlias, m_tableAlias);
    m_columnName = values.get(kColumnName, m_columnName);
    m_nameTempl = values.get(kNameTempl, m_nameTempl);
    m_typeTempl = values.get(kTypeTempl, m_typeTempl);
    return true;
}

std::string CPrecmplStmntAdapterPart::string() const {
    hlx::CStringMap values;
    values.set(kTableAlias, m_tableAlias);
    values.set(kColumnName, m_columnName);
    values.set(kNameTempl, m_nameTempl);
    values.set(kTypeTempl, m_typeTempl);
    return values.string();
}
