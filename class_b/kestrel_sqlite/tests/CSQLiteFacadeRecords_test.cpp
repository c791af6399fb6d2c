/*
 * Exercises record creation and key issue on an open facade: default field values, blobs held as
 * large objects, and a key generator for each table. newRecord and createTraverse take the next
 * key for a lasting record, and give a transient one key 0 without moving the generator. The last
 * key stands in the database file, where other facades see it, and it doesn't fall back within the
 * process when an older copy is restored. On failure newRecord and the generator calls throw,
 * whereas createTraverse returns false and leaves its text for host.takeFailure.
 */
#include "sqlite_test_host.h"

#include "oodb/CDBBlobSegment.h"
#include "oodb/CDBException.h"
#include "oodb/CDBLargeBlobMap.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPrototype.h"

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using sqlite_test::SQLitePlugin;
using sqlite_test::thrownText;

namespace {
using record_t = std::unique_ptr<CDBResultPtr>;

class Records : public SQLitePlugin {
protected:
    Records() : db(opened()) {}

    // The caller owns the CDBResultPtr that newRecord hands over, hence the unique_ptr. Two steps
    // lead to the record: *record is the CDBResultPtr, and -> on that reaches the record itself.
    record_t made(bool transient, const std::string& table = "tftp_policy") {
        return record_t(db->newRecord(transient, table, 0));
    }

    sqlite_test::facade_t db;
};

// Goes by the length and doesn't stop at a zero byte, since blob contents may include zeros.
std::string segmentText(const CDBBlobSegment& segment) {
    return std::string(segment.data(), segment.length());
}
} // namespace

TEST_F(Records, NewRecordsTakeTheNextKeysAndStartAtTheirDefaults) {
    record_t first = made(false);
    record_t second = made(false);
    EXPECT_EQ((*first)->get("PK"), "1");
    EXPECT_EQ((*second)->get("PK"), "2");
    EXPECT_NE(first->get(), second->get());

    // A plain reference takes no share of the record, so the count checked below stays at the 1
    // that first holds.
    const CDBResultClone& record = **first;
    EXPECT_EQ(record.tableName(), "tftp_policy");
    EXPECT_EQ(record.prototype()->name(), "tftp_policy");
    EXPECT_TRUE(record.isClone());
    EXPECT_FALSE(record.isModified());
    EXPECT_FALSE(record.hasData());
    EXPECT_EQ(record.refCount(), 1);
    const hlx::CStringMap expected("PK=1\nNAME=\nDESCRIPTION=\nENABLED=0\nDATA=\nOID=0\nMOD_TIME=0\nSECURED_REF=-1\n"
                                   "SECURED_REF_CL=");
    EXPECT_EQ(record.string(), expected.string());
    ASSERT_EQ(record.foreignKeys().size(), 1u);
    const CDBForeignKeyValue& reference = record.foreignKeys().find("SECURED_REF");
    EXPECT_EQ(reference.key(), -1);
    EXPECT_TRUE(reference.cachedRecord().isNull());
    // Records are never pooled.
    EXPECT_TRUE(record.prototype()->poolEmpty());

    record_t transient = made(true);
    EXPECT_EQ((*transient)->get("PK"), "0");
    // This is the last key issued, not the next one: two lasting records leave it at 2, and the
    // transient one after them hasn't moved it.
    EXPECT_EQ(db->generatorValue("tftp_policy"), 2);

    CDBResultList list;
    // No row was inserted, yet the list gets one record: called like this, createTraverse makes a
    // new one with key 3 and the default reference of -1, although the statement it's given is a
    // select.
    EXPECT_TRUE(db->createTraverse("tftp_policy", "FAST_SELECT_PK", list, 1, 20, false, 0));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0)->get("PK"), "3");
    EXPECT_EQ(list.at(0)->get("SECURED_REF"), "-1");
    EXPECT_TRUE(list.at(0)->isClone());
    EXPECT_EQ(db->generatorValue("tftp_policy"), 3);
    CDBResultList transients;
    EXPECT_TRUE(db->createTraverse("tftp_policy", "FAST_SELECT_PK", transients, 1, 20, true, 0));
    ASSERT_EQ(transients.size(), 1);
    EXPECT_EQ(transients.at(0)->get("PK"), "0");
    EXPECT_EQ(db->generatorValue("tftp_policy"), 3);
    // Each table has a generator of its own.
    EXPECT_EQ((*made(false, "hlx_address"))->get("PK"), "1");
    EXPECT_EQ((*made(true, "hlx_address"))->get("ADDR"), "0.0.0.0");
}

