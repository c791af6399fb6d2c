#include "prst_generic/CPrecmplStmntAdapter.h"

namespace {
const char* const kPlaceholder = "placeholder_templ";
} // namespace

CPrecmplStmntAdapter::CPrecmplStmntAdapter(const std::string& name, CPrecmplStmntAdapterPart* part) : m_name(name) {
    addPart(part);
}

CPrecmplStmntAdapter::CPrecmplStmntAdapter(const CPrecmplStmntAdapter& other) : m_name(other.m_name) {
    for (const CPrecmplStmntAdapterPart& part : other)
        m_parts.push_back(std::make_unique<CPrecmplStmntAdapterPart>(part));
}

CPrecmplStmntAdapter::CPrecmplStmntAdapter(const CDBAdapterInfo& info) {
    for (const auto& [key, values] : info) {
        if (key == kPlaceholder) {
            m_name = values.get(kPlaceholder, std::string());
            continue;
        }
        auto part = std::make_unique<CPrecmplStmntAdapterPart>();
        part->fromString(values.string());
        m_parts.push_back(std::move(part));
    }
}

CPrecmplStmntAdapter::~CPrecmplStmntAdapter() {
    while (!m_parts.empty())
        m_parts.pop_back();
}

void CPrecmplStmntAdapter::addPart(CPrecmplStmntAdapterPart* part) {
    m_parts.emplace_back(part);
}

CDBAdapterInfo* CPrecmplStmntAdapter::adapterInfo() const {
    auto info = std::make_unique<CDBAdapterInfo>();
    (*info)[kPlaceholder].set(kPlaceholder, m_name);
    for (const CPrecmplStmntAdapterPart& part : *this)
        (*info)[part.tableAlias() + "." + part.columnName()] = part.string();
    return info.release();
}
