/*
 * Exercises how threads register with an accessor, how its table is found, checked, created and
 * opened, and how keys are drawn, all over a fake back end. Registering compares the wanted fields
 * with the table's, then gives the calling thread its own table proxy and counts it on the
 * accessor and on the database proxy; deregistering undoes this and returns how many threads are
 * left. The fakes log their calls, and take() hands the log over and empties it, so each expected
 * string covers only what happened since the previous take().
 */
#include "db_failure.h"
#include "oodb/CDBDataPtr.h"
#include "oodb/CDBPrototypeMgr.h"
#include "table_fakes.h"
#include "test_support/hlx_test.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace oodb_test;

namespace {

// The text holds one NAME=[type] pair per line; it is parsed into a string map and then into a
// field map.
CDBTypeStringMap fieldsOf(const std::string& lines) {
    return CDBTypeStringMap(hlx::CStringMap(lines));
}

const std::string kHosts = "NAME=[__DB_TYPE_STRING__]\nPK=[__DB_TYPE_LONG__]";

// The accessor of table "hosts" over the fake back end of the test's thread.
class RegistrationTest : public ::testing::Test {
protected:
    CTableHarness harness{"hosts"};
    // Refers into harness, so it has to be declared after it.
    CFakeAccessor& accessor = *harness.accessor;
};

// Selects a statement whose "PK" field holds the highest key in use.
CValueField* holdHighestKey(CDBTableInterfaceProxy& proxy, const std::string& highest) {
    // The counter gives each statement a new name (MAX1, MAX2 and so on), so repeated calls on one
    // proxy do not clash.
    static int serial = 0;
    const std::string name = "MAX" + std::to_string(++serial);
    CFakeTableStatement* statement = addStatement(proxy, name);
    // The collection gets a plain pointer. The caller has to keep the field alive for as long as
    // the proxy may read it, which is what CFieldKeeper is for.
    auto* field = new CValueField("PK", highest);
    // Stored under the column name that the tests pass to nextKey, so the highest key can be found
    // there.
    statement->collection.fields["PK"] = field;
    CDBTransParam param;
    param.setType(3);
    param.setQuiet(true);
    param.statement(1) = name;
    proxy.createTransaction(param);
    return field;
}

// The fields that holdHighestKey made, freed with the statements' owners gone.
struct CFieldKeeper {
    // In the tests the keeper is freed at the end of the scope, after deregisterThread has let the
    // proxy go.
    std::vector<std::unique_ptr<CValueField>> fields;
    CValueField* keep(CValueField* field) {
        fields.emplace_back(field);
        return field;
    }
};

} // namespace

