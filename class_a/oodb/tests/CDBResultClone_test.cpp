#include "oodb/CDBNoLockDataPtr.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBTypeStringMap.h"
#include "record_fakes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using oodb_test::CCountedPrototype;
using oodb_test::CCountedRecord;
using oodb_test::CJournalService;
using oodb_test::CTextField;

using Calls = std::vector<std::string>;

TEST(CDBResultClone, ANewRecordHasThePrototypesValuesAndFreshState) {
    CDBResultPrototype prototype("hosts", nullptr);
    prototype.set("NAME", "gateway");
    prototype.set("PK", "17");
    prototype.setModified(true);
    prototype.setHasData(true);
    EXPECT_FALSE(prototype.isClone());
    EXPECT_EQ(prototype.prototype(), nullptr);
    EXPECT_EQ(prototype.dataPtr(), nullptr);

    const CDBResultPtr record(prototype.newClone(0));
    EXPECT_EQ(record->tableName(), "hosts");
    EXPECT_EQ(record->get("NAME"), "gateway");
    EXPECT_EQ(record->get("PK"), "0");
    EXPECT_TRUE(record->hasNoPk());
    EXPECT_EQ(record->refCount(), 1);
    EXPECT_FALSE(record->isModified());
    EXPECT_FALSE(record->hasData());
    EXPECT_FALSE(record->isStateNoted());
    EXPECT_FALSE(record->isDeleted());
    EXPECT_TRUE(record->isClone());
    EXPECT_EQ(record->prototype(), &prototype);
    EXPECT_EQ(record->context(), nullptr);
    EXPECT_TRUE(record->foreignKeys().empty());
    EXPECT_EQ(record->largeObjects(), nullptr);
    ASSERT_NE(record->dataPtr(), nullptr);
    EXPECT_TRUE(record->dataPtr()->flag());
    EXPECT_EQ(record->dataPtr()->accessor(), nullptr);
    EXPECT_EQ(record->dataPtr()->proxy(), nullptr);

    CDBResultClone* raw = prototype.newClone(0);
    EXPECT_EQ(raw->refCount(), 0);
    CDBResultPtr(raw).release();
}

TEST(CDBResultClone, PrimaryKeyReadsUnsigned) {
    CDBResultPrototype prototype("hosts", nullptr);
    EXPECT_EQ(prototype.pk(), 0u);
    EXPECT_TRUE(prototype.hasNoPk());
    prototype.setPk(2147483646u);
    EXPECT_EQ(prototype.get("PK"), "2147483646");
    EXPECT_FALSE(prototype.hasNoPk());
    prototype.clearPk();
    EXPECT_EQ(prototype.get("PK"), "0");
    prototype.set("PK", "abc");
    EXPECT_THROW(prototype.pk(), hlx::CException);
}

TEST(CDBResultClone, FlagChangesClearTheStateNotedFlag) {
    CDBResultPrototype prototype("hosts", nullptr);
    const CDBResultPtr record(prototype.newClone(0));
    record->setStateNoted(true);
    record->setModified(false);
    EXPECT_FALSE(record->isStateNoted());
    record->setStateNoted(true);
    record->setHasData(false);
    EXPECT_FALSE(record->isStateNoted());

    record->markDeleted();
    EXPECT_TRUE(record->isDeleted());
    EXPECT_TRUE(record->isModified());
    record->setModified(false);
    record->unmarkDeleted();
    EXPECT_FALSE(record->isDeleted());
    EXPECT_TRUE(record->isModified());
}

TEST(CDBResultClone, AssignTakesTheOthersValuesAndLoadedFlag) {
    CDBResultPrototype hosts("hosts", nullptr);
    CDBResultPrototype routers("routers", nullptr);
    for (const bool loaded : {true, false}) {
        const CDBResultPtr target(hosts.newClone(0));
        const CDBResultPtr source(routers.newClone(0));
        target->set("OLD", "1");
        target->setHasData(!loaded);
        source->set("NAME", "r1");
        source->setHasData(loaded);

        EXPECT_TRUE(target->assign(*source));
        EXPECT_EQ(target->tableName(), "routers");
        EXPECT_EQ(target->get("NAME"), "r1");
        EXPECT_FALSE(target->exists("OLD"));
        EXPECT_TRUE(target->isModified());
        EXPECT_EQ(target->hasData(), loaded);
        EXPECT_EQ(target->prototype(), &hosts);
        EXPECT_FALSE(source->isModified());
        EXPECT_EQ(source->get("NAME"), "r1");
    }
}

TEST(CDBResultClone, AcceptWithAnArgumentVisitsOnlyAfterAPreparation) {
    struct CCase {
        bool prepared;
        uint8_t visit;
        bool result;
        Calls calls;
    };
    const CCase cases[] = {
        {true, 1, true, {"prepare", "visit 0", "complete"}},
        {true, 0, false, {"prepare", "visit 0", "complete"}},
        {false, 1, false, {"prepare", "complete"}},
    };
    CDBResultPrototype prototype("hosts", nullptr);
    const CDBResultPtr record(prototype.newClone(0));
    for (const CCase& c : cases) {
        CJournalService service;
        service.prepared = c.prepared;
        service.visitResult = c.visit;
        int argument = 0;
        EXPECT_EQ(record->accept(service, &argument), c.result);
        EXPECT_EQ(service.calls, c.calls);
    }
    CJournalService service;
    service.visitResult = 9;
    EXPECT_EQ(record->accept(service), 9);
}

