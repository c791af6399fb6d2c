/*
 * Keeps blob values apart from record to record: a write replaces the whole segment, and cloning a
 * map writes each blob's bytes into a new object.
 */
#include "kestrel_sqlite/CSQLiteLargeBlob.h"

#include <memory>

CSQLiteLargeBlob::~CSQLiteLargeBlob() = default;

void CSQLiteLargeBlob::write(const char* bytes, uint64_t length) {
    m_value.assign(bytes, length);
}

CSQLiteLargeBlobMap::~CSQLiteLargeBlobMap() = default;

CDBLargeBlobMap* CSQLiteLargeBlobMap::clone() const {
    auto copy = std::make_unique<CSQLiteLargeBlobMap>();
    for (const auto& [column, blob] : *this) {
        CDBLargeBlob* own = nullptr;
        // A column with no blob is still passed to set, with a null pointer, rather than skipped.
        if (CDBLargeBlob* source = blob.get()) {
            own = new CSQLiteLargeBlob;
            const CDBBlobSegment& value = source->segment();
            own->write(value.data(), value.length());
        }
        copy->set(column, own);
    }
    return copy.release();
}

CDBLargeBlob* CSQLiteLargeBlobMap::createBlob(const std::string& column, const CDBFieldType& type, uint64_t source) {
    return new CSQLiteLargeBlob;
}
