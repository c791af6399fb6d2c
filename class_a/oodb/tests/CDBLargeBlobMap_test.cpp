/*
 * Checks a map from column names to reference-counted blobs, using blobs that add to a counter
 * when they are destroyed. The map shares its objects with the pointers it hands out, so a blob
 * dies when the last holder lets go, whether that is the map, a clone of it or a caller's pointer.
 * An entry holding null is treated like a missing column, though it still counts in the size.
 */
#include "db_failure.h"
#include "oodb/CDBLargeBlobMap.h"
#include "record_fakes.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using oodb_test::CCountedBlob;
using oodb_test::CCountedBlobMap;
using oodb_test::dbFailure;
using oodb_test::expectRaised;

// The counter is declared before the map so that it outlives it: blobs still held at teardown add
// to it while the map is being destroyed.
class LargeBlobMap : public ::testing::Test {
protected:
    int destroyed = 0;
    CCountedBlobMap map{destroyed};
};

TEST_F(LargeBlobMap, AMissingColumnIsNullToFindAndAFailureToTheIndex) {
    EXPECT_TRUE(map.find("DATA").isNull());
    EXPECT_TRUE(map.take("DATA").isNull());
    // find and take answer a missing column with null, while the index operator raises kind 1.
    hlx::CException e = dbFailure<1>([&] { map["DATA"]; });
    expectRaised(e, "Unable to find blob at column: 'DATA'.", "Field is not defined as a binary blob.",
                 "CDBLargeBlobMap::operator[]");
    EXPECT_EQ(e.object(), &map);
    EXPECT_EQ(e.file().rfind("class_a/oodb/CDBLargeBlobMap", 0), 0u) << e.file();

    // An entry that holds nothing counts as missing, and take leaves it.
    map.set("DATA", nullptr);
    expectRaised(dbFailure<1>([&] { map["DATA"]; }), "Unable to find blob at column: 'DATA'.",
                 "Field is not defined as a binary blob.", "CDBLargeBlobMap::operator[]");
    EXPECT_TRUE(map.take("DATA").isNull());
    EXPECT_EQ(map.size(), 1u);
}

TEST_F(LargeBlobMap, SetSharesTheObjectAndReleasesTheOneItReplaces) {
    auto* first = new CCountedBlob(destroyed);
    map.set("DATA", first);
    {
        const CDBLargeBlobPtr shared = map["DATA"];
        EXPECT_EQ(shared.get(), first);
        // The map and the local pointer both hold the blob, so neither is its sole owner.
        EXPECT_FALSE(shared.unique());
        EXPECT_FALSE(map.find("DATA").unique());
    }
    // Setting the object already held must not destroy it, even though the map is its last holder.
    map.set("DATA", first);
    EXPECT_EQ(destroyed, 0);
    map.set("DATA", new CCountedBlob(destroyed));
    EXPECT_EQ(destroyed, 1);
}

TEST_F(LargeBlobMap, TakeRemovesTheEntryAndTheObjectLivesWithThePointer) {
    map.set("DATA", new CCountedBlob(destroyed));
    {
        const CDBLargeBlobPtr taken = map.take("DATA");
        ASSERT_TRUE(taken.valid());
        // The map gave up its reference along with the entry, so the taken pointer is the sole
        // owner.
        EXPECT_TRUE(taken.unique());
        EXPECT_TRUE(map.empty());
        EXPECT_TRUE(map.take("DATA").isNull());
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(LargeBlobMap, GetOrCreateMakesABinaryBlobOnlyForAnEmptyColumn) {
    auto* held = new CCountedBlob(destroyed);
    map.set("DATA", held);
    const CDBLargeBlobPtr source(new CCountedBlob(destroyed, 77));
    EXPECT_EQ(map.getOrCreate("DATA", source).get(), held);
    EXPECT_TRUE(map.created.empty());

    const CDBLargeBlobPtr made = map.getOrCreate("COPY", source);
    // The entry shows the column, the type code 3 for a binary blob and the source's 77.
    EXPECT_EQ(map.created, (std::vector<std::string>{"COPY:3:77"}));
    EXPECT_EQ(made.get(), map.find("COPY").get());
    // The source was consulted but not stored: the new blob is a separate object.
    EXPECT_TRUE(source.unique());

    map.set("EMPTY", nullptr);
    EXPECT_TRUE(map.getOrCreate("EMPTY", source).valid());
    EXPECT_EQ(map.created.size(), 2u);
    // A null source raises, and the lookup below shows that no blob is left behind for the column.
    EXPECT_THROW(map.getOrCreate("NONE", CDBLargeBlobPtr()), hlx::CException);
    EXPECT_TRUE(map.find("NONE").isNull());
}

TEST_F(LargeBlobMap, ColumnNamesCompareWithLetterCase) {
    map.set("Data", new CCountedBlob(destroyed));
    map.set("DATA", new CCountedBlob(destroyed));
    EXPECT_EQ(map.size(), 2u);
    EXPECT_NE(map.find("Data").get(), map.find("DATA").get());
    EXPECT_TRUE(map.find("data").isNull());
    std::vector<std::string> columns;
    for (const auto& entry : map)
        columns.push_back(entry.first);
    // Names sort by character value, where capitals precede small letters, so "DATA" comes before
    // "Data".
    EXPECT_EQ(columns, (std::vector<std::string>{"DATA", "Data"}));
}

TEST_F(LargeBlobMap, AClonedMapSharesTheObjects) {
    auto* blob = new CCountedBlob(destroyed);
    map.set("DATA", blob);
    std::unique_ptr<CDBLargeBlobMap> copy(map.clone());
    EXPECT_EQ(copy->find("DATA").get(), blob);
    // This drops the original map's reference alone; the clone keeps the blob alive until it is
    // reset.
    map.set("DATA", nullptr);
    EXPECT_EQ(destroyed, 0);
    copy.reset();
    EXPECT_EQ(destroyed, 1);
}
