#include "sqlite_write_test.h"

#include "kestrel_sqlite/CSQLiteFacade.h"
#include "kestrel_sqlite/CSQLiteWriteQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using sqlite_test::change;
using sqlite_test::record_t;
using sqlite_test::thrownText;
using sqlite_test::Writes;

namespace {
const std::string kFailed = "The database transaction failed and was rolled back.";

class Transactions : public Writes {
protected:
    void insertSome(CIDBFacade& facade, int records) {
        for (int i = 0; i < records; ++i)
            inserted(facade, {{"NAME", "n" + std::to_string(i)}});
    }
    std::vector<std::string> logged() {
        std::vector<std::string> texts;
        for (const auto& line : host.log.lines())
            texts.push_back(line.text);
        return texts;
    }
};
} // namespace

TEST_F(Transactions, CommitsBetweenSetAccessAndModeTwoAreSeenOnlyOnceCommitted) {
    db->setAccess("tftp_policy", 0, false);
    insertSome(*db, 3);
    EXPECT_EQ(count(), 0);
    // 5 is sent after refreshes, also inside a write: it ends nothing.
    db->setAccessMode("tftp_policy", 5);
    EXPECT_EQ(count(), 0);
    // Any table's mode 2 commits the facade's transaction.
    db->setAccessMode("hlx_accounts", 2);
    EXPECT_EQ(count(), 3);

    db->setAccess("tftp_policy", 0, false);
    insertSome(*db, 3);
    db->cancelAccess("tftp_policy");
    EXPECT_EQ(count(), 3);
    // A record commits on its own again.
    insertSome(*db, 1);
    EXPECT_EQ(count(), 4);
}

TEST_F(Transactions, WithoutATransactionTheEndingCallsDoNothingAndLogNothing) {
    host.log.clear();
    db->setAccessMode("tftp_policy", 2);
    db->setAccessMode("tftp_policy", 5);
    db->cancelAccess("tftp_policy");
    // Reads need no transaction.
    db->setAccess("hlx_user_accounts", 2, false);
    insertSome(*db, 1);
    EXPECT_EQ(count(), 1);
    db->setAccessMode("tftp_policy", 2);
    EXPECT_EQ(logged(), std::vector<std::string>());
    EXPECT_EQ(host.takeFailure(), "<nothing>");
    // A closed facade has no transaction either.
    db->close();
    db->setAccessMode("tftp_policy", 2);
    db->cancelAccess("tftp_policy");
}

TEST_F(Transactions, ReadsInsideTheTransactionSeeItsWrites) {
    record_t kept = inserted(*db, {{"NAME", "before"}});
    record_t gone = inserted(*db, {{"NAME", "gone"}});
    db->setAccess("tftp_policy", 0, false);
    change(**kept, {{"NAME", "inside"}});
    ASSERT_TRUE(db->commitRecord(*kept, 6)) << host.takeFailure();
    (*gone)->markDeleted();
    ASSERT_TRUE(db->commitRecord(*gone, 6)) << host.takeFailure();

    record_t view = stored(*db, "tftp_policy", (*kept)->get("PK"));
    ASSERT_TRUE(db->refreshRecord(*view, 5)) << host.takeFailure();
    EXPECT_EQ((*view)->get("NAME"), "inside");
    record_t removed = stored(*db, "tftp_policy", (*gone)->get("PK"));
    EXPECT_FALSE(db->refreshRecord(*removed, 5));
    host.takeFailure();
    // Outside it, another facade still sees the rows as they were.
    sqlite_test::facade_t other = opened();
    record_t outside = stored(*other, "tftp_policy", (*kept)->get("PK"));
    ASSERT_TRUE(other->refreshRecord(*outside, 5)) << host.takeFailure();
    EXPECT_EQ((*outside)->get("NAME"), "before");
    db->setAccessMode("tftp_policy", 2);
    ASSERT_TRUE(other->refreshRecord(*outside, 5)) << host.takeFailure();
    EXPECT_EQ((*outside)->get("NAME"), "inside");
    EXPECT_EQ(count(), 1);
}

