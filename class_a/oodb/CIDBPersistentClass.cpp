#include "oodb/CIDBPersistentClass.h"

namespace {
// Made on first use, safely when threads ask at once, and never changed.
const CDomainMembershipsProxy& readingDefault() {
    static const CDomainMembershipsProxy proxy;
    return proxy;
}

const CDomainMembershipsProxy& changingDefault() {
    static const CDomainMembershipsProxy proxy;
    return proxy;
}
} // namespace

CIDBPersistentClass::~CIDBPersistentClass() = default;

CDomainMembershipsProxy CIDBPersistentClass::domainMemberships() const {
    return readingDefault();
}

CDomainMembershipsProxy CIDBPersistentClass::domainMemberships() {
    return changingDefault();
}
