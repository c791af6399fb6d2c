/*
 * Drives numeric contexts against a scripted fake table and checks both their answers and the
 * calls the table received. The fixture links accessor, proxy, statement and data pointer; a test
 * then sets the script's next answers, calls the context and reads the recorded calls with take(),
 * which also clears them. Starting and stepping work from the context's own key, finding from the
 * key of a record passed in, and a range search from two named keys. A missing record makes a
 * start or step answer false, but makes a find or range search throw.
 */
#include "db_failure.h"
#include "oodb/CDBDataPtr.h"
#include "oodb/CDBNumericContext.h"
#include "oodb/CDBResultPrototype.h"
#include "table_fakes.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace oodb_test;

namespace {

const std::string kNavigatedFields = "NAME=[__DB_TYPE_STRING__]\nPK=[__DB_TYPE_LONG__]";

// A thread registered with the accessor of table "hosts", its proxy's current statement holding the
// key field "PK", and a data pointer to the proxy.
class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        const CDBTypeStringMap fields{hlx::CStringMap(kNavigatedFields)};
        accessor.describe(fields, fields);
        accessor.registerThread(fields, harness.session.get());
        proxy = accessor.currentProxy();
        CFakeTableStatement* statement = addStatement(*proxy, "ROWS");
        // The statement refers to the fixture's own field, so a test sets the key the table shows
        // by changing key.value.
        statement->collection.fields["PK"] = &key;
        CDBTransParam param;
        param.setType(3);
        param.setQuiet(true);
        param.statement(1) = "ROWS";
        proxy->createTransaction(param);
        data = std::make_unique<CDBDataPtr>(&accessor, true, nullptr);
        // Drops whatever setup recorded, so that a test's first take() shows that test's calls
        // only.
        harness.script.take();
    }
    void TearDown() override { accessor.deregisterThread(); }

    // A record of the prototype holding the key.
    CDBResultClone* keyed(uint32_t pk) {
        CDBResultClone* record = rows.newClone(0);
        held.emplace_back(record);
        record->setPk(pk);
        return record;
    }

    CTableHarness harness{"hosts"};
    CFakeAccessor& accessor = *harness.accessor;
    CTableScript& script = harness.script;
    CValueField key{"PK", "0"};
    CDBTableInterfaceProxy* proxy = nullptr;
    std::unique_ptr<CDBDataPtr> data;
    CDBResultPrototype rows{"hosts", nullptr};
    // Declared after rows, so the holders go before the prototype that made their records; until
    // then the raw pointers from keyed() stay usable.
    std::vector<CDBResultPtr> held;
};

// The texts, place and severity of the numeric context's failures.
void expectNavigationFailure(hlx::CException e, const std::string& message) {
    EXPECT_EQ(e.message().text(), message);
    EXPECT_EQ(e.reason().text(), "No such record.");
    EXPECT_EQ(e.where(), "CDBNumericContext::_reportError");
    EXPECT_EQ(e.module(), "oodb");
    EXPECT_EQ(e.severity(), hlx::CException::warning);
}

} // namespace

TEST_F(NavigationTest, AKeyIsSoughtAsItsDecimalText) {
    CDBNumericContext context("TAG_PRIM", "PK", 42);
    EXPECT_TRUE(context.start(data.get()));
    EXPECT_EQ(script.take(), "selectTag TAG_PRIM 0 seek 42.000000");
    EXPECT_TRUE(context.startNext(data.get()));
    EXPECT_EQ(script.take(), "selectTag TAG_PRIM 0 seekNext 42.000000");
    EXPECT_EQ(context.key(), 42);

    // The context supplies the tag and the record supplies the key: 9 and then 10 are sought, and
    // the context's own 7 is neither used nor replaced.
    CDBNumericContext byName("TAG_NAME", "NAME", 7);
    EXPECT_TRUE(byName.find(data.get(), keyed(9)));
    EXPECT_EQ(script.take(), "selectTag TAG_NAME 0 seek 9.000000");
    EXPECT_TRUE(byName.findNext(data.get(), keyed(10)));
    EXPECT_EQ(script.take(), "selectTag TAG_NAME 0 seekNext 10.000000");
    EXPECT_EQ(byName.key(), 7);
}

