#pragma once

#include "oodb/CDBBlobSegment.h"
#include "standard/CGeneralPtr.h"

#include <cstdint>

// A large object of one column, made by the database plug-in. Its content is read as segments:
// kind 1 keeps it in its current segment, other kinds hand out copies.
class CDBLargeBlob {
public:
    CDBLargeBlob() = default;
    CDBLargeBlob(const CDBLargeBlob&) = delete;
    CDBLargeBlob& operator=(const CDBLargeBlob&) = delete;
    virtual ~CDBLargeBlob();

    virtual const CDBBlobSegment& segment() = 0;
    virtual int32_t kind() = 0;
    virtual void write(const char* bytes, uint64_t length) = 0;
    // The whole content in a new segment that the caller deletes.
    virtual CDBBlobSegment* copySegment() = 0;
    // One segment's worth, below CDBBlobSegment::sizeLimit() bytes.
    virtual void writeSegment(const char* bytes, uint64_t length) = 0;
    // What a large-object map hands to createBlob when it makes a sibling of this object.
    virtual uint64_t sourceValue() = 0;
};

// Shared on one thread; the last copy deletes the object, in the code of the library that made it.
using CDBLargeBlobPtr = hlx::CGeneralPtr<CDBLargeBlob, hlx::CSTOwnerPolicy, hlx::CNoMethodLockPolicy>;