TEST_F(Records, KeysAreSharedByTheFacadesOfAFile) {
    EXPECT_EQ((*made(false))->get("PK"), "1");
    sqlite_test::facade_t other = opened();
    record_t fromOther(other->newRecord(false, "tftp_policy", 0));
    EXPECT_EQ((*fromOther)->get("PK"), "2");
    // db issued only key 1 itself but answers 2, so the value comes from what the facades share
    // and not from a count of its own.
    EXPECT_EQ(db->generatorValue("tftp_policy"), 2);
    db->close();
    // Replaces the closed facade with a new one on the same file. Key 3 follows, because a key is
    // used up as soon as it's issued.
    db = opened();
    EXPECT_EQ((*made(false))->get("PK"), "3");
}

TEST_F(Records, ASampleCarriesItsBlobInALargeObject) {
    record_t first = made(false, "hlx_sample");
    record_t second = made(false, "hlx_sample");
    EXPECT_EQ((*first)->get("RAWDATA"), "");
    CDBLargeBlobMap* blobs = (*first)->largeObjects();
    ASSERT_NE(blobs, nullptr);
    ASSERT_EQ(blobs->size(), 1u);
    CDBLargeBlobPtr blob = (*blobs)["RAWDATA"];
    EXPECT_EQ(blob->kind(), 1);
    EXPECT_EQ(blob->segment().length(), 0u);

    // The length is needed because a zero byte follows the a; without it the string would hold one
    // character.
    const std::string bytes("a\0b\xff", 4);
    blob->write(bytes.data(), bytes.size());
    EXPECT_EQ(segmentText(blob->segment()), bytes);
    // writeSegment replaces the contents: two bytes remain, not six.
    blob->writeSegment("xy", 2);
    EXPECT_EQ(segmentText(blob->segment()), "xy");
    std::unique_ptr<CDBBlobSegment> copy(blob->copySegment());
    EXPECT_EQ(segmentText(*copy), "xy");
    // Every record has objects of its own.
    EXPECT_EQ((*(*second)->largeObjects())["RAWDATA"]->segment().length(), 0u);
    // tftp_policy has no large objects, and the result is then a null pointer and not an empty
    // map, so the pointer must be tested before use.
    EXPECT_EQ((*made(true, "tftp_policy"))->largeObjects(), nullptr);
}

TEST_F(Records, SettingAGeneratorOnlyRaisesIt) {
    db->setGeneratorValue(5, "tftp_policy");
    EXPECT_EQ(db->generatorValue("tftp_policy"), 5);
    EXPECT_EQ((*made(false))->get("PK"), "6");
    // A value below the present one is ignored without an exception: the generator stays at 6 and
    // the next key is 7.
    db->setGeneratorValue(3, "tftp_policy");
    EXPECT_EQ((*made(false))->get("PK"), "7");

    // 2147483647 is the largest int32_t, one above the last key that can be issued.
    for (int32_t value : {-1, 2147483647}) {
        EXPECT_EQ(thrownText<CDBException<14>>([&] { db->setGeneratorValue(value, "tftp_policy"); }),
                  "Generator value " + std::to_string(value) +
                      " for table 'tftp_policy' is out of range. (Keys run from 1 to 2147483646.)");
    }
    EXPECT_EQ(db->generatorValue("tftp_policy"), 7);
}

TEST_F(Records, AnExhaustedGeneratorIssuesNoKey) {
    // Stops one short of the last key, so exactly one more can be issued.
    db->setGeneratorValue(2147483645, "tftp_policy");
    EXPECT_EQ((*made(false))->get("PK"), "2147483646");
    const std::string exhausted =
        "The key generator of table 'tftp_policy' is exhausted. (Keys run from 1 to 2147483646.)";
    EXPECT_EQ(thrownText<CDBException<14>>([&] { made(false); }), exhausted);
    CDBResultList list;
    EXPECT_FALSE(db->createTraverse("tftp_policy", "FAST_SELECT_PK", list, 1, 20, false, 0));
    EXPECT_EQ(host.takeFailure(), exhausted);
    EXPECT_TRUE(list.empty());
    // A transient record needs no key.
    EXPECT_EQ((*made(true))->get("PK"), "0");
    // The refused attempts left the generator at the last key; it neither wrapped around nor moved
    // on.
    EXPECT_EQ(db->generatorValue("tftp_policy"), 2147483646);
}

