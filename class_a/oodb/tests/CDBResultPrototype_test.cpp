#include "oodb/CDBFieldType.h"
#include "oodb/CDBResultPrototype.h"
#include "record_fakes.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using oodb_test::CJournalService;
using oodb_test::classesAB;

using Calls = std::vector<std::string>;

namespace {
class CBlobHooks : public CDBResultPrototype {
public:
    CBlobHooks() : CDBResultPrototype("files", nullptr) {}
    void blobColumn(const std::string& column, const std::string& token) override {
        hooked.push_back(column + " " + token);
    }
    Calls hooked;
};

class ResultPrototype : public ::testing::Test {
protected:
    // A record of the prototype under the key, held by the test.
    CDBResultPtr keyed(int32_t key) {
        CDBResultPtr record(prototype.newClone(0));
        record->setPk(static_cast<uint32_t>(key));
        return record;
    }

    CDBResultPrototype prototype{"hosts", nullptr};
};
} // namespace

TEST_F(ResultPrototype, StartsWithItsTableNameAndPrimaryIndexContexts) {
    EXPECT_EQ(prototype.name(), "hosts");
    EXPECT_EQ(prototype.sessionState(), 1);
    EXPECT_FALSE(prototype.managerFlag());
    EXPECT_TRUE(prototype.traverseService().isNull());
    EXPECT_TRUE(prototype.foreignKeyClasses().empty());
    for (CDBNumericContext* context : {&prototype.firstNumericContext(), &prototype.secondNumericContext()}) {
        EXPECT_EQ(context->tag(), "TAG_PRIM");
        EXPECT_EQ(context->keyColumn(), "PK");
        EXPECT_EQ(context->key(), 0);
    }
    prototype.setSecondNumericContext(CDBNumericContext("TAG_NAME", "NAME", 4));
    EXPECT_EQ(prototype.secondNumericContext().tag(), "TAG_NAME");
    EXPECT_EQ(prototype.secondNumericContext().key(), 4);
    EXPECT_EQ(prototype.firstNumericContext().tag(), "TAG_PRIM");

    const CDBResultPrototype unnamed;
    EXPECT_EQ(unnamed.tableName(), "");
    EXPECT_EQ(unnamed.name(), "");
}

TEST_F(ResultPrototype, FindReportsWhatThePoolHolds) {
    bool found = true;
    EXPECT_TRUE(prototype.find(4).isNull());
    EXPECT_TRUE(prototype.find(4, found).isNull());
    EXPECT_FALSE(found);
    EXPECT_EQ(prototype.findRaw(4), nullptr);

    const CDBResultPtr record = keyed(4);
    EXPECT_FALSE(prototype.insertIfAbsent(4, record.get()));
    EXPECT_TRUE(prototype.insertIfAbsent(4, keyed(9).get()));
    EXPECT_EQ(prototype.find(4, found), record);
    EXPECT_TRUE(found);
    EXPECT_EQ(prototype.findRaw(4), record.get());
    EXPECT_EQ(prototype.poolSize(), 1);
}

TEST_F(ResultPrototype, RemoveGivesTheRecordOnce) {
    const CDBResultPtr record = keyed(4);
    prototype.store(4, record.get());
    EXPECT_EQ(record->refCount(), 2);
    EXPECT_EQ(prototype.remove(4), record.get());
    EXPECT_EQ(record->refCount(), 1);
    EXPECT_EQ(prototype.remove(4), nullptr);
}

TEST_F(ResultPrototype, StoreGivesTheKeyAndReplacesTheEntry) {
    const CDBResultPtr first = keyed(0);
    const CDBResultPtr second = keyed(0);
    prototype.store(6, first.get());
    EXPECT_EQ(first->pk(), 6u);
    prototype.store(6, first.get());
    EXPECT_EQ(first->refCount(), 2);
    prototype.store(6, second.get());
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(prototype.findRaw(6), second.get());
}

TEST_F(ResultPrototype, AcceptDrivesTheServiceOverItsNodes) {
    const CDBResultPtr one = keyed(1);
    const CDBResultPtr two = keyed(2);
    CJournalService service;
    service.nodes = {one.get(), two.get()};
    service.count = 2;
    service.visitResult = 3;
    EXPECT_EQ(prototype.accept(service), 2);
    EXPECT_EQ(service.calls, (Calls{"start", "first 7", "visit 1", "notify 1 3", "next 3", "visit 2", "notify 2 3",
                                    "next 3", "finish"}));

    CJournalService quiet;
    quiet.nodes = {one.get()};
    quiet.listening = false;
    prototype.accept(quiet);
    EXPECT_EQ(quiet.calls, (Calls{"start", "first 7", "visit 1", "next 1", "finish"}));
}

TEST_F(ResultPrototype, AcceptOfAnEmptyWalkStillFinishes) {
    CJournalService service;
    service.count = 42;
    EXPECT_EQ(prototype.accept(service), 42);
    EXPECT_EQ(service.calls, (Calls{"start", "first 7", "finish"}));
}

