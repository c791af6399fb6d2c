#pragma once

#include "oodb/CDBTagSpec.h"
#include "prst_generic/CPrecmplStmntAdapterPart.h"

#include <memory>
#include <string>
#include <vector>

// What a template statement's placeholder ("<<" name ">>") stands for: its parts, one IN condition
// each. The adapter owns its parts. Its adapter info travels with the template's tag spec, so that
// the adapter can be rebuilt from the spec alone.
class CPrecmplStmntAdapter {
public:
    using parts_t = std::vector<std::unique_ptr<CPrecmplStmntAdapterPart>>;

    class const_iterator {
    public:
        explicit const_iterator(parts_t::const_iterator it) : m_it(it) {}
        const CPrecmplStmntAdapterPart& operator*() const { return **m_it; }
        const CPrecmplStmntAdapterPart* operator->() const { return m_it->get(); }
        const_iterator& operator++() {
            ++m_it;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_it == other.m_it; }
        bool operator!=(const const_iterator& other) const { return m_it != other.m_it; }

    private:
        parts_t::const_iterator m_it;
    };

    // Takes the part.
    CPrecmplStmntAdapter(const std::string& name, CPrecmplStmntAdapterPart* part);
    CPrecmplStmntAdapter(const CPrecmplStmntAdapter& other);
    // The parts come in the order of the info's keys (alias "." column), not in that of the adapter
    // that wrote it; without a "placeholder_templ" entry the name is empty.
    explicit CPrecmplStmntAdapter(const CDBAdapterInfo& info);
    CPrecmplStmntAdapter& operator=(const CPrecmplStmntAdapter&) = delete;
    virtual ~CPrecmplStmntAdapter();

    const std::string& name() const { return m_name; }
    // Takes the part.
    void addPart(CPrecmplStmntAdapterPart* part);
    const_iterator begin() const { return const_iterator(m_parts.begin()); }
    const_iterator end() const { return const_iterator(m_parts.end()); }

    // A new info, owned by the caller. Parts with one alias and column share a key: the later wins.
    CDBAdapterInfo* adapterInfo() const;

private:
    std::string m_name;
    parts_t m_parts;
};