TEST_F(RegistrationTest, RequiredFieldsMatchTheTableByName) {
    struct Row {
        const char* required;
        const char* defined;
        bool match;
    };
    // The match has a direction. A required NUMERIC accepts SHORT, LONG, DOUBLE or FLOAT, but a
    // defined NUMERIC does not satisfy SHORT; likewise a required STRING accepts VARYING but not
    // the reverse. Both sides need the same number of fields, so an extra one on either side
    // fails. Field names match whatever their case, while the case of a type counts.
    const std::vector<Row> rows = {
        {"A=[__DB_TYPE_NUMERIC__]", "A=[__DB_TYPE_SHORT__]", true},
        {"A=[__DB_TYPE_NUMERIC__]", "A=[__DB_TYPE_LONG__]", true},
        {"A=[__DB_TYPE_NUMERIC__]", "A=[__DB_TYPE_DOUBLE__]", true},
        {"A=[__DB_TYPE_NUMERIC__]", "A=[__DB_TYPE_FLOAT__]", true},
        {"A=[__DB_TYPE_NUMERIC__]", "A=[__DB_TYPE_STRING__]", false},
        {"A=[__DB_TYPE_SHORT__]", "A=[__DB_TYPE_NUMERIC__]", false},
        {"A=[__DB_TYPE_STRING__]", "A=[__DB_TYPE_VARYING__]", true},
        {"A=[__DB_TYPE_VARYING__]", "A=[__DB_TYPE_STRING__]", false},
        {"A=[__DB_TYPE_LONG__]\nB=[__DB_TYPE_LONG__]", "A=[__DB_TYPE_LONG__]", false},
        {"A=[__DB_TYPE_LONG__]", "A=[__DB_TYPE_LONG__]\nB=[__DB_TYPE_LONG__]", false},
        {"a=[__DB_TYPE_LONG__]", "A=[__DB_TYPE_LONG__]", true},
        {"A=[__DB_TYPE_LONG__]", "B=[__DB_TYPE_LONG__]", false},
        {"A=[__DB_TYPE_LONG__]", "A=[__DB_TYPE_long__]", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.required) + " / " + row.defined);
        // Describes the table anew for each row, so that the accessor compares against this row's
        // fields and not the previous ones.
        accessor.describe(fieldsOf(row.defined), fieldsOf(row.defined));
        if (row.match) {
            accessor.registerThread(fieldsOf(row.required), harness.session.get());
            EXPECT_EQ(accessor.registrationCount(), 1);
            // Ends the row with no thread registered; otherwise the next registerThread would be a
            // repeat that changes nothing.
            EXPECT_EQ(accessor.deregisterThread(), 0);
        } else {
            expectRaised(dbFailure<5>([&] { accessor.registerThread(fieldsOf(row.required), harness.session.get()); }),
                         "Failed to register a thread for table 'hosts'.",
                         "Required fields '" + fieldsOf(row.required).string() + "' do not match defined fields '" +
                             fieldsOf(row.defined).string() + "'.",
                         "CDBAccessorI::registerThread()");
            // A refused registration leaves no trace on the accessor, so the next row can use it
            // straight away.
            EXPECT_FALSE(accessor.isRegistered());
            EXPECT_EQ(accessor.registrationCount(), 0);
        }
    }
    EXPECT_EQ(harness.script.tables.alive(), 0);
}

TEST_F(RegistrationTest, AMissingTableIsCreatedUnderTheDatabaseProxysLock) {
    // Nothing has described the table here, so it counts as missing and is created from the
    // required fields.
    accessor.registerThread(fieldsOf(kHosts), harness.session.get());
    CFakeDatabaseProxy* database = harness.main.database();
    ASSERT_NE(database, nullptr);
    // The entry ends with the lock count at the moment of creation: 1 shows that the proxy was
    // locked during it, and the 0 checked next shows that the lock was given back.
    EXPECT_EQ(database->created,
              std::vector<std::string>{"hosts NAME=[__DB_TYPE_STRING__]\nPK=[__DB_TYPE_LONG__]\n locks 1"});
    EXPECT_EQ(database->locks, 0);
    EXPECT_EQ(database->threadCount(), 1);
    // Two field maps reach the table proxy, joined here by a bar. They are equal because the new
    // table has exactly the fields that were required.
    EXPECT_EQ(harness.tables->seen,
              std::vector<std::string>{fieldsOf(kHosts).string() + "|" + fieldsOf(kHosts).string()});
    CDBTableInterfaceProxy* proxy = accessor.currentProxy();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->accessor(), &accessor);
    EXPECT_EQ(proxy->session(), harness.session.get());
    EXPECT_EQ(proxy->tableName(), "hosts");
    EXPECT_EQ(accessor.registrationCount(), 1);
    EXPECT_TRUE(accessor.isRegistered());

    // A second registration of the thread changes nothing.
    accessor.registerThread(fieldsOf(kHosts), harness.session.get());
    EXPECT_EQ(accessor.currentProxy(), proxy);
    EXPECT_EQ(accessor.registrationCount(), 1);
    // The repeated call made no second table proxy, so one deregistration is enough to bring the
    // count to 0.
    EXPECT_EQ(harness.script.tables.made.load(), 1);

    EXPECT_EQ(accessor.deregisterThread(), 0);
    EXPECT_EQ(harness.script.tables.alive(), 0);
    EXPECT_EQ(accessor.lastReleasedCalls.load(), 1);
    EXPECT_FALSE(accessor.isRegistered());
    // After deregistration the thread has no proxy, and asking for one raises an exception instead
    // of returning null.
    hlx::CException e = hlx::test::caught([&] { accessor.currentProxy(); });
    EXPECT_EQ(e.reason().formatted(), "No Thread Local Storage.");
}

