/*
 * Carries a binary column's bytes between a large object and a byte store, with one converter for
 * each direction. Both return true on every path, so a failure can show only as an exception.
 */
#include "oodb_persistence/CPrstBlobConverters.h"

#include <memory>

namespace {
void copyInto(const CDBBlobSegment& segment, hlx::CHexStore& store) {
    store.assign(reinterpret_cast<const unsigned char*>(segment.data()), segment.length());
}
} // namespace

CPrstBlobFromConverter::~CPrstBlobFromConverter() = default;

bool CPrstBlobFromConverter::convert(const CDBLargeBlobPtr& from, hlx::CHexStore& to) {
    if (from->kind() == 1) {
        copyInto(from->segment(), to);
        return true;
    }
    // The copied segment belongs to this call, and the unique_ptr frees it even if filling the
    // store throws. A null copy empties the store, so that bytes from an earlier use do not pass
    // for this object's content.
    const std::unique_ptr<CDBBlobSegment> copy(from->copySegment());
    if (copy != nullptr)
        copyInto(*copy, to);
    else
        to.clear();
    return true;
}

CPrstBlobToConverter::~CPrstBlobToConverter() = default;

bool CPrstBlobToConverter::convert(const hlx::CHexStore& from, CDBLargeBlobPtr& to) {
    // An empty store is written as a valid pointer with length 0, so the write does not depend on
    // what data() gives for it.
    const char* bytes = from.empty() ? "" : reinterpret_cast<const char*>(from.data());
    // The limit is exclusive: a store of exactly sizeLimit() bytes already takes the general
    // write, even for a kind-1 object.
    if (to->kind() == 1 && from.length() < CDBBlobSegment::sizeLimit())
        to->writeSegment(bytes, from.length());
    else
        to->write(bytes, from.length());
    return true;
}