TEST_F(ResultPrototype, SelectFirstCopiesTheFirstListedRecord) {
    CJournalService none;
    EXPECT_EQ(prototype.selectFirst(none), nullptr);

    CJournalService countsWithoutListing;
    countsWithoutListing.count = 1;
    EXPECT_EQ(prototype.selectFirst(countsWithoutListing), nullptr);

    const CDBResultPtr one = keyed(1);
    CJournalService listing;
    listing.count = 2;
    listing.found.push_back(one);
    listing.found.push_back(keyed(2));
    std::unique_ptr<CDBResultPtr> first(prototype.selectFirst(listing));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, one);
    EXPECT_EQ(one->refCount(), 3);
}

TEST_F(ResultPrototype, PassBlobColumnsHooksBinaryBlobsOnly) {
    CBlobHooks hooks;
    hlx::CStringMap columns;
    columns.set("DATA", DB_TYPE_BINARY_BLOB());
    columns.set("NOTE", DB_TYPE_TEXT_BLOB());
    columns.set("NAME", DB_TYPE_STRING());
    columns.set("Picture", DB_TYPE_BINARY_BLOB());
    hooks.setColumnDefinitions(columns);
    hooks.passBlobColumns();
    EXPECT_EQ(hooks.hooked, (Calls{"DATA [__DB_TYPE_BINARY_BLOB__]", "Picture [__DB_TYPE_BINARY_BLOB__]"}));
}

TEST_F(ResultPrototype, NewCloneFillsTheForeignKeysFromTheClasses) {
    prototype.setForeignKeyClasses(classesAB());
    const CDBResultPtr record(prototype.newClone(3));
    EXPECT_EQ(record->foreignKeys().size(), 2u);
    EXPECT_EQ(record->get("A"), "-1");
    EXPECT_EQ(record->get("B"), "-1");
    EXPECT_EQ(record->get("PK"), "0");
    EXPECT_TRUE(record->isClone());
}

TEST_F(ResultPrototype, AdoptPoolsOneRecordPerKey) {
    bool created = false;
    const CDBResultPtr first = prototype.adopt(8, prototype.newClone(0), created);
    EXPECT_TRUE(created);
    EXPECT_EQ(first->pk(), 8u);
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(prototype.firstNumericContext().key(), 8);

    const CDBResultPtr other(prototype.newClone(0));
    const CDBResultPtr second = prototype.adopt(8, other.get(), created);
    EXPECT_FALSE(created);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(other->hasNoPk());
    EXPECT_EQ(prototype.poolSize(), 1);
}

TEST_F(ResultPrototype, NamesAndFiles) {
    EXPECT_EQ(prototype.nextName("row", true), "row#1");
    EXPECT_EQ(prototype.nextName("row", true), "row#2");
    EXPECT_EQ(prototype.nextName("row", false), "row#2");
    EXPECT_EQ(prototype.indexFileName("PK"), "hosts_PK.mdx");

    EXPECT_EQ(prototype.columnList(), "");
    hlx::CStringMap columns;
    columns.set("NAME", DB_TYPE_STRING());
    columns.set("address", DB_TYPE_IP_ADDRESS());
    prototype.setColumnDefinitions(columns);
    EXPECT_EQ(prototype.columnList(), "address,NAME");
    EXPECT_TRUE(prototype.columnDefinitions().exists("Name"));
}

TEST_F(ResultPrototype, TableExistsUnlessTheFileIsMissing) {
    hlx::test::CTempDir temp;
    temp.write("hosts.dbf", "");
    temp.mkdir("x.dbf");
    EXPECT_FALSE(prototype.tableExists(temp.file("missing")));
    EXPECT_TRUE(prototype.tableExists(temp.file("hosts")));
    EXPECT_TRUE(prototype.tableExists(temp.file("x")));
    EXPECT_FALSE(prototype.tableExists(temp.file("missing/hosts")));
}

TEST_F(ResultPrototype, MarkedKeysGoLastMarkedFirst) {
    prototype.markedKeys().set("a", "1");
    prototype.markedKeys().set("b", "2");
    EXPECT_TRUE(prototype.markKey("a"));
    EXPECT_FALSE(prototype.markKey("A"));
    EXPECT_TRUE(prototype.markKey("a"));
    prototype.removeMarked();
    EXPECT_FALSE(prototype.markedKeys().exists("a"));
    EXPECT_TRUE(prototype.markedKeys().exists("b"));
    EXPECT_FALSE(prototype.markKey("a"));
}

TEST_F(ResultPrototype, SharesItsTraverseService) {
    CIDBTraverseServicePtr service(new CJournalService);
    prototype.setTraverseService(service);
    EXPECT_EQ(prototype.traverseService().get(), service.get());
    EXPECT_FALSE(service.unique());
    const CIDBTraverseServicePtr other(new CJournalService);
    prototype.setTraverseService(other);
    EXPECT_TRUE(service.unique());
    EXPECT_EQ(prototype.traverseService().get(), other.get());
}
