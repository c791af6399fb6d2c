/*
 * Makes the records of a table's prototype and keeps each one's row state. Both clone methods go
 * through make(), which differs only in whether the record starts with the prototype's values.
 */
#include "kestrel_sqlite/CSQLiteRecord.h"

#include "kestrel_sqlite/CSQLiteWriteJournal.h"
#include "oodb/CDBDataPtr.h"
#include "oodb/CDBForeignKeyClassMap.h"

#include <utility>

CSQLiteRecord::~CSQLiteRecord() {
    // The record's shared pointer keeps the journal alive until this call returns.
    if (m_journal)
        m_journal->_leave(this);
}

CSQLiteRecord::Row CSQLiteRecord::rowOf(const CDBResultClone& record) {
    const auto* own = dynamic_cast<const CSQLiteRecord*>(&record);
    return own != nullptr ? own->m_row : Row::stored;
}

void CSQLiteRecord::setRowOf(CDBResultClone& record, Row row) {
    if (auto* own = dynamic_cast<CSQLiteRecord*>(&record))
        own->m_row = row;
}

CSQLitePrototype::CSQLitePrototype(const std::string& tableName, std::unique_ptr<CDBLargeBlobMap> largeObjects)
    : CDBResultPrototype(tableName, nullptr, std::move(largeObjects)) {}

namespace {

// Each record gets its own copy of the large object map, so filling one record's blobs leaves the
// prototype's alone. With values, the copied primary key is cleared.
std::unique_ptr<CSQLiteRecord> make(CSQLitePrototype& prototype, bool values) {
    const CDBLargeBlobMap* blobs = prototype.largeObjects();
    std::unique_ptr<CDBLargeBlobMap> copy(blobs != nullptr ? blobs->clone() : nullptr);
    const CDBDataPtr none;
    const CDBDataPtr* data =
        prototype.dataPtr() != nullptr ? static_cast<const CDBDataPtr*>(prototype.dataPtr()) : &none;
    auto record = std::make_unique<CSQLiteRecord>(&prototype, true, std::move(copy), *data, values);
    if (values)
        record->clearPk();
    if (!prototype.foreignKeyClasses().empty())
        record->foreignKeys().fill(*record, prototype.foreignKeyClasses(), values);
    return record;
}

} // namespace

CDBResultClone* CSQLitePrototype::newClone(int32_t kind) {
    // The caller takes ownership of the raw pointer; kind makes no difference here.
    return make(*this, true).release();
}

CDBResultClone* CSQLitePrototype::newBareClone() {
    return make(*this, false).release();
}
