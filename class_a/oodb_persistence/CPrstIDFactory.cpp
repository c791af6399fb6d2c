#include "oodb_persistence/CPrstIDFactory.h"

#include "oodb/CDBResultList.h"

CPrstIDFactory::~CPrstIDFactory() = default;

std::unique_ptr<CPrstID> CPrstIDFactory::create(const std::string& className, bool complex,
                                                const CPrstSimpleID& topLevel, const CDBResultList& records) const {
    auto id = std::make_unique<CPrstID>(className, complex, topLevel);
    id->assignRecords(records);
    return id;
}