TEST_F(Transactions, AWriteThatFailsRollsTheWholeTransactionBack) {
    db->setAccess("tftp_policy", 0, false);
    insertSome(*db, 2);
    record_t bad = made(*db);
    change(**bad, {{"NO_SUCH", "x"}});
    EXPECT_FALSE(db->commitRecord(*bad, 6));
    EXPECT_EQ(host.takeFailure(), "Table 'tftp_policy' has no column 'NO_SUCH'. (No such column.)");
    // What follows in the transaction fails too, and its end reports the failure instead of committing.
    record_t later = made(*db);
    change(**later, {{"NAME", "later"}});
    EXPECT_FALSE(db->commitRecord(*later, 6));
    EXPECT_EQ(host.takeFailure(), kFailed + " (An earlier step of the transaction failed.)");
    EXPECT_EQ(thrownText<CDBException<14>>([&] { db->setAccessMode("tftp_policy", 2); }),
              kFailed + " (A write of the transaction failed.)");
    EXPECT_EQ(count(), 0);
    // The mark stays until the transaction is cancelled.
    EXPECT_EQ(thrownText<CDBException<14>>([&] { db->setAccessMode("tftp_policy", 2); }),
              kFailed + " (A write of the transaction failed.)");
    db->cancelAccess("tftp_policy");
    db->setAccessMode("tftp_policy", 2);
    ASSERT_TRUE(db->commitRecord(*later, 6)) << host.takeFailure();
    EXPECT_EQ(count(), 1);

    // The next setAccess clears the mark as well.
    db->setAccess("tftp_policy", 0, false);
    EXPECT_FALSE(db->commitRecord(*bad, 6));
    host.takeFailure();
    db->setAccess("tftp_policy", 0, false);
    insertSome(*db, 1);
    db->setAccessMode("tftp_policy", 2);
    EXPECT_EQ(count(), 2);
}

TEST_F(Transactions, ATransactionLeftOpenIsRolledBackByTheNextSetAccess) {
    db->setAccess("hlx_accounts", 0, false);
    insertSome(*db, 2);
    host.log.clear();
    db->setAccess("tftp_policy", 0, false);
    EXPECT_EQ(logged(), std::vector<std::string>{"A database transaction left open by an earlier command on table "
                                                 "'hlx_accounts' was rolled back."});
    EXPECT_EQ(host.log.lines().at(0).severity, hlx::CException::warning);
    insertSome(*db, 1);
    db->setAccessMode("tftp_policy", 2);
    EXPECT_EQ(count(), 1);
}

TEST_F(Transactions, ClosingWithAnOpenTransactionStoresNothingOfIt) {
    db->setAccess("tftp_policy", 0, false);
    insertSome(*db, 3);
    db->close();
    EXPECT_EQ(count(), 0);
    db = opened();
    insertSome(*db, 1);
    EXPECT_EQ(count(), 1);
}

namespace {
class TransactionSeams : public Transactions {
protected:
    TransactionSeams() : seams(&host) { EXPECT_TRUE(seams.open("", temp.path(), 23, true)) << host.takeFailure(); }

    CSQLiteFacade seams;
};
} // namespace

TEST_F(TransactionSeams, ACommitThatFailsIsReportedAndLeavesNothing) {
    seams.setAccess("tftp_policy", 0, false);
    insertSome(seams, 2);
    seams.setCommitFault([] { return true; });
    EXPECT_EQ(thrownText<CDBException<14>>([&] { seams.setAccessMode("tftp_policy", 2); }),
              "Cannot commit the database transaction: constraint failed (constraint failed)");
    seams.setCommitFault(nullptr);
    EXPECT_EQ(count(), 0);
    // No transaction is left: the next records commit on their own, and a new setAccess warns of nothing.
    insertSome(seams, 1);
    EXPECT_EQ(count(), 1);
    host.log.clear();
    seams.setAccess("tftp_policy", 0, false);
    EXPECT_EQ(logged(), std::vector<std::string>());
    seams.cancelAccess("tftp_policy");
}

TEST_F(TransactionSeams, SetAccessGivesUpWhenAnotherConnectionKeepsTheWriteLock) {
    seams.setBusyTimeout(100);
    CSQLiteConnection other(database());
    other.execute("BEGIN IMMEDIATE");
    EXPECT_EQ(thrownText<CDBException<14>>([&] { seams.setAccess("tftp_policy", 0, false); }),
              "Cannot begin a database transaction on table 'tftp_policy'. (database is locked)");
    other.execute("ROLLBACK");
    // No transaction was begun: a record commits on its own, mode 2 finds nothing to commit.
    insertSome(seams, 1);
    EXPECT_EQ(count(), 1);
    host.log.clear();
    seams.setAccessMode("tftp_policy", 2);
    seams.setAccess("tftp_policy", 0, false);
    EXPECT_EQ(logged(), std::vector<std::string>());
    seams.cancelAccess("tftp_policy");
}