TEST_F(RegistrationTest, AMismatchLeavesNothingAndARetryWithMatchingFieldsRegisters) {
    accessor.describe(fieldsOf(kHosts), fieldsOf(kHosts));
    // One field is required where two are defined, so the registration fails. The check comes
    // before a table proxy is built, which is why made stays 0.
    dbFailure<5>([&] { accessor.registerThread(fieldsOf("PK=[__DB_TYPE_LONG__]"), harness.session.get()); });
    EXPECT_FALSE(accessor.isRegistered());
    EXPECT_EQ(harness.script.tables.made.load(), 0);

    // Lower-case names and NUMERIC for a LONG column both still match, so the retry goes through.
    accessor.registerThread(fieldsOf("name=[__DB_TYPE_STRING__]\npk=[__DB_TYPE_NUMERIC__]"), harness.session.get());
    EXPECT_EQ(harness.script.tables.made.load(), 1);
    EXPECT_EQ(accessor.registrationCount(), 1);
    // One and not two: the failed attempt left no thread counted on the database proxy.
    EXPECT_EQ(harness.main.database()->threadCount(), 1);
    EXPECT_TRUE(harness.main.database()->created.empty());
    EXPECT_EQ(accessor.deregisterThread(), 0);
}

TEST_F(RegistrationTest, APrototypeNeedsAnExistingTableAndTakesItsFieldsInUpperCase) {
    CDBResultPrototype prototype("hosts", harness.session.get());
    // A prototype is filled from the table and cannot say what a new one should contain, so a
    // missing table is an error here rather than something to create.
    expectRaised(dbFailure<5>([&] { accessor.registerThread(nullptr, prototype, harness.session.get()); }),
                 "Failed to register a thread for table 'hosts'.", "No such table.", "CDBAccessorI::registerThread()");
    EXPECT_FALSE(accessor.isRegistered());

    // The two maps differ on purpose, to show which goes where: the second one fills the
    // prototype, with its names put in upper case, while the first reaches the table proxy as it
    // is written.
    accessor.describe(fieldsOf("pk=[__DB_TYPE_LONG__]"), fieldsOf("name=[__DB_TYPE_STRING__]\npk=[__DB_TYPE_LONG__]"));
    accessor.registerThread(nullptr, prototype, harness.session.get());
    EXPECT_EQ(prototype.columnDefinitions().string(), fieldsOf(kHosts).string());
    EXPECT_EQ(prototype.get("NAME"), "[__DB_TYPE_STRING__]");
    EXPECT_FALSE(prototype.exists("name"));
    EXPECT_EQ(harness.tables->seen, std::vector<std::string>{"pk=[__DB_TYPE_LONG__]\n|" + fieldsOf(kHosts).string()});
    EXPECT_EQ(accessor.registrationCount(), 1);
    EXPECT_EQ(accessor.deregisterThread(), 0);
}

