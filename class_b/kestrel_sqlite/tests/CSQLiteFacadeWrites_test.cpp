#include "sqlite_write_test.h"

#include "kestrel_sqlite/CSQLiteFacade.h"
#include "oodb/CDBBlobSegment.h"
#include "oodb/CDBLargeBlobMap.h"

#include <string>
#include <utility>
#include <vector>

using sqlite_test::change;
using sqlite_test::record_t;
using sqlite_test::Writes;

namespace {
std::vector<std::pair<std::string, std::string>> fieldsOf(const CDBResultClone& record) {
    return std::vector<std::pair<std::string, std::string>>(record.begin(), record.end());
}

std::string bytesOf(const CDBResultClone& record, const std::string& column) {
    const CDBBlobSegment& segment = record.largeObjects()->find(column)->segment();
    return std::string(segment.data(), segment.length());
}

std::string pattern(size_t length) {
    std::string bytes(length, '\0');
    for (size_t at = 0; at < length; ++at)
        bytes[at] = static_cast<char>((at * 131 + at / 256) & 0xff);
    return bytes;
}
} // namespace

TEST_F(Writes, EveryKindOfValueComesBackByteForByte) {
    struct Case {
        std::string table;
        std::string column;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"tftp_policy", "NAME", ""},
        {"tftp_policy", "DATA", std::string(100 * 1024, 'x') + "end"},
        {"tftp_policy", "NAME", "it's \"quoted\"; DROP TABLE tftp_policy; --"},
        {"tftp_policy", "DESCRIPTION", "line one\nline two\r\n"},
        {"tftp_policy", "NAME", "caf\xc3\xa9 \xff\xfe\x80 raw"},
        {"tftp_policy", "ENABLED", "1"},
        {"tftp_policy", "ENABLED", "0"},
        {"tftp_policy", "OID", "-1"},
        {"tftp_policy", "OID", "2147483647"},
        {"hlx_domain_mships_links", "DEST_SEQ_KEY", "4294967295"},
        {"hlx_domain_id", "DOMAIN_TYPE", "-32768"},
        {"tftp_policy", "MOD_TIME", "0"},
        {"tftp_policy", "MOD_TIME", "4102444800"},
        {"hlx_access_control", "DOMAIN_ID", "4294967295"},
        {"hlx_access_control", "ACCESS_ID", "123456"},
        {"hlx_capability", "RIGHTS", "15"},
        {"hlx_address", "ADDR", "fe80::1"},
    };
    sqlite_test::facade_t other = opened();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table + "." + c.column + " = " + c.value.substr(0, 40));
        record_t written = inserted(*db, {{c.column, c.value}}, c.table);
        record_t read = stored(*other, c.table, (*written)->get("PK"));
        ASSERT_TRUE(other->refreshRecord(*read, 5)) << host.takeFailure();
        EXPECT_EQ((*read)->get(c.column), c.value);
        EXPECT_EQ(fieldsOf(**read), fieldsOf(**written));
        EXPECT_TRUE((*read)->hasData());
        EXPECT_FALSE((*read)->isModified());
    }
    for (size_t length : {size_t(0), size_t(4095), size_t(4096), size_t(1024 * 1024)}) {
        SCOPED_TRACE(length);
        record_t written = made(*db, "hlx_sample");
        const std::string bytes = pattern(length);
        (*written)->largeObjects()->find("RAWDATA")->write(bytes.data(), bytes.size());
        change(**written, {{"VERSION", "7"}});
        ASSERT_TRUE(db->commitRecord(*written, 6)) << host.takeFailure();
        record_t read = stored(*other, "hlx_sample", (*written)->get("PK"));
        ASSERT_TRUE(other->refreshRecord(*read, 5)) << host.takeFailure();
        EXPECT_EQ(bytesOf(**read, "RAWDATA"), bytes);
        EXPECT_EQ(fieldsOf(**read), fieldsOf(**written));
    }
}

namespace {
// A facade of the plug-in's code in the test itself, for its seams; the file is the fixture's.
class CommitKinds : public Writes {
protected:
    CommitKinds() : seams(&host) { EXPECT_TRUE(seams.open("", temp.path(), 23, true)) << host.takeFailure(); }

    CSQLiteFacade seams;
};
} // namespace

