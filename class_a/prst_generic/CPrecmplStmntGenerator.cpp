#include "prst_generic/CPrecmplStmntGenerator.h"

#include "oodb_persistence/CPrstException.h"
#include "standard/hlx_text.h"

namespace {
std::string withoutTrailingBlanks(std::string text) {
    hlx::rtrim(text, ' ');
    return text;
}

// The text that make gives for each part, in part order, with the separator between them.
template <class F>
std::string joined(const CPrecmplStmntAdapter& adapter, const char* separator, F make) {
    std::string text;
    bool first = true;
    for (const CPrecmplStmntAdapterPart& part : adapter) {
        if (!first)
            text += separator;
        first = false;
        text += make(part);
    }
    return text;
}
} // namespace

CPrecmplStmntGenerator::CPrecmplStmntGenerator(const CPrecmplStmntAdapter& adapter, const std::string& name,
                                               const std::string& statementTemplate, const std::string& argNames,
                                               const std::string& argTypes)
    : m_argNames(argNames), m_argTypes(argTypes), m_statementTemplate(statementTemplate), m_name(name),
      m_adapter(adapter) {}

CPrecmplStmntGenerator::~CPrecmplStmntGenerator() = default;

void CPrecmplStmntGenerator::generate(int32_t count, CDBTagSpec& spec) const {
    spec.setStatement(_createPlaceholders(count));
    spec.setArgNames(_createArgNames(count));
    spec.setArgTypes(_createArgTypes(count));
}

std::string CPrecmplStmntGenerator::_createArgNames(int32_t count) const {
    size_t start = 0;
    size_t end = 0;
    if (!_findTemplate(m_argNames, start, end))
        hlx::raise<CPrstException<14>>(HLX_SITE("CPrecmplStmntGenerator::_createArgNames"),
                                       HLX_MSG("Unable to find template '<<%1>>' in column name list '%2'.")
                                           .push(m_adapter.name())
                                           .push(m_argNames),
                                       HLX_MSG("No template for requested name."));
    const std::string names =
        joined(m_adapter, ",", [&](const CPrecmplStmntAdapterPart& part) { return _argNameList(part, count); });
    return m_argNames.substr(0, start) + names + m_argNames.substr(end);
}

std::string CPrecmplStmntGenerator::_createPlaceholders(int32_t count) const {
    size_t start = 0;
    size_t end = 0;
    if (!_findTemplate(m_statementTemplate, start, end))
        hlx::raise<CPrstException<14>>(HLX_SITE("CPrecmplStmntGenerator::_createPlaceholders"),
                                       HLX_MSG("Unable to find placeholder '<<%1>>' in sql statement template '%2'.")
                                           .push(m_adapter.name())
                                           .push(m_statementTemplate),
                                       HLX_MSG("Placeholder/SQL statement mismatch."));
    const std::string conditions =
        joined(m_adapter, " AND ", [&](const CPrecmplStmntAdapterPart& part) { return _inCondition(part, count); });
    return m_statementTemplate.substr(0, start) + " " + conditions + " " + m_statementTemplate.substr(end);
}

std::string CPrecmplStmntGenerator::_createArgTypes(int32_t count) const {
    size_t start = 0;
    size_t end = 0;
    if (!_findTemplate(m_argTypes, start, end))
        hlx::raise<CPrstException<14>>(
            HLX_SITE("CPrecmplStmntGenerator::_createArgTypes"),
            HLX_MSG("Unable to find '<<%1>>' template in type list '%2'.").push(m_adapter.name()).push(m_argTypes),
            HLX_MSG("No template for requested type."));
    const std::string types =
        joined(m_adapter, ",", [&](const CPrecmplStmntAdapterPart& part) { return _argTypeList(part, count); });
    return m_argTypes.substr(0, start) + types + m_argTypes.substr(end);
}

bool CPrecmplStmntGenerator::_findTemplate(const std::string& text, size_t& start, size_t& end) const {
    const std::string pattern = "<<" + m_adapter.name() + ">>";
    start = text.find(pattern);
    if (start == std::string::npos)
        return false;
    end = start + pattern.size();
    return true;
}

std::string CPrecmplStmntGenerator::_argNameList(const CPrecmplStmntAdapterPart& part, int32_t count) const {
    const std::string name = withoutTrailingBlanks(part.nameTempl());
    std::string names = name + "_1";
    for (int32_t i = 2; i <= count; ++i)
        names += "," + name + "_" + std::to_string(i);
    return names;
}

std::string CPrecmplStmntGenerator::_argTypeList(const CPrecmplStmntAdapterPart& part, int32_t count) const {
    const std::string type = withoutTrailingBlanks(part.typeTempl());
    std::string types;
    for (int32_t i = 1; i <= count; ++i)
        types += (i == 1 ? "" : ",") + type;
    return types;
}

std::string CPrecmplStmntGenerator::_inCondition(const CPrecmplStmntAdapterPart& part, int32_t count) const {
    std::string condition = withoutTrailingBlanks(part.tableAlias()) + "." + part.columnName() + " IN ( ?";
    for (int32_t i = 2; i <= count; ++i)
        condition += ",?";
    return condition + " )";
}

CPrecmplPerformanceStmntGen::~CPrecmplPerformanceStmntGen() = default;