TEST_F(NavigationTest, AnEmptyTableOrOneAtItsEndStartsNothing) {
    script.emptyAnswer = true;
    CDBNumericContext context("TAG_PRIM", "PK", 42);
    // Emptiness is checked before the tag is selected, so not even selectTag is recorded.
    EXPECT_FALSE(context.start(data.get()));
    EXPECT_FALSE(context.startNext(data.get()));
    EXPECT_EQ(script.take(), "");
    EXPECT_FALSE(context.step(data.get(), false));
    EXPECT_EQ(script.take(), "");

    script.emptyAnswer = false;
    // The end is noticed only after the seek: both calls are made and start still answers false.
    script.atEndAnswer = true;
    EXPECT_FALSE(context.start(data.get()));
    EXPECT_EQ(script.take(), "selectTag TAG_PRIM 0 seek 42.000000");
}

TEST_F(NavigationTest, WithoutAKeyTheWalkStartsAtTheFirstRecordAndTakesItsKey) {
    // A default context has key -1, so there is nothing to seek: start goes to the first record
    // and reads the key column afterwards. The prefix decides the base, so 0x10 becomes 16.
    key.value = "0x10";
    CDBNumericContext context;
    EXPECT_TRUE(context.start(data.get()));
    EXPECT_EQ(script.take(), "selectTag TAG_PRIM 0 first");
    EXPECT_EQ(context.key(), 16);
    EXPECT_EQ(context.recordNumber(), -1);

    // A leading zero means octal: 020 is 2 * 8 = 16, not 20.
    key.value = "020";
    CDBNumericContext octal;
    EXPECT_TRUE(octal.start(data.get()));
    EXPECT_EQ(octal.key(), 16);
}

TEST_F(NavigationTest, AMissingRecordFailsAFindButNotAStart) {
    CDBNumericContext context("TAG_PRIM", "PK", 42);
    // Status 2 reports a missing record. A status is used up by the seek it answers, so the list
    // is filled again before the next call.
    script.seekStatuses = {2};
    expectNavigationFailure(dbFailure<14>([&] { context.find(data.get(), keyed(42)); }),
                            "Unable to find record with key 42.");
    script.seekStatuses = {2};
    expectNavigationFailure(dbFailure<14>([&] { context.findNext(data.get(), keyed(43)); }),
                            "Unable to find record with key 43.");

    script.seekStatuses = {2};
    EXPECT_FALSE(context.start(data.get()));
    script.seekStatuses = {2};
    EXPECT_FALSE(context.startNext(data.get()));

    // Status 5 is an error even for start, which now throws instead of answering false. The
    // message names the key that was sought: the context's 42 here, the record's 8 below.
    script.seekStatuses = {5};
    expectNavigationFailure(dbFailure<14>([&] { context.start(data.get()); }), "Error while seeking on key value 42.");
    script.seekStatuses = {5};
    expectNavigationFailure(dbFailure<14>([&] { context.find(data.get(), keyed(8)); }),
                            "Error while seeking on key value 8.");
}

TEST_F(NavigationTest, AStepTakesTheNextKeyAndKeepsTheOldOneAtTheEndOrOnAFailure) {
    CDBNumericContext context("TAG_PRIM", "PK", 42);
    key.value = "43";
    EXPECT_TRUE(context.step(data.get(), false));
    EXPECT_EQ(script.take(), "next");
    EXPECT_EQ(context.key(), 43);

    key.value = "44";
    // Status 2 marks the end here, so the 44 waiting in the key field is not taken. Passing true
    // selects the tag again before the move.
    script.stepStatuses = {2};
    EXPECT_FALSE(context.step(data.get(), true));
    EXPECT_EQ(script.take(), "selectTag TAG_PRIM 0 next");
    EXPECT_EQ(context.key(), 43);

    script.stepStatuses = {5};
    expectNavigationFailure(dbFailure<14>([&] { context.step(data.get(), false); }),
                            "Error while seeking on key value 43.");
    EXPECT_EQ(context.key(), 43);
}