TEST_F(CommitKinds, WhatACommitWritesDependsOnWhatThePluginKnowsOfTheRecord) {
    struct Case {
        const char* name;
        // Makes the record and prepares it; commits before the counted one happen here.
        std::function<record_t()> prepare;
        bool result;
        int64_t changes;
        // Checked after the counted commit.
        std::function<void(CDBResultPtr&)> check;
    };
    auto fresh = [&](std::map<std::string, std::string> fields) {
        return [this, fields] {
            record_t record(seams.newRecord(false, "tftp_policy", 0));
            change(**record, fields);
            return record;
        };
    };
    auto committed = [&](std::map<std::string, std::string> fields) {
        return [this, fields] {
            record_t record(seams.newRecord(false, "tftp_policy", 0));
            change(**record, fields);
            EXPECT_TRUE(seams.commitRecord(*record, 6)) << host.takeFailure();
            return record;
        };
    };
    const std::string unknownColumn = "Table 'tftp_policy' has no column 'NO_SUCH'. (No such column.)";
    const std::vector<Case> cases = {
        {"a new record is inserted", fresh({{"NAME", "a"}}), true, 1,
         [&](CDBResultPtr& r) {
             EXPECT_EQ(column("tftp_policy", "NAME", r->get("PK")), "a");
             EXPECT_TRUE(r->hasData());
             EXPECT_FALSE(r->isModified());
             change(*r, {{"NAME", "b"}});
             const int64_t before = seams.changes();
             EXPECT_TRUE(seams.commitRecord(r, 6)) << host.takeFailure();
             EXPECT_EQ(seams.changes() - before, 1);
             EXPECT_EQ(count(), 1);
             EXPECT_EQ(column("tftp_policy", "NAME", r->get("PK")), "b");
         }},
        {"an unmodified stored record writes nothing", committed({{"NAME", "a"}}), true, 0, nullptr},
        {"a modified stored record is updated",
         [&] {
             record_t record = committed({{"NAME", "a"}})();
             change(**record, {{"NAME", "changed"}, {"ENABLED", "1"}});
             return record;
         },
         true, 1,
         [&](CDBResultPtr& r) {
             EXPECT_EQ(column("tftp_policy", "NAME", r->get("PK")), "changed");
             EXPECT_EQ(column("tftp_policy", "ENABLED", r->get("PK")), "1");
         }},
        {"a deleted stored record is gone",
         [&] {
             record_t record = committed({{"NAME", "a"}})();
             (*record)->markDeleted();
             return record;
         },
         true, 1,
         [&](CDBResultPtr& r) {
             EXPECT_EQ(count(), 0);
             EXPECT_FALSE(seams.refreshRecord(r, 5));
             EXPECT_EQ(host.takeFailure(), "Record " + r->get("PK") +
                                               " of table 'tftp_policy' is not in the database. (The table has no "
                                               "row of that key.)");
         }},
        {"a new record deleted before its first commit writes nothing",
         [&] {
             record_t record = fresh({{"NAME", "a"}})();
             (*record)->markDeleted();
             return record;
         },
         true, 0, [&](CDBResultPtr&) { EXPECT_EQ(count(), 0); }},
        {"a transient record writes nothing",
         [&] {
             record_t record(seams.newRecord(true, "tftp_policy", 0));
             change(**record, {{"NAME", "a"}});
             return record;
         },
         true, 0, [&](CDBResultPtr&) { EXPECT_EQ(count(), 0); }},
        {"a token-valued field stores the column's default",
         fresh({{"NAME", "[__DB_TYPE_STRING__]"}, {"OID", "[__DB_TYPE_LONG__]"}, {"DATA", "kept"}}), true, 1,
         [&](CDBResultPtr& r) {
             EXPECT_EQ(column("tftp_policy", "NAME", r->get("PK")), "");
             EXPECT_EQ(column("tftp_policy", "OID", r->get("PK")), "0");
             EXPECT_EQ(column("tftp_policy", "DATA", r->get("PK")), "kept");
         }},
        {"a field the table lacks writes nothing", fresh({{"NAME", "a"}, {"NO_SUCH", "x"}}), false, 0,
         [&](CDBResultPtr& r) {
             EXPECT_EQ(host.takeFailure(), unknownColumn);
             EXPECT_EQ(count(), 0);
             EXPECT_TRUE(r->isModified());
         }},
        {"a stored record whose row another facade deleted fails its update",
         [&] {
             record_t record = committed({{"NAME", "a"}})();
             record_t other = stored(*db, "tftp_policy", (*record)->get("PK"));
             (*other)->markDeleted();
             EXPECT_TRUE(db->commitRecord(*other, 6)) << host.takeFailure();
             change(**record, {{"NAME", "b"}});
             return record;
         },
         false, 0,
         [&](CDBResultPtr& r) {
             EXPECT_EQ(host.takeFailure(), "Cannot write record " + r->get("PK") +
                                               " of table 'tftp_policy'. (The table has no row of that key.)");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSQLiteConnection(database()).execute("DELETE FROM tftp_policy");
        record_t record = c.prepare();
        const int64_t before = seams.changes();
        EXPECT_EQ(seams.commitRecord(*record, 6), c.result);
        EXPECT_EQ(seams.changes() - before, c.changes);
        if (c.result) {
            EXPECT_EQ(host.takeFailure(), "<nothing>");
        }
        if (c.check)
            c.check(*record);
    }
}

TEST_F(Writes, ANeverStoredRecordRefreshesAsItIsAndRollsBackToItsDefaults) {
    record_t record = made(*db);
    const std::string key = (*record)->get("PK");
    change(**record, {{"NAME", "unsaved"}, {"OID", "9"}});
    ASSERT_TRUE(db->refreshRecord(*record, 5)) << host.takeFailure();
    EXPECT_EQ((*record)->get("NAME"), "unsaved");
    EXPECT_TRUE((*record)->isModified());

    ASSERT_TRUE(db->rollbackRecord(*record, 5)) << host.takeFailure();
    record_t blank(db->newRecord(true, "tftp_policy", 0));
    (*blank)->set("PK", key);
    EXPECT_EQ(fieldsOf(**record), fieldsOf(**blank));
    EXPECT_FALSE((*record)->isModified());
    EXPECT_EQ(count(), 0);
    // It is still a new record: its commit inserts it.
    change(**record, {{"NAME", "now"}});
    ASSERT_TRUE(db->commitRecord(*record, 6)) << host.takeFailure();
    EXPECT_EQ(column("tftp_policy", "NAME", key), "now");

    // A stored record rolls back to its row.
    change(**record, {{"NAME", "not committed"}});
    ASSERT_TRUE(db->rollbackRecord(*record, 5)) << host.takeFailure();
    EXPECT_EQ((*record)->get("NAME"), "now");
    EXPECT_FALSE((*record)->isModified());
}
