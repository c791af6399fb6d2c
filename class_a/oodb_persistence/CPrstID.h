#pragma once

#include "oodb_persistence/CPrstSimpleID.h"

#include <map>
#include <string>

class CDBResultList;

// The identity of a persistent object: its class, whether it spans several prototypes (complex), the
// id of its top-level record and those of its further records by prototype name. A prototype name
// occurs at most once: as the top-level one or as one key of the further ids. Ids compare by class,
// flag and top-level id; the further ids take no part.
class CPrstID {
public:
    using further_t = std::map<std::string, CPrstSimpleID>;
    using const_iterator = further_t::const_iterator;
    using iterator = further_t::iterator;

    // Empty class name, not complex, a default top-level id.
    CPrstID();
    CPrstID(const std::string& className, bool complex, const CPrstSimpleID& topLevel);
    CPrstID(const CPrstID& other) = default;
    virtual ~CPrstID();

    CPrstID& operator=(const CPrstID& other);
    void swap(CPrstID& other) noexcept;
    // Class "undefined", not complex, the top-level id reset, no further ids.
    void reset();

    bool operator==(const CPrstID& other) const;
    bool operator!=(const CPrstID& other) const { return !(*this == other); }

    const std::string& className() const { return m_className; }
    void setClassName(const std::string& name) { m_className = name; }
    bool isComplex() const { return m_complex; }
    void setComplex(bool complex) { m_complex = complex; }
    CPrstSimpleID& topLevel() { return m_topLevel; }
    const CPrstSimpleID& topLevel() const { return m_topLevel; }

    // The further ids in prototype-name order.
    iterator begin() { return m_further.begin(); }
    iterator end() { return m_further.end(); }
    const_iterator begin() const { return m_further.begin(); }
    const_iterator end() const { return m_further.end(); }

    // Whether a further id has the prototype.
    bool has(const std::string& prototype) const { return m_further.count(prototype) != 0; }
    // Whether the prototype is the top-level one or that of a further id.
    bool hasSimpleID(const std::string& prototype) const;

    // The simple id of the prototype, top-level or further; throws CPrstException<14> when there is
    // none.
    CPrstSimpleID& operator[](const std::string& prototype);
    const CPrstSimpleID& operator[](const std::string& prototype) const;

    // The record of the prototype's simple id; null when there is no such id or it holds none.
    CDBResultPtr recordOf(const std::string& prototype) const;

    // Adds a further id; the top-level prototype and one already held are left as they are.
    void add(const std::string& prototype, const CPrstSimpleID& simpleID);

    // Whether every simple id, the top-level one included, holds its record.
    bool hasRecords() const;

    // Each record of a select or create becomes the simple id of its prototype, in list order: the
    // top-level id, or the further id of that prototype, added when missing. A later record of one
    // prototype replaces an earlier one.
    void assignRecords(const CDBResultList& records);

private:
    const CPrstSimpleID* _find(const std::string& prototype) const;

    std::string m_className;
    bool m_complex;
    CPrstSimpleID m_topLevel;
    further_t m_further;
};