TEST(CDBResultClone, StoresCutTrailingBlanksAndLineFeedsAsTheirKindAsks) {
    using store_t = void (CDBResultClone::*)(const std::string&, const CDBFieldInterface&);
    struct CCase {
        store_t store;
        std::string text;
        std::string stored;
    };
    const CCase cases[] = {
        {&CDBResultClone::storeField2, "abc  \n\n", "abc  "}, {&CDBResultClone::storeField2, "abc \n ", "abc "},
        {&CDBResultClone::storeField6, "abc \n  ", "abc \n"}, {&CDBResultClone::storeField1, "abc \n", "abc \n"},
        {&CDBResultClone::storeField3, "abc \n", "abc \n"},   {&CDBResultClone::storeField4, "abc \n", "abc \n"},
        {&CDBResultClone::storeField5, "abc \n", "abc \n"},   {&CDBResultClone::storeField7, "abc \n", "abc \n"},
    };
    CDBResultPrototype prototype("hosts", nullptr);
    const CDBResultPtr record(prototype.newClone(0));
    for (const CCase& c : cases) {
        (record.get()->*c.store)("NAME", CTextField("ignored", c.text));
        EXPECT_EQ(record->get("NAME"), c.stored) << c.text;
    }
}

TEST(CDBResultClone, ColumnNamesCompareWithLetterCaseUnlikeTypeMaps) {
    CDBTypeStringMap types;
    types.set("Name", "[__DB_TYPE_STRING__]");
    EXPECT_TRUE(types.exists("NAME"));

    CDBResultPrototype prototype("hosts", nullptr);
    const CDBResultPtr record(prototype.newClone(0));
    record->set("Name", "gateway");
    EXPECT_FALSE(record->exists("NAME"));
    EXPECT_TRUE(record->exists("Name"));
}

// Every record of the table is destroyed exactly once, whichever way it goes.
class Release : public ::testing::Test {
protected:
    CDBResultClone* make() { return new CCountedRecord(&prototype, destroyed); }

    int destroyed = 0;
    CDBResultPrototype prototype{"hosts", nullptr};
};

TEST_F(Release, ARecordWhoseLastReferenceGoesLeavesTheCache) {
    {
        bool created = false;
        const CDBResultPtr held = prototype.adopt(5, make(), created);
        EXPECT_EQ(held->refCount(), 1);
        EXPECT_EQ(prototype.findRaw(5), held.get());
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(prototype.findRaw(5), nullptr);
    EXPECT_TRUE(prototype.poolEmpty());
}

TEST_F(Release, ARecordWithoutAKeyLeavesTheCacheAlone) {
    CDBResultClone* pooled = make();
    prototype.store(0, pooled);
    CDBResultPtr(make()).release();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(prototype.findRaw(0), pooled);
    prototype.clearPool();
    EXPECT_EQ(destroyed, 2);
}

TEST_F(Release, RemovingTheOnlyReferenceDestroysTheRecord) {
    CDBResultClone* record = make();
    prototype.store(7, record);
    EXPECT_EQ(record->refCount(), 1);
    EXPECT_EQ(prototype.remove(7), record);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(prototype.remove(7), nullptr);
}

TEST_F(Release, ClearingThePoolDestroysWhatOnlyThePoolHeld) {
    for (int32_t key = 1; key <= 3; ++key)
        prototype.store(key, make());
    prototype.clearPool();
    EXPECT_EQ(destroyed, 3);
    EXPECT_TRUE(prototype.poolEmpty());
}

TEST_F(Release, ThePrototypesDestructionDestroysWhatOnlyThePoolHeld) {
    auto* owner = new CDBResultPrototype("routers", nullptr);
    for (int32_t key = 1; key <= 3; ++key)
        owner->store(key, new CCountedRecord(owner, destroyed));
    delete owner;
    EXPECT_EQ(destroyed, 3);
}

TEST_F(Release, RecordsWithoutACacheKeyGoAtTheirLastReleaseWithoutThrowing) {
    CDBResultPtr own(new CCountedPrototype("routers", destroyed));
    EXPECT_NO_THROW(own.release());
    EXPECT_EQ(destroyed, 1);

    CDBResultClone* pooled = make();
    prototype.store(3, pooled);
    CDBResultPtr odd(make());
    odd->set("PK", "abc");
    EXPECT_NO_THROW(odd.release());
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(prototype.findRaw(3), pooled);
}

// The pool's pointer of an adopted record is not counted, so it must not take a holder's reference
// when it goes.
TEST_F(Release, AnAdoptedRecordOutlivesItsPoolEntryWhileHeld) {
    bool created = false;
    CDBResultPtr first = prototype.adopt(1, make(), created);
    CDBResultPtr second = prototype.adopt(2, make(), created);
    CDBResultPtr third = prototype.adopt(3, make(), created);

    prototype.clearPool();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(prototype.remove(2), nullptr);

    first = prototype.adopt(1, first.get(), created);
    EXPECT_TRUE(created);
    EXPECT_EQ(prototype.remove(1), first.get());
    EXPECT_EQ(destroyed, 0);
    first.release();
    second.release();
    EXPECT_EQ(destroyed, 2);

    prototype.store(3, make());
    EXPECT_EQ(destroyed, 2);
    third.release();
    EXPECT_EQ(destroyed, 3);
}

TEST_F(Release, RecordsThatOutliveThePrototypeAreCutLoose) {
    auto* owner = new CDBResultPrototype("routers", nullptr);
    bool created = false;
    CDBResultPtr adopted = owner->adopt(1, new CCountedRecord(owner, destroyed), created);
    CDBResultPtr stored(new CCountedRecord(owner, destroyed));
    owner->store(2, stored.get());
    delete owner;
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(adopted->prototype(), nullptr);
    EXPECT_EQ(stored->prototype(), nullptr);
    EXPECT_EQ(adopted->refCount(), 1);
    EXPECT_EQ(stored->refCount(), 1);
    adopted.release();
    stored.release();
    EXPECT_EQ(destroyed, 2);
}
