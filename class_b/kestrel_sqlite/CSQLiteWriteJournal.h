#pragma once

#include "kestrel_sqlite/CSQLiteRecord.h"

#include <memory>
#include <mutex>
#include <unordered_map>

// The records that one facade's open write transaction wrote, each with the state it had before its
// first write there. A commit marks a record stored and unmodified; when the transaction is rolled
// back instead, the journal gives each record that state back, so that committing it again inserts or
// updates its row anew rather than skipping it or updating a row that is not there.
//
// The journal holds no reference: a record leaves it when it is destroyed, on whichever thread lets it
// go last, so a roll-back never touches a freed record and no record lives longer for being written.
// Records of one prototype are made and freed on several threads, hence the lock. Only this plug-in's
// records are noted: of another maker's, nothing tells when they go.
class CSQLiteWriteJournal : public std::enable_shared_from_this<CSQLiteWriteJournal> {
public:
    CSQLiteWriteJournal() = default;
    CSQLiteWriteJournal(const CSQLiteWriteJournal&) = delete;
    CSQLiteWriteJournal& operator=(const CSQLiteWriteJournal&) = delete;

    // Called before a write of the record; a record noted already keeps its first state.
    void note(CDBResultClone& record);
    // The transaction was rolled back: the records still alive get their states back.
    void restore();
    // The transaction was committed: the records keep what the commits gave them.
    void forget();
    // How many records a roll-back would restore (a test's seam).
    size_t size();

private:
    friend class CSQLiteRecord;

    struct CState {
        CSQLiteRecord::Row row;
        bool modified;
        bool hasData;
    };

    // From the record's destructor.
    void _leave(CSQLiteRecord* record) noexcept;

    std::mutex m_lock;
    std::unordered_map<CSQLiteRecord*, CState> m_records;
};
