#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb_persistence/CPrstID.h"
#include "oodb_persistence/testing/prst_failure.h"
#include "test_support/CTestController.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using prst_test::expectRaised;
using prst_test::prstFailure;

namespace {

// Records of two prototypes, A the top-level one.
class Identity : public ::testing::Test {
protected:
    CDBResultPtr record(CDBResultPrototype& prototype, int32_t pk) {
        CDBResultPtr made(prototype.newClone(0));
        made->setPk(static_cast<uint32_t>(pk));
        return made;
    }

    CDBResultPrototype a{"hlx_a", nullptr};
    CDBResultPrototype b{"hlx_b", nullptr};
};

} // namespace

TEST_F(Identity, DefaultsAndReset) {
    const CPrstSimpleID simple;
    EXPECT_EQ(simple.pk(), -1);
    EXPECT_EQ(simple.prototypeName(), "undefined");
    EXPECT_FALSE(simple.hasRecord());
    EXPECT_EQ(simple, CPrstSimpleID());

    CPrstID id("CPrstRole", true, CPrstSimpleID("hlx_a", 4, record(a, 4)));
    id.add("hlx_b", CPrstSimpleID("hlx_b", 9));
    EXPECT_EQ(CPrstID().className(), "");
    id.reset();
    EXPECT_EQ(id.className(), "undefined");
    EXPECT_FALSE(id.isComplex());
    EXPECT_EQ(id.topLevel(), CPrstSimpleID());
    EXPECT_FALSE(id.topLevel().hasRecord());
    EXPECT_EQ(id.begin(), id.end());
}

TEST_F(Identity, ComparisonIgnoresRecordsAndFurtherIds) {
    EXPECT_EQ(CPrstSimpleID("hlx_a", 4, record(a, 4)), CPrstSimpleID("hlx_a", 4));
    EXPECT_NE(CPrstSimpleID("hlx_a", 4), CPrstSimpleID("hlx_a", 5));
    EXPECT_NE(CPrstSimpleID("hlx_a", 4), CPrstSimpleID("hlx_b", 4));

    CPrstID loaded("CPrstRole", true, CPrstSimpleID("hlx_a", 4, record(a, 4)));
    loaded.add("hlx_b", CPrstSimpleID("hlx_b", 9, record(b, 9)));
    const CPrstID bare("CPrstRole", true, CPrstSimpleID("hlx_a", 4));
    EXPECT_EQ(loaded, bare);
    EXPECT_NE(loaded, CPrstID("CPrstRole", false, CPrstSimpleID("hlx_a", 4)));
    EXPECT_NE(loaded, CPrstID("CPrstDomain", true, CPrstSimpleID("hlx_a", 4)));
}

TEST_F(Identity, CopiesAreDeep) {
    CPrstID id("CPrstRole", true, CPrstSimpleID("hlx_a", 4));
    id.add("hlx_b", CPrstSimpleID("hlx_b", 9));
    CPrstID copy;
    copy = id;
    id["hlx_b"].setPK(10);
    EXPECT_EQ(copy["hlx_b"].pk(), 9);
    EXPECT_EQ(copy.className(), "CPrstRole");
    EXPECT_TRUE(copy.isComplex());
}

TEST_F(Identity, AddKeepsTopLevelAndExistingIds) {
    CPrstID id("CPrstRole", true, CPrstSimpleID("hlx_a", 4));
    id.add("hlx_a", CPrstSimpleID("hlx_a", 7));
    id.add("hlx_b", CPrstSimpleID("hlx_b", 9));
    id.add("hlx_b", CPrstSimpleID("hlx_b", 11));
    EXPECT_EQ(id.topLevel().pk(), 4);
    EXPECT_FALSE(id.has("hlx_a"));
    EXPECT_TRUE(id.has("hlx_b"));
    EXPECT_EQ(id["hlx_b"].pk(), 9);
    EXPECT_TRUE(id.hasSimpleID("hlx_a"));
    EXPECT_TRUE(id.hasSimpleID("hlx_b"));
    EXPECT_FALSE(id.hasSimpleID("hlx_c"));
}