TEST_F(NavigationTest, ARangeIsBetweenTheKeysOfItsNamesInLetterOrder) {
    CDBNumericContext context;
    // The bounds map orders "A" before "b", and "a" before "B": letter case does not count.
    script.seekStatuses = {2};
    // The name b carries 5 and A carries 3. Sorted by name, A comes first, which gives <3,5>
    // although 5 was passed first.
    expectNavigationFailure(dbFailure<14>([&] { context.seekRange(data.get(), "b", "A", keyed(5), keyed(3)); }),
                            "Unable to find any records within the range <3,5>.");
    script.seekStatuses = {2};
    expectNavigationFailure(dbFailure<14>([&] { context.seekRange(data.get(), "B", "a", keyed(5), keyed(3)); }),
                            "Unable to find any records within the range <3,5>.");
    script.seekStatuses = {9};
    expectNavigationFailure(dbFailure<14>([&] { context.seekRange(data.get(), "b", "A", keyed(5), keyed(3)); }),
                            "A database error occured while searching for range <3,5>.");
    script.take();

    // The failing status was used up by the call before, so this search succeeds. Each bound is
    // looked for separately, which leaves their order in the recorded text open.
    EXPECT_TRUE(context.seekRange(data.get(), "b", "A", keyed(5), keyed(3)));
    const std::string call = script.take();
    EXPECT_EQ(call.rfind("seekRange ", 0), 0u) << call;
    EXPECT_NE(call.find("A=3"), std::string::npos) << call;
    EXPECT_NE(call.find("b=5"), std::string::npos) << call;

    // Names decide the order, not values: HIGH sorts before LOW, so the range reads <2,1>.
    hlx::CStringMap bounds(true);
    bounds.set("LOW", "1");
    bounds.set("HIGH", "2");
    script.seekStatuses = {2};
    expectNavigationFailure(dbFailure<14>([&] { context.seekRange(data.get(), bounds); }),
                            "Unable to find any records within the range <2,1>.");
}

TEST_F(NavigationTest, NavigationWithoutATableBehindTheDataPointerThrows) {
    CDBNumericContext context;
    const CDBDataPtr none;
    // A null pointer and a data pointer with nothing behind it must fail alike, before the table
    // sees a call. The cast is there because start takes a non-const pointer.
    for (const CDBDataPtr* each : {static_cast<const CDBDataPtr*>(nullptr), &none}) {
        hlx::CException e = hlx::test::caught([&] { context.start(const_cast<CDBDataPtr*>(each)); });
        EXPECT_EQ(e.message().text(), "Cannot dereference pointer.");
        EXPECT_EQ(e.reason().text(), "Pointee is null.");
    }
    EXPECT_EQ(script.take(), "");
}

TEST_F(NavigationTest, APrototypeStartsAndFindsThroughItsFirstNumericContext) {
    CDBResultPrototype prototype("hosts", harness.session.get());
    prototype.setDataPtr(*data);
    // The two contexts differ in tag and key, so the recorded call shows which one was used. A
    // find keeps the first one's tag but seeks the record's key, 12 instead of 9.
    prototype.setFirstNumericContext(CDBNumericContext("TAG_PRIM", "PK", 9));
    prototype.setSecondNumericContext(CDBNumericContext("TAG_NAME", "NAME", 1));
    EXPECT_TRUE(prototype.start());
    EXPECT_EQ(script.take(), "selectTag TAG_PRIM 0 seek 9.000000");
    EXPECT_TRUE(prototype.find(keyed(12)));
    EXPECT_EQ(script.take(), "selectTag TAG_PRIM 0 seek 12.000000");

    script.seekStatuses = {2};
    expectNavigationFailure(dbFailure<14>([&] { prototype.find(keyed(13)); }), "Unable to find record with key 13.");
}
