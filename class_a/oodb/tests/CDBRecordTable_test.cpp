#include "db_failure.h"
#include "oodb/CDBDataPtr.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBResultPtr.h"
#include "record_fakes.h"
#include "table_fakes.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace oodb_test;

namespace {

const std::string kBlobToken = "[__DB_TYPE_BINARY_BLOB__]";

// A thread registered with the accessor of table "hosts"; its proxy's current statement holds the
// fields NAME, PICTURE (a binary blob) and PK, in that order, and a data pointer leads to the proxy.
class RecordTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        const CDBTypeStringMap fields{hlx::CStringMap("NAME=[__DB_TYPE_STRING__]\nPK=[__DB_TYPE_LONG__]")};
        accessor.describe(fields, fields);
        accessor.registerThread(fields, harness.session.get());
        CDBTableInterfaceProxy& proxy = *accessor.currentProxy();
        statement = addStatement(proxy, "ROWS");
        for (CValueField* field : {&name, &picture, &pk})
            statement->collection.fields[field->name()] = field;
        CDBTransParam param;
        param.setType(3);
        param.setQuiet(true);
        param.statement(1) = "ROWS";
        proxy.createTransaction(param);
        data = std::make_unique<CDBDataPtr>(&accessor, true, nullptr);
        harness.script.take();
    }
    void TearDown() override { accessor.deregisterThread(); }

    // A record of the prototype with a large-object map, or none.
    CDBResultPtr newRecord(bool withBlobs) {
        std::unique_ptr<CDBLargeBlobMap> blobs;
        if (withBlobs)
            blobs = std::make_unique<CCountedBlobMap>(blobsDestroyed);
        return CDBResultPtr(new CDBResultClone(&rows, false, std::move(blobs), CDBDataPtr()));
    }

    CTableHarness harness{"hosts"};
    CFakeAccessor& accessor = *harness.accessor;
    CTableScript& script = harness.script;
    CValueField name{"NAME"};
    CValueField picture{"PICTURE", "", kBlobToken};
    CValueField pk{"PK"};
    CFakeTableStatement* statement = nullptr;
    std::unique_ptr<CDBDataPtr> data;
    int blobsDestroyed = 0;
    CDBResultPrototype rows{"hosts", nullptr};
};

} // namespace

TEST_F(RecordTableTest, AWriteGivesTheKeyAsANumberAndTheOtherColumnsAsText) {
    const CDBResultPtr record = newRecord(false);
    record->set("PK", "17");
    record->set("NAME", "tftp-1");
    record->set("UNKNOWN", "u");
    record->set("PICTURE", "ignored");
    record->setModified(true);
    EXPECT_TRUE(record->_write(data.get()));
    EXPECT_EQ(pk.calls, std::vector<std::string>{"setDouble 17.000000"});
    EXPECT_EQ(name.calls, std::vector<std::string>{"setText tftp-1"});
    EXPECT_TRUE(picture.calls.empty());
    EXPECT_EQ(script.take(), "flush");
    EXPECT_TRUE(record->isModified());

    // A field without an input store is passed over.
    name.calls.clear();
    pk.calls.clear();
    name.setInputDataStore(nullptr);
    record->setModified(false);
    EXPECT_TRUE(record->_write(data.get()));
    EXPECT_TRUE(name.calls.empty());
    EXPECT_EQ(pk.calls, std::vector<std::string>{"setDouble 17.000000"});
    EXPECT_FALSE(record->isModified());
}

TEST_F(RecordTableTest, AWriteGivesTheLargeObjectsToTheirFields) {
    const CDBResultPtr record = newRecord(true);
    record->set("PK", "3");
    auto* blob = new CCountedBlob(blobsDestroyed);
    record->largeObjects()->set("PICTURE", blob);
    record->largeObjects()->set("NOWHERE", new CCountedBlob(blobsDestroyed));
    EXPECT_TRUE(record->_write(data.get()));
    EXPECT_EQ(picture.calls, std::vector<std::string>{"setBlob"});
    EXPECT_EQ(picture.blobs, std::vector<CDBLargeBlob*>{blob});

    picture.calls.clear();
    picture.setInputDataStore(nullptr);
    EXPECT_TRUE(record->_write(data.get()));
    EXPECT_TRUE(picture.calls.empty());
}

TEST_F(RecordTableTest, AFailedRowWriteThrowsAndLeavesTheFlags) {
    const CDBResultPtr record = newRecord(false);
    record->set("PK", "17");
    for (bool modified : {true, false}) {
        record->setModified(modified);
        script.flushAnswer = 4;
        expectRaised(dbFailure<3>([&] { record->_write(data.get()); }), "Failed to write table record.",
                     "The database write failed.", "CDBResultClone::_write");
        EXPECT_EQ(record->isModified(), modified);
    }
    // The writes reached the fields all the same.
    EXPECT_EQ(pk.calls.size(), 2u);
}

