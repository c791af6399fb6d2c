#pragma once

#include "oodb/CDBFieldType.h"
#include "oodb/CDBLargeBlob.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// The large objects of one record's binary-blob columns, by column name (letter case counts). The
// database plug-in derives the concrete map, which knows how to make a new object for a column. An
// entry may hold a null pointer.
class CDBLargeBlobMap {
public:
    using map_t = std::map<std::string, CDBLargeBlobPtr>;
    using const_iterator = map_t::const_iterator;

    CDBLargeBlobMap() = default;
    CDBLargeBlobMap& operator=(const CDBLargeBlobMap&) = delete;
    virtual ~CDBLargeBlobMap();

    // A new map of the same kind, for a record made from its prototype; the caller owns it.
    virtual CDBLargeBlobMap* clone() const = 0;
    // A new object for the column, owned by the caller.
    virtual CDBLargeBlob* createBlob(const std::string& column, const CDBFieldType& type, uint64_t source) = 0;

    // Null when the column has no entry.
    CDBLargeBlobPtr find(const std::string& column) const;
    // A missing or null entry throws CDBException<1>.
    CDBLargeBlobPtr operator[](const std::string& column) const;
    // As find, and a non-null entry leaves the map.
    CDBLargeBlobPtr take(const std::string& column);
    // The entry's pointer takes the object, releasing the one it held.
    CDBLargeBlobPtr& set(const std::string& column, CDBLargeBlob* blob);
    // The column's object; when it has none, a new binary blob made from the source's value.
    CDBLargeBlobPtr getOrCreate(const std::string& column, CDBLargeBlobPtr source);

    bool empty() const { return m_blobs.empty(); }
    size_t size() const { return m_blobs.size(); }
    const_iterator begin() const { return m_blobs.begin(); }
    const_iterator end() const { return m_blobs.end(); }

protected:
    // For clone: the copy shares the source's objects.
    CDBLargeBlobMap(const CDBLargeBlobMap& other) = default;

private:
    map_t m_blobs;
};