TEST_F(Transactions, TwoWritersAndAReaderShareTheFileWithoutFailing) {
    constexpr int kPerWriter = 500;
    constexpr int kPerTransaction = 10;
    record_t watched = inserted(*db, {{"NAME", "watched"}}, "hlx_accounts");
    const std::string watchedKey = (*watched)->get("PK");
    sqlite_test::facade_t writers[2] = {opened(), opened()};
    sqlite_test::facade_t reader = opened();
    std::vector<std::string> keys[2];
    std::atomic<int> failures{0};
    std::atomic<bool> writing{true};
    auto write = [&](int side) {
        CIDBFacade& facade = *writers[side];
        try {
            for (int done = 0; done < kPerWriter;) {
                facade.setAccess("hlx_accounts", 0, false);
                for (int i = 0; i < kPerTransaction; ++i, ++done) {
                    record_t record(facade.newRecord(false, "hlx_accounts", 0));
                    change(**record, {{"NAME", "w" + std::to_string(side)}});
                    if (!facade.commitRecord(*record, 6))
                        ++failures;
                    keys[side].push_back((*record)->get("PK"));
                }
                facade.setAccessMode("hlx_accounts", 2);
            }
        } catch (...) {
            ++failures;
        }
    };
    int reads = 0;
    auto read = [&] {
        record_t view(reader->newRecord(true, "hlx_accounts", 0));
        (*view)->set("PK", watchedKey);
        while (writing) {
            if (!reader->refreshRecord(*view, 5) || (*view)->get("NAME") != "watched")
                ++failures;
            ++reads;
        }
    };
    std::thread readerThread(read);
    std::thread a(write, 0);
    std::thread b(write, 1);
    a.join();
    b.join();
    writing = false;
    readerThread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(reads, 0);
    std::set<std::string> all(keys[0].begin(), keys[0].end());
    all.insert(keys[1].begin(), keys[1].end());
    EXPECT_EQ(all.size(), 2u * kPerWriter);
    EXPECT_EQ(count("hlx_accounts"), 2 * kPerWriter + 1);
}

// However the transaction ends rolled back, the records it wrote get back the state they had before it
// (new, changed, deleted), so that writing them again stores every change: neither a new record's
// insert nor a change is lost, and no update meets a row that is not there.
TEST_F(TransactionSeams, TwoWritersOfOneProcessTakeTurnsWhenCommitsAreSlow) {
    // Each commit holds the lock for a while, as on a slow disk, and each writer alone needs longer than
    // the time-out. Without turns, SQLite's growing sleeps let one writer keep the lock, since it begins
    // again at once, until the other's time-out ran out.
    CSQLiteFacade other(&host);
    ASSERT_TRUE(other.open("", temp.path(), 23, false)) << host.takeFailure();
    CSQLiteFacade* writers[2] = {&seams, &other};
    constexpr int kKeys = 130;
    std::vector<std::string> keys[2];
    std::string failures[2];
    for (CSQLiteFacade* writer : writers) {
        // One writer alone needs 6.5 s; a turn needs 50 ms and whatever the disk's sync adds, which on a
        // loaded machine has passed 2 s.
        writer->setBusyTimeout(6000);
        writer->setCommitFault([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return false;
        });
    }
    auto issue = [&](int side) {
        failures[side] = thrownText<CDBException<14>>([&] {
            for (int i = 0; i < kKeys; ++i) {
                record_t record(writers[side]->newRecord(false, "hlx_domain_id", 0));
                keys[side].push_back((*record)->get("PK"));
            }
        });
    };
    std::thread a(issue, 0);
    std::thread b(issue, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures[0], "<nothing>");
    EXPECT_EQ(failures[1], "<nothing>");
    std::set<std::string> all(keys[0].begin(), keys[0].end());
    all.insert(keys[1].begin(), keys[1].end());
    EXPECT_EQ(all.size(), 2u * kKeys);
}