TEST_F(RecordTableTest, AReadStoresTheFieldsWithAnOutputStore) {
    const CDBResultPtr record = newRecord(false);
    name.value = "tftp-2";
    pk.value = "9";
    picture.value = "bytes";
    record->setModified(true);
    EXPECT_TRUE(record->_read(data.get()));
    EXPECT_EQ(record->get("NAME"), "tftp-2");
    EXPECT_EQ(record->get("PK"), "9");
    // Without a large-object map the blob is passed over.
    EXPECT_FALSE(record->exists("PICTURE"));
    EXPECT_TRUE(picture.calls.empty());
    EXPECT_FALSE(record->isModified());
    EXPECT_TRUE(record->hasData());

    const CDBResultPtr other = newRecord(false);
    name.setOutputDataStore(nullptr);
    EXPECT_TRUE(other->_read(data.get()));
    EXPECT_FALSE(other->exists("NAME"));
    EXPECT_EQ(other->get("PK"), "9");
}

TEST_F(RecordTableTest, AReadLoadsTheBlobFieldIntoTheRecordsLargeObject) {
    const CDBResultPtr record = newRecord(true);
    auto* blob = new CCountedBlob(blobsDestroyed);
    record->largeObjects()->set("PICTURE", blob);
    EXPECT_TRUE(record->_read(data.get()));
    EXPECT_EQ(picture.calls, std::vector<std::string>{"loadBlob"});
    EXPECT_EQ(picture.blobs, std::vector<CDBLargeBlob*>{blob});
    EXPECT_FALSE(record->exists("PICTURE"));
}

TEST_F(RecordTableTest, AReadMeetingABlobWithoutItsLargeObjectThrowsAndKeepsWhatItRead) {
    for (bool nullEntry : {false, true}) {
        SCOPED_TRACE(nullEntry ? "null entry" : "no entry");
        const CDBResultPtr record = newRecord(true);
        if (nullEntry)
            record->largeObjects()->set("PICTURE", nullptr);
        name.value = "tftp-3";
        pk.value = "11";
        record->setModified(true);
        hlx::CException e = dbFailure<1>([&] { record->_read(data.get()); });
        EXPECT_EQ(e.message().text(), "Unable to find blob at column: 'PICTURE'.");
        // NAME comes before the blob, PK after it.
        EXPECT_EQ(record->get("NAME"), "tftp-3");
        EXPECT_FALSE(record->exists("PK"));
        EXPECT_TRUE(record->isModified());
        EXPECT_FALSE(record->hasData());
        EXPECT_TRUE(picture.calls.empty());
    }
}

TEST_F(RecordTableTest, TheTableSaysWhetherTheRowIsDeleted) {
    const CDBResultPtr record = newRecord(false);
    EXPECT_FALSE(record->checkDeleted(data.get()));
    EXPECT_FALSE(record->isDeleted());
    script.deletedAnswer = true;
    EXPECT_TRUE(record->checkDeleted(data.get()));
    EXPECT_TRUE(record->isDeleted());
    hlx::CException e = hlx::test::caught([&] { record->checkDeleted(nullptr); });
    EXPECT_EQ(e.message().text(), "Cannot dereference pointer.");
}

TEST_F(RecordTableTest, AVisitorsReadAtTheTablesEndMarksTheRecord) {
    CFakeVisitor visitor;
    CDBResultPtr record = newRecord(false);
    EXPECT_FALSE(record->isEndOfTable());
    EXPECT_FALSE(record->stateFlag());
    pk.value = "21";
    EXPECT_FALSE(visitor.readRecord(record, data.get()));
    EXPECT_EQ(record->get("PK"), "21");
    EXPECT_FALSE(record->isEndOfTable());
    EXPECT_FALSE(record->stateFlag());

    script.atEndAnswer = true;
    record->setStateNoted(true);
    EXPECT_TRUE(visitor.readRecord(record.get(), data.get()));
    EXPECT_TRUE(record->isEndOfTable());
    EXPECT_TRUE(record->stateFlag());
    EXPECT_FALSE(record->isStateNoted());

    record->setStateNoted(true);
    record->setStateFlag(false);
    EXPECT_FALSE(record->isStateNoted());
    EXPECT_FALSE(record->stateFlag());
    EXPECT_TRUE(record->isEndOfTable());

    // A write through the visitor is the record's.
    record->set("PK", "22");
    script.take();
    EXPECT_TRUE(visitor.writeRecord(record.get(), data.get()));
    EXPECT_EQ(script.take(), "flush");
    EXPECT_EQ(pk.calls.back(), "setDouble 22.000000");
}
