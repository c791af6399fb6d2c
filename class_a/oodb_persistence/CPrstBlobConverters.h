#pragma once

#include "oodb/CDBLargeBlob.h"
#include "oodb_persistence/CIPrstConverter.h"
#include "standard/CHexStore.h"

// The bytes of a large object into a byte store: a kind-1 object's current segment, else a copy of the
// whole content that is freed again. A null object throws the pointer's "Cannot dereference pointer.".
class CPrstBlobFromConverter : public CPrstFromConverter<CDBLargeBlobPtr, hlx::CHexStore> {
public:
    ~CPrstBlobFromConverter() override;
    bool convert(const CDBLargeBlobPtr& from, hlx::CHexStore& to) override;
};

// A byte store into a large object: into a kind-1 object that one segment holds (fewer than
// CDBBlobSegment::sizeLimit() bytes) as one segment, else through the general write.
class CPrstBlobToConverter : public CPrstToConverter<hlx::CHexStore, CDBLargeBlobPtr> {
public:
    ~CPrstBlobToConverter() override;
    bool convert(const hlx::CHexStore& from, CDBLargeBlobPtr& to) override;
};