TEST_F(RegistrationTest, EightThreadsRegisterAndDeregisterAtOnce) {
    accessor.describe(fieldsOf(kHosts), fieldsOf(kHosts));
    constexpr int kThreads = 8;
    // Lets the test's thread wait until all eight are registered before it reads the count.
    std::latch registered(kThreads);
    // The test's thread is one more, so that it counts the registrations before any thread goes.
    std::latch deregister(kThreads + 1);
    std::mutex lock;
    std::set<CDBTableInterfaceProxy*> proxies;
    std::vector<int32_t> left;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            // Each thread brings its own session and back end, so the counts of proxies made and
            // alive below belong to that thread alone.
            CThreadBackEnd backEnd(*harness.controller);
            accessor.registerThread(fieldsOf(kHosts), backEnd.session.get());
            {
                std::lock_guard<std::mutex> guard(lock);
                proxies.insert(accessor.currentProxy());
            }
            registered.count_down();
            // Holds each thread until the test's thread has counted the registrations. It also
            // keeps the eight proxies alive together, so none can reuse another's address and the
            // set really counts distinct proxies.
            deregister.arrive_and_wait();
            const int32_t count = accessor.deregisterThread();
            std::lock_guard<std::mutex> guard(lock);
            left.push_back(count);
            EXPECT_EQ(backEnd.script.tables.made.load(), 1);
            EXPECT_EQ(backEnd.script.tables.alive(), 0);
        });
    registered.wait();
    EXPECT_EQ(accessor.registrationCount(), kThreads);
    deregister.count_down();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(proxies.size(), static_cast<size_t>(kThreads));
    std::sort(left.begin(), left.end());
    // Each deregistration returns the number still registered after it. The order of the threads
    // is open, hence the sort; a lost or doubled decrement would repeat or skip a value.
    EXPECT_EQ(left, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(accessor.registrationCount(), 0);
    EXPECT_EQ(accessor.lastReleasedCalls.load(), 1);
}

TEST(Registration, TheLastThreadOfADatabaseProxyGetsItClosed) {
    CTableHarness harness("hosts", EDatabase::ownDefault);
    CFakeAccessor& accessor = *harness.accessor;
    accessor.describe(fieldsOf(kHosts), fieldsOf(kHosts));
    CFakeDatabaseProxy* shared = harness.main.database();
    accessor.registerThread(fieldsOf(kHosts), harness.session.get());
    std::thread other([&] {
        // This thread uses the database proxy that the main thread already has, which takes its
        // thread count to 2.
        CThreadBackEnd backEnd(*harness.controller, EDatabase::sharedDefault);
        accessor.registerThread(fieldsOf(kHosts), backEnd.session.get());
        EXPECT_EQ(shared->threadCount(), 2);
        EXPECT_EQ(accessor.deregisterThread(), 1);
        // Null tells the caller that nothing was closed, since the main thread still uses the
        // proxy. This thread's own link to it is gone all the same, as the exception below shows.
        EXPECT_EQ(accessor.releaseDatabaseThread(), nullptr);
        EXPECT_EQ(shared->closed.load(), 0);
        EXPECT_EQ(hlx::test::caught([&] { harness.controller->database(); }).reason().formatted(),
                  "No Thread Local Storage.");
    });
    other.join();
    EXPECT_EQ(accessor.deregisterThread(), 0);
    // The last thread to leave gets the closed proxy back and has to delete it, which the end of
    // the test does.
    CDBDatabaseProxyI* closed = accessor.releaseDatabaseThread();
    EXPECT_EQ(closed, shared);
    EXPECT_EQ(shared->closed.load(), 1);
    EXPECT_EQ(shared->locks, 0);
    EXPECT_FALSE(harness.controller->hasDefaultDatabase());
    delete closed;
}

TEST_F(RegistrationTest, TwoThreadsOpeningAtOnceOpenTheTableOnce) {
    accessor.describe(fieldsOf("PK=[__DB_TYPE_LONG__]"), fieldsOf(kHosts));
    // The delay keeps the first opening in progress for 50 ms, long enough for the other thread to
    // arrive in the middle of it.
    accessor.openDelayMs = 50;
    std::latch start(2);
    std::thread first([&] {
        start.arrive_and_wait();
        accessor.open();
    });
    std::thread second([&] {
        start.arrive_and_wait();
        accessor.open();
    });
    first.join();
    second.join();
    // The second thread must find the table open and not open it again; both calls return
    // normally.
    EXPECT_EQ(accessor.openTables.load(), 1);
    EXPECT_TRUE(accessor.isOpened());
    EXPECT_EQ(accessor.take(), "openTable " + fieldsOf(kHosts).string());
}

