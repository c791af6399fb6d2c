/*
 * Builds a record under a smart pointer, so that a throw while its key or foreign keys are set
 * frees it; the last step hands ownership to the caller.
 */
#include "oodb/CDBResultCloneFactory.h"

#include "oodb/CDBResultPrototype.h"

#include <memory>
#include <utility>

CDBResultCloneFactory::~CDBResultCloneFactory() = default;

CDBResultClone* CDBResultCloneFactory::create(CDBResultPrototype* prototype, int32_t kind, CDBResultClone* parent,
                                              const CDBDataPtr& data) {
    const CDBLargeBlobMap* blobs = prototype->largeObjects();
    std::unique_ptr<CDBLargeBlobMap> copy(blobs != nullptr ? blobs->clone() : nullptr);
    auto record = std::make_unique<CDBResultClone>(prototype, true, std::move(copy), data);
    // The constructor copied the prototype's values, its key included.
    record->clearPk();
    if (!prototype->foreignKeyClasses().empty())
        record->foreignKeys().fill(*record, prototype->foreignKeyClasses());
    return record.release();
}
