/*
 * Checks that a query specification finds its arguments whatever their letter case and carries
 * every field through copying and assignment, and when a row range counts as valid.
 */
#include "oodb/CDBQuerySpec.h"
#include "oodb/CDBRowRange.h"

#include <gtest/gtest.h>
#include <string>

TEST(CDBQuerySpec, ArgumentsIgnoreCase) {
    CDBQuerySpec query;
    // An absent argument gives this marker text, which keeps it apart from one set to an empty
    // value, as "empty" is below.
    EXPECT_EQ(query.argument("NAME"), "NO_VALUE_FOUND");
    EXPECT_EQ(query.resultKind(), 1);
    EXPECT_EQ(query.target(), "");

    query.setArgument("Name", "alpha");
    EXPECT_EQ(query.argument("NAME"), "alpha");
    query.setArgument("name", "beta");
    EXPECT_EQ(query.arguments().size(), 1u);
    EXPECT_EQ(query.argument("nAmE"), "beta");
    query.setArgument("empty", "");
    EXPECT_EQ(query.argument("EMPTY"), "");

    // The incoming map brings its own separator. Only its pairs are taken: they replace the old
    // arguments, so "name" is gone, while the query's newline separator and its indifference to
    // case remain.
    hlx::CStringMap exact("OID=7;Kclass=device", ";");
    query.setArguments(exact);
    EXPECT_EQ(query.argument("oid"), "7");
    EXPECT_EQ(query.argument("KCLASS"), "device");
    EXPECT_EQ(query.argument("name"), "NO_VALUE_FOUND");
    EXPECT_EQ(query.arguments().separator(), "\n");
}

TEST(CDBQuerySpec, CopiesAndAssignmentTakeEveryField) {
    CDBQuerySpec query;
    query.setTarget("tftp_policy");
    query.setCondition("T.NAME = ?");
    query.setColumns("*");
    query.setArgument("NAME", "p1");
    query.setResultKind(CDBQuerySpec::RESULT_VALUE);
    query.setTraverseSource("FAST_SELECT_PK");
    query.setTraverseArgument("PK");

    const CDBQuerySpec copy(query);
    CDBQuerySpec assigned;
    // Assignment has to replace the arguments and not merge them, so OTHER must be gone
    // afterwards. Assigning the object to itself must not lose anything either.
    assigned.setArgument("OTHER", "x");
    assigned = copy;
    assigned = assigned;
    const CDBQuerySpec* const queries[] = {&copy, &assigned};
    for (const CDBQuerySpec* q : queries) {
        EXPECT_EQ(q->target(), "tftp_policy");
        EXPECT_EQ(q->condition(), "T.NAME = ?");
        EXPECT_EQ(q->columns(), "*");
        EXPECT_EQ(q->argument("name"), "p1");
        EXPECT_EQ(q->arguments().size(), 1u);
        EXPECT_EQ(q->resultKind(), 2);
        EXPECT_EQ(q->traverseSource(), "FAST_SELECT_PK");
        EXPECT_EQ(q->traverseArgument(), "PK");
    }
    EXPECT_EQ(assigned.argument("OTHER"), "NO_VALUE_FOUND");
}

TEST(CDBRowRange, Validity) {
    EXPECT_FALSE(CDBRowRange().valid());
    EXPECT_EQ(CDBRowRange().first(), -1);
    EXPECT_EQ(CDBRowRange().last(), -1);
    // A single row, first equal to last, is a valid range starting from 0. A -1 at either end
    // makes the range invalid, whatever the other end holds.
    EXPECT_TRUE(CDBRowRange(0, 0).valid());
    EXPECT_FALSE(CDBRowRange(5, -1).valid());
    EXPECT_FALSE(CDBRowRange(-1, 5).valid());
    const CDBRowRange pages(1, 100000000);
    const CDBRowRange copy(pages);
    EXPECT_TRUE(copy.valid());
    EXPECT_EQ(copy.first(), 1);
    EXPECT_EQ(copy.last(), 100000000);
}