TEST_F(RegistrationTest, OpeningForAPrototypeOpensAnExistingTableAndMakesAMissingOne) {
    harness.controller->registerPrototypeManager(new CDBPrototypeMgr(harness.session.get()));
    harness.main.prototypes->tablesExist = true;
    accessor.open("hosts", fieldsOf(kHosts), nullptr);
    // The accessor is already open, so the different field list is ignored and the log holds a
    // single openTable.
    accessor.open("hosts", fieldsOf("X=[__DB_TYPE_LONG__]"), nullptr);
    EXPECT_EQ(accessor.take(), "openTable " + fieldsOf(kHosts).string());

    CFakeAccessor missing("others", harness.controller.get());
    // The manager now answers that the table does not exist, so the same call goes to makeTable,
    // and the accessor still ends up opened.
    harness.main.prototypes->tablesExist = false;
    missing.open("others", fieldsOf(kHosts), nullptr);
    EXPECT_EQ(missing.take(), "makeTable " + fieldsOf(kHosts).string());
    EXPECT_TRUE(missing.isOpened());
    // Each answer came from a temporary prototype.
    EXPECT_EQ(harness.main.prototypes->products.made.load(), 2);
    // Two were made for three open() calls: the repeat on "hosts" asked nothing, and both
    // prototypes are already gone.
    EXPECT_EQ(harness.main.prototypes->products.alive(), 0);
    harness.controller->unregisterPrototypeManager();
}

TEST_F(RegistrationTest, ADataPointerWithoutAProxyTakesTheCallingThreadsProxy) {
    accessor.describe(fieldsOf(kHosts), fieldsOf(kHosts));
    accessor.registerThread(fieldsOf(kHosts), harness.session.get());
    // With a null proxy the pointer looks up the calling thread's proxy, so the thread has to be
    // registered by then.
    const CDBDataPtr onMain(&accessor, false, nullptr);
    EXPECT_EQ(onMain.proxy(), accessor.currentProxy());
    EXPECT_FALSE(onMain.flag());
    EXPECT_EQ(CDBNoLockDataPtr(&accessor, true, nullptr).proxy(), accessor.currentProxy());
    std::thread other([&] {
        CThreadBackEnd backEnd(*harness.controller);
        accessor.registerThread(fieldsOf(kHosts), backEnd.session.get());
        const CDBDataPtr onOther(&accessor, true, nullptr);
        EXPECT_EQ(onOther.proxy(), accessor.currentProxy());
        // onMain is read on another thread here and still differs from that thread's proxy: the
        // choice is made at construction, not at each call.
        EXPECT_NE(onOther.proxy(), onMain.proxy());
        accessor.deregisterThread();
    });
    other.join();
    // A proxy given stays, and without an accessor none is taken.
    const auto given = harness.newProxy();
    // This thread has a proxy of its own, which must not replace the one passed in.
    EXPECT_EQ(CDBDataPtr(&accessor, true, given.get()).proxy(), given.get());
    EXPECT_EQ(CDBDataPtr(nullptr, true, nullptr).proxy(), nullptr);
    accessor.deregisterThread();
}

