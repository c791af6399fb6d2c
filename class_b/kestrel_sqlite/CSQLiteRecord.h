#pragma once

#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultPrototype.h"

#include <memory>
#include <string>

class CSQLiteWriteJournal;

// A record of this plug-in's tables, which knows whether its row is in the database: the record's
// flags cannot tell, since the persistence framework marks a new record loaded and changed before
// its first commit.
class CSQLiteRecord : public CDBResultClone {
public:
    enum class Row {
        // Read from the database, or made by another road than a new key.
        stored,
        // Made with a new key and not inserted yet.
        unstored,
        // Deleted by a commit of this record.
        removed,
    };

    using CDBResultClone::CDBResultClone;
    // Leaves the journal of the transaction that last wrote it.
    ~CSQLiteRecord() override;

    Row row() const { return m_row; }
    void setRow(Row row) { m_row = row; }

    // The record's row state; records of other makers count as stored.
    static Row rowOf(const CDBResultClone& record);
    static void setRowOf(CDBResultClone& record, Row row);

private:
    friend class CSQLiteWriteJournal;

    Row m_row = Row::stored;
    // The journal of the last write transaction that wrote the record, set on the record's own thread
    // as it is written; a journal never clears it, so that the destructor reads it without a lock.
    std::shared_ptr<CSQLiteWriteJournal> m_journal;
};

// The prototype of one table: its records are CSQLiteRecords, made as the layer's factory makes
// records.
class CSQLitePrototype : public CDBResultPrototype {
public:
    CSQLitePrototype(const std::string& tableName, std::unique_ptr<CDBLargeBlobMap> largeObjects);

    CDBResultClone* newClone(int32_t kind) override;
    // A record made as newClone makes one, but without a column: its maker writes them all.
    CDBResultClone* newBareClone();
};
