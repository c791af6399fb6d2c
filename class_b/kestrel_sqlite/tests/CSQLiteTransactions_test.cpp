#include "sqlite_write_test.h"

#include "kestrel_sqlite/CSQLiteFacade.h"

#include <atomic>
#include <set>
#include <string>
#include <thread>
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
