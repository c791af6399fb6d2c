#pragma once

#include "oodb/CDBTagSpec.h"
#include "prst_generic/CPrecmplStmntAdapter.h"

#include <cstdint>
#include <string>

// Turns a template statement into its instance for n values: the first "<<" adapter name ">>" of the
// SQL text becomes one IN condition of n marks per adapter part, and that of the argument-name and
// argument-type lists n numbered names and n type tokens per part. Later occurrences stay as written.
class CPrecmplStmntGenerator {
public:
    // Keeps a copy of the adapter and of the texts.
    CPrecmplStmntGenerator(const CPrecmplStmntAdapter& adapter, const std::string& name,
                           const std::string& statementTemplate, const std::string& argNames,
                           const std::string& argTypes);
    CPrecmplStmntGenerator(const CPrecmplStmntGenerator&) = delete;
    CPrecmplStmntGenerator& operator=(const CPrecmplStmntGenerator&) = delete;
    virtual ~CPrecmplStmntGenerator();

    // Rewrites the spec's statement text, then its argument names, then its types; a failure leaves
    // the fields written before it rewritten.
    void generate(int32_t count, CDBTagSpec& spec) const;

    // Each throws CPrstException<14> when its text lacks the placeholder.
    std::string _createArgNames(int32_t count) const;
    std::string _createPlaceholders(int32_t count) const;
    std::string _createArgTypes(int32_t count) const;

private:
    bool _findTemplate(const std::string& text, size_t& start, size_t& end) const;
    std::string _argNameList(const CPrecmplStmntAdapterPart& part, int32_t count) const;
    std::string _argTypeList(const CPrecmplStmntAdapterPart& part, int32_t count) const;
    std::string _inCondition(const CPrecmplStmntAdapterPart& part, int32_t count) const;

    std::string m_argNames;
    std::string m_argTypes;
    std::string m_statementTemplate;
    std::string m_name;
    CPrecmplStmntAdapter m_adapter;
};

// The generator under another name; it generates exactly the same texts.
class CPrecmplPerformanceStmntGen : public CPrecmplStmntGenerator {
public:
    using CPrecmplStmntGenerator::CPrecmplStmntGenerator;
    ~CPrecmplPerformanceStmntGen() override;
};
