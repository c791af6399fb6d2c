#include "oodb_persistence/CPrstIDFactory.h"

#include "oodb_persistence/CPrstID.h"

#include <memory>

CPrstIDFactory::~CPrstIDFactory() = default;

CPrstID* CPrstIDFactory::create(const std::string& className, bool complex, const CPrstSimpleID& topLevel,
                                const CDBResultList& records) const {
    auto id = std::make_unique<CPrstID>(className, complex, topLevel);
    id->assignRecords(records);
    return id.release();
}