TEST_F(RegistrationTest, DataPointersAreEqualWhenTheirAccessorsSeeTheSameTable) {
    CFakeAccessor same("copy", harness.controller.get());
    CFakeAccessor other("other", harness.controller.get());
    // The maps are arranged so that only the second one can decide. accessor and same agree there
    // except for order and case, though their first maps differ; other has a different second map.
    accessor.describe(fieldsOf("PK=[__DB_TYPE_LONG__]"), fieldsOf(kHosts));
    same.describe(fieldsOf(kHosts), fieldsOf("pk=[__DB_TYPE_LONG__]\nname=[__DB_TYPE_STRING__]"));
    other.describe(fieldsOf(kHosts), fieldsOf("PK=[__DB_TYPE_LONG__]"));
    // The temporary prototype lives until the end of the full expression, so it outlasts the
    // registerThread call that fills it.
    for (CFakeAccessor* each : {&accessor, &same, &other})
        each->registerThread(nullptr, *std::make_unique<CDBResultPrototype>("t", nullptr), harness.session.get());

    const CDBDataPtr hosts(&accessor, true, nullptr);
    EXPECT_TRUE(hosts == CDBDataPtr(&same, true, nullptr));
    EXPECT_FALSE(hosts != CDBDataPtr(&same, true, nullptr));
    EXPECT_FALSE(hosts == CDBDataPtr(&other, true, nullptr));
    EXPECT_TRUE(accessor.differentTable(other));
    EXPECT_TRUE(accessor.sameTable(same));
    // Two pointers without an accessor are equal, while one with an accessor and one without
    // differ, whichever side each is on.
    EXPECT_TRUE(CDBDataPtr() == CDBDataPtr());
    EXPECT_FALSE(hosts == CDBDataPtr());
    EXPECT_FALSE(CDBDataPtr() == hosts);

    // The statement goes to one table proxy, so same does not have it although it sees the same
    // table.
    addStatement(*accessor.currentProxy(), "S");
    EXPECT_TRUE(accessor.hasStatement("S"));
    EXPECT_FALSE(same.hasStatement("S"));
    for (CFakeAccessor* each : {&accessor, &same, &other})
        each->deregisterThread();
    // Without a registration the answer is simply false; it does not raise as currentProxy() does.
    EXPECT_FALSE(accessor.hasStatement("S"));
}

TEST_F(RegistrationTest, TheFirstKeyFollowsTheHighestKeyInUseAndLaterOnesTheKeySource) {
    accessor.describe(fieldsOf(kHosts), fieldsOf(kHosts));
    accessor.registerThread(fieldsOf(kHosts), harness.session.get());
    CDBTableInterfaceProxy& proxy = *accessor.currentProxy();
    CFieldKeeper keeper;

    keeper.keep(holdHighestKey(proxy, "5"));
    // The key source is already past the highest key in use, 10 against 5, so its value is
    // returned and nothing is written back.
    accessor.keySource = 10;
    EXPECT_EQ(accessor.nextKey("PK"), 10);
    EXPECT_EQ(accessor.take(), "beginKeyUpdate; keySourceValue hosts");
    accessor.keySource = 20;
    // A key has been drawn before, so this call neither begins a key update nor looks at the
    // highest key; it only asks the key source.
    EXPECT_EQ(accessor.nextKey("PK"), 20);
    EXPECT_EQ(accessor.take(), "keySourceValue hosts");

    CFakeAccessor behind("hosts", harness.controller.get());
    behind.describe(fieldsOf(kHosts), fieldsOf(kHosts));
    behind.registerThread(fieldsOf(kHosts), harness.session.get());
    keeper.keep(holdHighestKey(*behind.currentProxy(), "5"));
    // The source lags behind the table: 3 is below 5 + 1 = 6, so 6 is returned and also stored,
    // which keeps later keys from falling on used ones.
    behind.keySource = 3;
    EXPECT_EQ(behind.nextKey("PK"), 6);
    EXPECT_EQ(behind.keySource.load(), 6);
    EXPECT_EQ(behind.take(), "beginKeyUpdate; keySourceValue hosts; setKeySourceValue hosts 6");
    // Once the first key is drawn, the source's 7 is taken as it stands.
    behind.keySource = 7;
    EXPECT_EQ(behind.nextKey("PK"), 7);
    behind.deregisterThread();
    accessor.deregisterThread();
}

