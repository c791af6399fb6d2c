/*
 * Checks which tag, key column, key and record number a numeric context holds when built by
 * default, from a record or from explicit values, and that a copy carries all four over while a
 * clone keeps only tag and column.
 */
#include "oodb/CDBNumericContext.h"
#include "oodb/CDBResultPrototype.h"

#include <gtest/gtest.h>
#include <memory>

TEST(CDBNumericContext, ConstructionAndClone) {
    const CDBNumericContext fresh;
    EXPECT_EQ(fresh.keyColumn(), "PK");
    EXPECT_EQ(fresh.tag(), "TAG_PRIM");
    EXPECT_EQ(fresh.key(), -1);
    EXPECT_EQ(fresh.recordNumber(), -1);

    CDBResultPrototype prototype("hosts", nullptr);
    const CDBResultPtr record(prototype.newClone(0));
    record->setPk(42);
    const CDBNumericContext atRecord(record.get());
    EXPECT_EQ(atRecord.key(), 42);
    EXPECT_EQ(atRecord.tag(), "TAG_PRIM");
    EXPECT_EQ(atRecord.keyColumn(), "PK");

    CDBNumericContext named("TAG_NAME", "NAME", 5);
    named.setRecordNumber(12);
    const CDBNumericContext copy(named);
    EXPECT_EQ(copy.tag(), "TAG_NAME");
    EXPECT_EQ(copy.keyColumn(), "NAME");
    EXPECT_EQ(copy.key(), 5);
    EXPECT_EQ(copy.recordNumber(), 12);

    // The clone gets key 7 in place of 5 and starts again at -1, although its source stands at 12.
    const std::unique_ptr<CDBNumericContext> cloned(named.clone(7));
    EXPECT_EQ(cloned->tag(), "TAG_NAME");
    EXPECT_EQ(cloned->keyColumn(), "NAME");
    EXPECT_EQ(cloned->key(), 7);
    EXPECT_EQ(cloned->recordNumber(), -1);
}
