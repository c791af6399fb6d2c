/*
 * Keeps the large-object pointers of a record by column. An entry may be null; find, take and
 * getOrCreate treat it like an absent one, while operator[] raises for both.
 */
#include "oodb/CDBLargeBlobMap.h"

#include "oodb/CDBException.h"

CDBLargeBlobMap::~CDBLargeBlobMap() = default;

CDBLargeBlobPtr CDBLargeBlobMap::find(const std::string& column) const {
    const auto it = m_blobs.find(column);
    return it == m_blobs.end() ? CDBLargeBlobPtr() : it->second;
}

CDBLargeBlobPtr CDBLargeBlobMap::operator[](const std::string& column) const {
    CDBLargeBlobPtr blob = find(column);
    if (blob.isNull())
        hlx::raise<CDBException<1>>(HLX_SITE("CDBLargeBlobMap::operator[]"),
                                    HLX_MSG("Unable to find blob at column: '%1'.").push(column),
                                    HLX_MSG("Field is not defined as a binary blob."));
    return blob;
}

CDBLargeBlobPtr CDBLargeBlobMap::take(const std::string& column) {
    const auto it = m_blobs.find(column);
    if (it == m_blobs.end() || it->second.isNull())
        return CDBLargeBlobPtr();
    // Copied before the erase, which destroys the map's pointer and would otherwise delete an
    // object that nobody else shares.
    CDBLargeBlobPtr blob = it->second;
    m_blobs.erase(it);
    return blob;
}

CDBLargeBlobPtr& CDBLargeBlobMap::set(const std::string& column, CDBLargeBlob* blob) {
    CDBLargeBlobPtr& entry = m_blobs[column];
    entry = blob;
    return entry;
}

CDBLargeBlobPtr CDBLargeBlobMap::getOrCreate(const std::string& column, CDBLargeBlobPtr source) {
    CDBLargeBlobPtr blob = find(column);
    if (blob.valid())
        return blob;
    // The source is read only on this path, when the column has no object yet.
    const uint64_t value = source->sourceValue();
    set(column, createBlob(column, CDBFieldType(CDBFieldType::TYPE_BINARY_BLOB), value));
    // Looked up again through the checked operator, so a null from createBlob raises instead of
    // reaching the caller.
    return (*this)[column];
}
