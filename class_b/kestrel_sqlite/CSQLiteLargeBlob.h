#pragma once

#include "oodb/CDBBlobSegment.h"
#include "oodb/CDBLargeBlob.h"
#include "oodb/CDBLargeBlobMap.h"

#include <cstdint>
#include <string>

// The value of one blob column of one record, held whole in one segment (kind 1): a write replaces it.
class CSQLiteLargeBlob : public CDBLargeBlob {
public:
    CSQLiteLargeBlob() = default;
    ~CSQLiteLargeBlob() override;

    const CDBBlobSegment& segment() override { return m_value; }
    int32_t kind() override { return 1; }
    void write(const char* bytes, uint64_t length) override;
    CDBBlobSegment* copySegment() override { return new CDBBlobSegment(m_value); }
    void writeSegment(const char* bytes, uint64_t length) override { write(bytes, length); }
    uint64_t sourceValue() override { return 0; }

private:
    CDBBlobSegment m_value{1};
};

// The large objects of one record. A record made from its prototype gets objects of its own, with the
// prototype's values.
class CSQLiteLargeBlobMap : public CDBLargeBlobMap {
public:
    CSQLiteLargeBlobMap() = default;
    ~CSQLiteLargeBlobMap() override;

    // Reads this map only, so records of one prototype can be made on several threads at once.
    CDBLargeBlobMap* clone() const override;
    CDBLargeBlob* createBlob(const std::string& column, const CDBFieldType& type, uint64_t source) override;
};
