/*
 * Notes a record's state before its first write in a transaction and either puts it back or drops
 * it, with the map guarded by one lock per journal.
 */
#include "kestrel_sqlite/CSQLiteWriteJournal.h"

void CSQLiteWriteJournal::note(CDBResultClone& record) {
    auto* own = dynamic_cast<CSQLiteRecord*>(&record);
    if (own == nullptr)
        return;
    if (own->m_journal.get() != this) {
        // Written by another facade's transaction before: that one must not restore it any more, nor
        // keep its address once it is freed.
        if (own->m_journal)
            own->m_journal->_leave(own);
        // Needs a journal owned by a shared_ptr; the record then keeps it alive for as long as it
        // points to it.
        own->m_journal = shared_from_this();
    }
    // Locked only after the other journal's _leave has returned, so that two journals' locks are
    // not held together here.
    std::lock_guard<std::mutex> lock(m_lock);
    m_records.emplace(own, CState{own->row(), own->isModified(), own->hasData()});
}

void CSQLiteWriteJournal::restore() {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& [record, state] : m_records) {
        record->setRow(state.row);
        record->setModified(state.modified);
        record->setHasData(state.hasData);
    }
    m_records.clear();
}

void CSQLiteWriteJournal::forget() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_records.clear();
}

size_t CSQLiteWriteJournal::size() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_records.size();
}

void CSQLiteWriteJournal::_leave(CSQLiteRecord* record) noexcept {
    std::lock_guard<std::mutex> lock(m_lock);
    m_records.erase(record);
}