// A copy restored into the file while a facade has it open, as sqlite3's .restore writes it, takes the
// generators back to where they stood in the copy: the process still issues no key twice, and a
// facade opened afterwards goes on from the last key issued too.
TEST_F(Records, KeysThatARestoreTakesBackAreNotIssuedAgain) {
    EXPECT_EQ((*made(false))->get("PK"), "1");
    const std::string copy = temp.file("copy.db");
    // The copy is taken with the generator at 1, and keys 2 to 4 are issued after it.
    CSQLiteConnection(database()).execute("VACUUM INTO " + quotedText(copy));
    for (const char* key : {"2", "3", "4"})
        EXPECT_EQ((*made(false))->get("PK"), key);
    ASSERT_EQ(sqlite_test::restoreCopy(database(), copy), SQLITE_DONE);
    EXPECT_EQ(CSQLiteConnection(database()).integer("SELECT LAST_KEY FROM SCHEMA_GENERATORS WHERE TABLE_NAME = "
                                                    "'tftp_policy'"),
              1);

    // The file says 1 at this point, but the facade answers 4, the last key issued before the
    // restore.
    EXPECT_EQ(db->generatorValue("tftp_policy"), 4);
    EXPECT_EQ((*made(false))->get("PK"), "5");
    sqlite_test::facade_t later = opened();
    record_t fromLater(later->newRecord(false, "tftp_policy", 0));
    EXPECT_EQ((*fromLater)->get("PK"), "6");
    // Issuing keys has brought the file itself up to date as well, from 1 to 6.
    EXPECT_EQ(CSQLiteConnection(database()).integer("SELECT LAST_KEY FROM SCHEMA_GENERATORS WHERE TABLE_NAME = "
                                                    "'tftp_policy'"),
              6);
}

TEST_F(Records, TwoFacadesOnTwoThreadsNeverShareAKey) {
    constexpr int kKeys = 1000;
    sqlite_test::facade_t other = opened();
    std::vector<std::string> keys[2];
    bool failed[2] = {false, false};
    // Each thread fills a vector and a flag of its own, so no lock is needed. Exceptions are
    // caught inside because one that leaves a std::thread's function ends the whole program.
    auto issue = [&](CIDBFacade* facade, int side) {
        for (int i = 0; i < kKeys; ++i) {
            try {
                record_t record(facade->newRecord(false, "hlx_domain_id", 0));
                keys[side].push_back((*record)->get("PK"));
            } catch (...) {
                failed[side] = true;
                return;
            }
        }
    };
    std::thread a(issue, db.get(), 0);
    std::thread b(issue, other.get(), 1);
    a.join();
    b.join();
    EXPECT_FALSE(failed[0]);
    EXPECT_FALSE(failed[1]);
    std::set<std::string> all(keys[0].begin(), keys[0].end());
    all.insert(keys[1].begin(), keys[1].end());
    // 2000 different keys from two runs of 1000 rule out a duplicate, and the generator standing
    // at 2000 shows that none was skipped.
    EXPECT_EQ(all.size(), 2u * kKeys);
    EXPECT_EQ(db->generatorValue("hlx_domain_id"), 2 * kKeys);
}

TEST_F(Records, WithoutAnOpenDatabaseNothingNeedingItWorks) {
    // This facade was never opened, so its message has no path between the quotes, whereas db
    // still names its file after close.
    sqlite_test::facade_t closed = facade();
    EXPECT_EQ(thrownText<CDBException<12>>([&] { closed->newRecord(false, "tftp_policy", 0); }),
              "The database '' is not open. (The database is closed.)");
    // Names and aliases need no database.
    std::unique_ptr<std::string> name(closed->dbTableName("/x", "tftp_policy"));
    EXPECT_EQ(*name, "tftp_policy");
    const hlx::CStringMap aliases("tftp_policy=P\nhlx_domains=D");
    closed->setTableAliases(&aliases);
    closed->setTableAliases(nullptr);
    closed->setStatus(0);
    closed->setReady(true);
    closed->close();

    db->close();
    const std::string notOpen = "The database '" + database() + "' is not open. (The database is closed.)";
    // A transient record needs no key but is refused all the same: newRecord needs an open
    // database either way.
    EXPECT_EQ(thrownText<CDBException<12>>([&] { db->newRecord(true, "tftp_policy", 0); }), notOpen);
    EXPECT_EQ(thrownText<CDBException<12>>([&] { db->prepareTable("tftp_policy", temp.path()); }), notOpen);
    EXPECT_EQ(thrownText<CDBException<12>>([&] { db->generatorValue("tftp_policy"); }), notOpen);
    EXPECT_EQ(thrownText<CDBException<12>>([&] { db->setGeneratorValue(1, "tftp_policy"); }), notOpen);
    EXPECT_EQ(thrownText<CDBException<12>>([&] { db->columnDefinitions("tftp_policy"); }), notOpen);
    CDBResultList list;
    EXPECT_FALSE(db->createTraverse("tftp_policy", "", list, 1, 20, false, 0));
    EXPECT_EQ(host.takeFailure(), notOpen);
    // A failed open leaves a facade that a later open makes usable.
    EXPECT_FALSE(db->open("", temp.path(), 22, true));
    host.takeFailure();
    EXPECT_TRUE(db->open("", temp.path(), 23, true));
    // Key 1 shows that the refused setGeneratorValue(1) above changed nothing; otherwise this
    // would be 2.
    EXPECT_EQ((*made(false))->get("PK"), "1");
}