TEST(WriteQueue, AWriterThatGaveUpDoesNotHoldUpTheOnesBehindIt) {
    using clock = CSQLiteWriteQueue::clock;
    const auto queue = CSQLiteWriteQueue::forFile(~0ull, 1);
    EXPECT_EQ(CSQLiteWriteQueue::forFile(~0ull, 1), queue);
    EXPECT_NE(CSQLiteWriteQueue::forFile(~0ull, 2), queue);
    ASSERT_TRUE(queue->enter(clock::now()));
    // A writer without time to wait gives up at once.
    EXPECT_FALSE(queue->enter(clock::now()));
    std::atomic<int> state{0};
    std::thread impatient([&] { state += queue->enter(clock::now() + std::chrono::milliseconds(100)) ? 100 : 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::thread patient([&] {
        if (queue->enter(clock::now() + std::chrono::seconds(20))) {
            state += 10;
            queue->leave();
        }
    });
    impatient.join();
    EXPECT_EQ(state, 1);
    queue->leave();
    patient.join();
    EXPECT_EQ(state, 11);
    EXPECT_TRUE(queue->enter(clock::now()));
    queue->leave();
}

TEST_F(TransactionSeams, ARolledBackTransactionLeavesItsRecordsAsTheyWereBeforeIt) {
    struct Case {
        std::string way;
        CIDBFacade* facade;
        std::function<void(CIDBFacade&)> end;
    };
    const std::vector<Case> cases = {
        {"cancelled", db.get(), [](CIDBFacade& facade) { facade.cancelAccess("tftp_policy"); }},
        {"left open when the next command begins", db.get(),
         [](CIDBFacade& facade) {
             facade.setAccess("hlx_accounts", 0, false);
             facade.cancelAccess("hlx_accounts");
         }},
        {"left open when the facade closes", db.get(),
         [&](CIDBFacade& facade) {
             facade.close();
             EXPECT_TRUE(facade.open("", temp.path(), 23, false)) << host.takeFailure();
         }},
        {"a later write failed", db.get(),
         [&](CIDBFacade& facade) {
             record_t bad = made(facade);
             change(**bad, {{"NO_SUCH", "x"}});
             EXPECT_FALSE(facade.commitRecord(*bad, 6));
             host.takeFailure();
             facade.cancelAccess("tftp_policy");
         }},
        {"its commit failed", &seams,
         [&](CIDBFacade&) {
             seams.setCommitFault([failed = false]() mutable { return !std::exchange(failed, true); });
             EXPECT_THROW(seams.setAccessMode("tftp_policy", 2), CDBBaseException);
             seams.setCommitFault(nullptr);
             EXPECT_EQ(seams.journalSize(), 0u);
         }},
    };
    sqlite_test::facade_t another = opened();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        CIDBFacade& facade = *c.facade;
        record_t kept = inserted(facade, {{"NAME", "kept"}});
        record_t gone = inserted(facade, {{"NAME", "gone"}});
        const std::string keptKey = (*kept)->get("PK");
        const std::string goneKey = (*gone)->get("PK");
        const int64_t before = count();

        facade.setAccess("tftp_policy", 0, false);
        record_t fresh = made(facade);
        change(**fresh, {{"NAME", "fresh"}});
        ASSERT_TRUE(facade.commitRecord(*fresh, 6)) << host.takeFailure();
        // Written twice: what comes back is the state before the first write.
        change(**fresh, {{"NAME", "fresh again"}});
        ASSERT_TRUE(facade.commitRecord(*fresh, 6)) << host.takeFailure();
        change(**kept, {{"NAME", "changed"}});
        ASSERT_TRUE(facade.commitRecord(*kept, 6)) << host.takeFailure();
        (*gone)->markDeleted();
        ASSERT_TRUE(facade.commitRecord(*gone, 6)) << host.takeFailure();
        // Freed before the roll-back, which must not touch it.
        record_t dropped = made(facade);
        change(**dropped, {{"NAME", "dropped"}});
        ASSERT_TRUE(facade.commitRecord(*dropped, 6)) << host.takeFailure();
        dropped.reset();
        host.log.clear();
        c.end(facade);
        for (const std::string& line : logged())
            EXPECT_EQ(line.find("The key generators"), std::string::npos) << line;
        EXPECT_EQ(count(), before);
        EXPECT_EQ(column("tftp_policy", "NAME", keptKey), "kept");
        for (const record_t* record : {&fresh, &kept, &gone})
            EXPECT_TRUE((**record)->isModified()) << (**record)->get("NAME");
        // The new record keeps its key: no other record gets it meanwhile.
        record_t between = inserted(*another, {{"NAME", "between"}});
        EXPECT_GT(std::stoll((*between)->get("PK")), std::stoll((*fresh)->get("PK")));

        // Written again without being marked again, as the persistence layer does once its own commit
        // went through and only the back end's failed.
        facade.setAccess("tftp_policy", 0, false);
        for (const record_t* record : {&fresh, &kept, &gone})
            EXPECT_TRUE(facade.commitRecord(**record, 6)) << host.takeFailure();
        facade.setAccessMode("tftp_policy", 2);
        EXPECT_EQ(column("tftp_policy", "NAME", (*fresh)->get("PK")), "fresh again");
        EXPECT_EQ(column("tftp_policy", "NAME", keptKey), "changed");
        EXPECT_EQ(count("tftp_policy", "PK = " + goneKey), 0);
        EXPECT_EQ(count(), before + 1);

        // A committed transaction's records keep their new state through a later roll-back.
        facade.setAccess("tftp_policy", 0, false);
        insertSome(facade, 1);
        facade.cancelAccess("tftp_policy");
        for (const record_t* record : {&fresh, &kept, &gone})
            EXPECT_FALSE((**record)->isModified()) << (**record)->get("NAME");
        EXPECT_EQ(count(), before + 1);
    }
}

// Records of one table are made and freed on several threads: two facades on two threads roll back
// transactions whose records a third thread frees meanwhile; each facade gives back only its own
// records that are still alive.
TEST_F(Transactions, RecordsFreedOnAnotherThreadLeaveTheTransactionThatWroteThem) {
    constexpr int kRounds = 150;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<record_t> toFree;
    bool writing = true;
    std::thread freer([&] {
        std::unique_lock<std::mutex> guard(lock);
        while (writing || !toFree.empty()) {
            wake.wait(guard, [&] { return !writing || !toFree.empty(); });
            while (!toFree.empty()) {
                record_t record = std::move(toFree.front());
                toFree.pop_front();
                guard.unlock();
                record.reset();
                guard.lock();
            }
        }
    });
    sqlite_test::facade_t facades[2] = {opened(), opened()};
    // The writers take turns at 300 commits that each wait for the disk: under a loaded machine's
    // syncs one turn has outlasted the default time-out, which this test is not about.
    for (sqlite_test::facade_t& facade : facades)
        dynamic_cast<CSQLiteFacade&>(*facade).setBusyTimeout(60000);
    std::vector<std::string> failures[2];
    std::vector<std::string> keys[2];
    auto write = [&](int side) {
        CIDBFacade& facade = *facades[side];
        const auto failed = [&](const std::string& step) {
            failures[side].push_back(step + ": " + host.takeFailure());
        };
        for (int round = 0; round < kRounds; ++round) {
            facade.setAccess("hlx_accounts", 0, false);
            record_t kept(facade.newRecord(false, "hlx_accounts", 0));
            change(**kept, {{"NAME", "kept"}});
            record_t handed(facade.newRecord(false, "hlx_accounts", 0));
            change(**handed, {{"NAME", "handed"}});
            if (!facade.commitRecord(*kept, 6) || !facade.commitRecord(*handed, 6))
                failed("a write in the transaction");
            {
                std::lock_guard<std::mutex> guard(lock);
                toFree.push_back(std::move(handed));
            }
            wake.notify_one();
            facade.cancelAccess("hlx_accounts");
            if (!(*kept)->isModified())
                failed("the state after the roll-back");
            if (!facade.commitRecord(*kept, 6))
                failed("the write after the roll-back");
            keys[side].push_back((*kept)->get("PK"));
        }
    };
    std::thread a(write, 0);
    std::thread b(write, 1);
    a.join();
    b.join();
    {
        std::lock_guard<std::mutex> guard(lock);
        writing = false;
    }
    wake.notify_one();
    freer.join();
    EXPECT_EQ(failures[0], std::vector<std::string>());
    EXPECT_EQ(failures[1], std::vector<std::string>());
    EXPECT_EQ(count("hlx_accounts"), 2 * kRounds);
    for (const std::vector<std::string>& side : keys)
        for (const std::string& key : side)
            EXPECT_EQ(count("hlx_accounts", "PK = " + key + " AND NAME = 'kept'"), 1) << key;
}

// The write savepoint spans the transaction, so its journal holds every page the transaction changes;
// on a temporary file that would be one file made and removed per commit.
TEST_F(Transactions, ATransactionThatChangesManyPagesOpensNoTemporaryFile) {
    const auto temporaryFiles = [] {
        int found = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            if (target.find("etilqs_") != std::string::npos)
                ++found;
        }
        return found;
    };
    const std::string longName(400, 'n');
    std::vector<record_t> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(inserted(*db, {{"NAME", longName + std::to_string(i)}}));
    db->setAccess("tftp_policy", 0, false);
    for (size_t i = 0; i < records.size(); ++i) {
        change(**records[i], {{"NAME", "changed " + longName + std::to_string(i)}});
        ASSERT_TRUE(db->commitRecord(*records[i], 6)) << host.takeFailure();
    }
    EXPECT_EQ(temporaryFiles(), 0);
    db->setAccessMode("tftp_policy", 2);
    EXPECT_EQ(count("tftp_policy", "NAME LIKE 'changed %'"), 300);
}