TEST_F(Identity, AssignRecordsKeepsTheLastRecordOfEachPrototype) {
    CPrstID id("CPrstRole", true, CPrstSimpleID("hlx_a", -1));
    id.add("hlx_b", CPrstSimpleID("hlx_b", -1));
    EXPECT_FALSE(id.hasRecords());

    CDBResultList records;
    const CDBResultPtr top = record(a, 3);
    const CDBResultPtr first = record(b, 5);
    const CDBResultPtr second = record(b, 6);
    records.push_back(top);
    records.push_back(first);
    records.push_back(second);
    id.assignRecords(records);

    EXPECT_EQ(id.topLevel().pk(), 3);
    EXPECT_EQ(id.recordOf("hlx_a"), top);
    EXPECT_EQ(id["hlx_b"].pk(), 6);
    EXPECT_EQ(id.recordOf("hlx_b"), second);
    EXPECT_EQ(std::distance(id.begin(), id.end()), 1);
    EXPECT_TRUE(id.hasRecords());
    EXPECT_TRUE(id.recordOf("hlx_c").isNull());
}

TEST_F(Identity, AssignRecordsAddsMissingPrototypes) {
    CPrstID id("CPrstRole", true, CPrstSimpleID("hlx_a", 3));
    CDBResultList records;
    records.push_back(record(b, 5));
    id.assignRecords(records);
    EXPECT_TRUE(id.has("hlx_b"));
    EXPECT_EQ(id["hlx_b"].pk(), 5);
    // The top-level id has no record yet.
    EXPECT_FALSE(id.hasRecords());
}

TEST_F(Identity, SetRecordTakesTheRecordsKey) {
    CPrstSimpleID id("hlx_a", -1);
    EXPECT_EQ(id.setRecord(record(a, 12)), 12);
    EXPECT_EQ(id.pk(), 12);
    EXPECT_TRUE(id.hasRecord());

    // A record that has no key yet gives the id no key.
    CDBResultPtr keyless(a.newClone(0));
    keyless->erase("PK");
    EXPECT_EQ(id.setRecord(keyless), -1);
    EXPECT_EQ(id.setRecord(CDBResultPtr()), -1);
    EXPECT_FALSE(id.hasRecord());
}

TEST_F(Identity, IndexOfAnUnknownPrototypeFails) {
    CPrstID id("CPrstRole", false, CPrstSimpleID("hlx_a", 4));
    EXPECT_EQ(id["hlx_a"].pk(), 4);
    const CPrstID& constant = id;
    EXPECT_EQ(&constant["hlx_a"], &id.topLevel());

    const hlx::CException e = prstFailure<14>([&] { constant["hlx_b"]; });
    expectRaised(e, "Cannot find simple id for prototype 'hlx_b'.", "No such id.", "CPrstID::operator[]");
    EXPECT_EQ(e.className(), "class CPrstID const *");
}

TEST(PrstException, StackedAndClonedKeepsItsKind) {
    hlx::test::CTestController controller;
    CExceptionFacade* facade = controller.exceptionFacade();
    try {
        CPrstID id;
        id["hlx_missing"];
        FAIL() << "nothing thrown";
    } catch (hlx::CException& e) {
        e.addToStack(facade);
    }
    ASSERT_EQ(facade->size(), 1u);
    hlx::CException& stacked = facade->outer();
    ASSERT_NE(dynamic_cast<CPrstException<14>*>(&stacked), nullptr);

    const std::unique_ptr<hlx::CException> clone(stacked.clone());
    EXPECT_NE(dynamic_cast<CPrstException<14>*>(clone.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CPrstException<15>*>(clone.get()), nullptr);
    expectRaised(*clone, "Cannot find simple id for prototype 'hlx_missing'.", "No such id.", "CPrstID::operator[]");
    facade->clear();
}

TEST(PrstException, BaseClonesAsPlainException) {
    hlx::CException plain;
    plain.setWhere("CPrstX::y");
    const CPrstBaseException base(plain);
    const std::unique_ptr<hlx::CException> clone(base.clone());
    EXPECT_EQ(typeid(*clone), typeid(hlx::CException));
    EXPECT_EQ(clone->where(), "CPrstX::y");
}