TEST_F(RegistrationTest, WorkThatTheKeyUpdateBeganIsEndedOnEveryWayOut) {
    accessor.describe(fieldsOf(kHosts), fieldsOf(kHosts));
    accessor.registerThread(fieldsOf(kHosts), harness.session.get());
    CDBTableInterfaceProxy& proxy = *accessor.currentProxy();
    CFieldKeeper keeper;
    accessor.beginsWork = true;

    // A key source that is not ready makes nextKey return -1 without raising, and the work it
    // began must still be finished and its transaction deleted.
    accessor.keySourceReady = false;
    keeper.keep(holdHighestKey(proxy, "5"));
    // Drops what the set-up of the transaction logged, so the next take() shows only what nextKey
    // did.
    harness.script.take();
    EXPECT_EQ(accessor.nextKey("PK"), -1);
    EXPECT_EQ(harness.script.take(), "finishKeyUpdate finish#1 delete#1");
    EXPECT_FALSE(proxy.hasTransaction());

    accessor.keySourceReady = true;
    // This time the key source raises in the middle of the work; the same ending has to run before
    // the exception reaches the caller.
    accessor.keySourceThrows = true;
    keeper.keep(holdHighestKey(proxy, "5"));
    harness.script.take();
    dbFailure<7>([&] { accessor.nextKey("PK"); });
    EXPECT_EQ(harness.script.take(), "finishKeyUpdate finish#2 delete#2");

    // Nothing was cached by the failures: the next key starts over from the highest key.
    accessor.keySourceThrows = false;
    // 3 lies behind the highest key 8, so the result is 8 + 1 = 9. Had a failed call counted as
    // the first key, the highest key would not be looked at here.
    accessor.keySource = 3;
    keeper.keep(holdHighestKey(proxy, "8"));
    accessor.take();
    EXPECT_EQ(accessor.nextKey("PK"), 9);
    // The word "begun" in an entry shows that the call was made while the work was still open.
    EXPECT_EQ(accessor.take(), "beginKeyUpdate; keySourceValue hosts begun; setKeySourceValue hosts 9 begun");
    EXPECT_FALSE(proxy.hasTransaction());

    // setKey stores into the key source and ends its work too; the cached key stays 9.
    keeper.keep(holdHighestKey(proxy, "1"));
    harness.script.take();
    accessor.setKey(50);
    EXPECT_EQ(accessor.take(), "beginKeyUpdate; setKeySourceValue hosts 50 begun");
    // Number 4, because the successful nextKey above ended the third transaction; its entries went
    // with the take() before setKey.
    EXPECT_EQ(harness.script.take(), "finishKeyUpdate finish#4 delete#4");
    EXPECT_EQ(accessor.keySource.load(), 50);
    accessor.keySourceReady = false;
    // With the source not ready, setKey stores nothing and raises nothing, so the source keeps 50.
    accessor.setKey(60);
    EXPECT_EQ(accessor.take(), "beginKeyUpdate");
    EXPECT_EQ(accessor.keySource.load(), 50);
    accessor.deregisterThread();
}

TEST_F(RegistrationTest, SetKeyLeavesTheCachedKeyAlone) {
    accessor.describe(fieldsOf(kHosts), fieldsOf(kHosts));
    accessor.registerThread(fieldsOf(kHosts), harness.session.get());
    CFieldKeeper keeper;
    // Stores 50 in the key source only. If it also counted as a drawn key, nextKey below would
    // skip the highest key; instead it compares 50 with 60 + 1 and returns 61.
    accessor.setKey(50);
    EXPECT_EQ(accessor.take(), "beginKeyUpdate; setKeySourceValue hosts 50");
    // Still no key drawn: the first key follows the highest key in use, 60.
    keeper.keep(holdHighestKey(*accessor.currentProxy(), "60"));
    EXPECT_EQ(accessor.nextKey("PK"), 61);
    accessor.deregisterThread();
}
