/*
 * Checks the foreign key values that a new record receives from its prototype's key classes, and
 * the reference counts of the records cached in them. A value starts stale, with key -1 and no
 * cached record. Marking values stale or fresh is separate from caching: the mark can change while
 * the cached record stays held.
 */
#include "db_failure.h"
#include "oodb/CDBForeignKeyMap.h"
#include "oodb/CDBForeignKeyValue.h"
#include "oodb/CDBResultPrototype.h"
#include "record_fakes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using oodb_test::classesAB;
using oodb_test::dbFailure;
using oodb_test::expectRaised;

TEST(CDBForeignKeyMap, ANewRecordHoldsAnEmptyValuePerClass) {
    CDBResultPrototype prototype("orders", nullptr);
    prototype.setForeignKeyClasses(classesAB());
    const CDBResultPtr record(prototype.newClone(0));

    EXPECT_EQ(record->get("A"), "-1");
    EXPECT_EQ(record->get("B"), "-1");
    const CDBForeignKeyMap& keys = record->foreignKeys();
    EXPECT_EQ(keys.record(), record.get());
    std::vector<std::string> names;
    for (const auto& [name, value] : keys) {
        names.push_back(name);
        EXPECT_EQ(value.key(), -1);
        EXPECT_TRUE(value.isStale());
        EXPECT_TRUE(value.cachedRecord().isNull());
        // The value uses the very key class object in the prototype's map, not a clone of it.
        EXPECT_EQ(value.keyClass(), prototype.foreignKeyClasses().find(name));
        EXPECT_EQ(value.owner(), &keys);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
}

TEST(CDBForeignKeyMap, FindComparesLetterCase) {
    CDBResultPrototype prototype("orders", nullptr);
    prototype.setForeignKeyClasses(classesAB());
    const CDBResultPtr record(prototype.newClone(0));
    CDBForeignKeyMap& keys = record->foreignKeys();
    EXPECT_EQ(keys.find("A").keyClass()->refPrototype(), "a");

    // Lookup is exact, and a missing name raises kind 14 instead of adding an entry.
    hlx::CException e = dbFailure<14>([&] { keys.find("a"); });
    expectRaised(e, "Unable to find foreign key value for attribute 'a'.", "No such attribute.",
                 "CDBForeignKeyMap::find");
    // The format keeps its placeholder, while the text checked above has the attribute name filled
    // in.
    EXPECT_EQ(e.message().format(), "Unable to find foreign key value for attribute '%1'.");
    EXPECT_EQ(e.object(), &keys);
    EXPECT_EQ(e.file().rfind("class_a/oodb/CDBForeignKeyMap", 0), 0u) << e.file();
}

TEST(CDBForeignKeyMap, ADuplicateInsertKeepsTheFirstValue) {
    CDBResultPrototype prototype("customers", nullptr);
    const CDBResultPtr first(prototype.newClone(0));
    const CDBResultPtr second(prototype.newClone(0));
    CDBForeignKeyMap keys;
    const CDBForeignKeyClass keyClass("CUSTOMER", "PK", "customers", 0);

    EXPECT_TRUE(keys.insert("CUSTOMER", CDBForeignKeyValue(&keys, &keyClass, first.get())));
    // The second insert returns false and does not overwrite, so the cached record found below is
    // still the first.
    EXPECT_FALSE(keys.insert("CUSTOMER", CDBForeignKeyValue(&keys, &keyClass, second.get())));
    EXPECT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.find("CUSTOMER").cachedRecord(), first);
    // The rejected value has released its reference, leaving the local pointer as the sole holder.
    EXPECT_EQ(second->refCount(), 1);
}

TEST(CDBForeignKeyMap, StaleMarksLeaveTheCachedRecords) {
    CDBResultPrototype prototype("orders", nullptr);
    prototype.setForeignKeyClasses(classesAB());
    const CDBResultPtr record(prototype.newClone(0));
    const CDBResultPtr customer(prototype.newClone(0));
    CDBForeignKeyMap& keys = record->foreignKeys();
    keys.find("A").setCachedRecord(customer);
    // One reference is the local pointer, the other is the value's cached record.
    EXPECT_EQ(customer->refCount(), 2);

    // Clears the mark on both values and touches neither the cached record nor the key, which
    // stays -1.
    keys.setStale(false);
    for (const auto& entry : keys)
        EXPECT_FALSE(entry.second.isStale());
    EXPECT_EQ(keys.find("A").cachedRecord(), customer);
    EXPECT_EQ(keys.find("A").key(), -1);

    // A copy of a value holds the cached record too.
    {
        const CDBForeignKeyValue copy(keys.find("A"));
        // Local pointer, value A and the copy make three; the copy's reference ends with the
        // block.
        EXPECT_EQ(customer->refCount(), 3);
        EXPECT_FALSE(copy.isStale());
    }
    keys.setStale(true);
    EXPECT_TRUE(keys.find("B").isStale());
    // Storing an empty pointer releases the cached record, so the count drops from 2 to 1.
    keys.find("A").setCachedRecord(CDBResultPtr());
    EXPECT_EQ(customer->refCount(), 1);
}
