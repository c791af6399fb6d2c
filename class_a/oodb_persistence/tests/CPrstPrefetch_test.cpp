/*
 * Checks a store of prefetched query answers: rows are kept under a table, a statement and
 * arguments, then asked for again with matching and nearly matching keys. The last argument of
 * keep decides how long an answer lasts: with true it is gone after one take, with false it can be
 * taken repeatedly. A take reports a hit by its return value and adds the rows to the caller's
 * container, while find returns a pointer that is null on a miss. The helpers build bare rows and
 * argument maps, so the tests need no database connection.
 */
#include "oodb/CDBDataPtr.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBResultPtr.h"
#include "oodb_persistence/CPrstPrefetch.h"
#include "standard/CStringMap.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// The rows of one table; they detach from it as they go, so it outlives every prefetch.
CDBResultPrototype& table() {
    static CDBResultPrototype rows("t", nullptr);
    return rows;
}

CDBResultPtr row() {
    return CDBResultPtr(new CDBResultClone(&table(), false, nullptr, CDBDataPtr()));
}

hlx::CStringMap arguments(const std::vector<std::pair<std::string, std::string>>& pairs) {
    hlx::CStringMap map;
    for (const auto& [name, value] : pairs)
        map.set(name, value);
    return map;
}

} // namespace

// Answers are told apart by table, statement and every argument, numbers as their texts are written.
TEST(CPrstPrefetch, AnAnswerIsFoundOnlyUnderItsOwnTableStatementAndArguments) {
    CPrstPrefetch prefetch;
    // Held here as well as in the store, so that the row taken back at the end can be compared by
    // address.
    const CDBResultPtr kept = row();
    prefetch.keep("t", "by_key", arguments({{"PK", "5"}}), {kept}, false);
    prefetch.keep("t", "by_ref", arguments({{"NAME", "A"}, {"REF", "5"}}), {row()}, false);
    struct Case {
        const char* table;
        const char* statement;
        std::vector<std::pair<std::string, std::string>> given;
        bool found;
    };
    // Among the misses, "05" and "5 " could be read as the number 5 but differ from it as text,
    // and the swapped NAME and REF hold the right values under the wrong names.
    const Case cases[] = {
        {"t", "by_key", {{"PK", "5"}}, true},
        {"u", "by_key", {{"PK", "5"}}, false},
        {"t", "by_name", {{"PK", "5"}}, false},
        {"t", "by_key", {{"PK", "6"}}, false},
        {"t", "by_key", {{"PK", "-5"}}, false},
        {"t", "by_key", {{"PK", "05"}}, false},
        {"t", "by_key", {{"PK", "5 "}}, false},
        {"t", "by_key", {{"ID", "5"}}, false},
        {"t", "by_key", {{"PK", "5"}, {"X", "1"}}, false},
        {"t", "by_key", {}, false},
        {"t", "by_ref", {{"NAME", "A"}, {"REF", "5"}}, true},
        {"t", "by_ref", {{"NAME", "B"}, {"REF", "5"}}, false},
        {"t", "by_ref", {{"NAME", "A"}, {"REF", "4"}}, false},
        {"t", "by_ref", {{"NAME", "5"}, {"REF", "A"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.statement + " " + arguments(c.given).string());
        std::vector<CDBResultPtr> out;
        // A hit must leave the answer in place, because find and the takes after the loop ask for
        // the same key again.
        EXPECT_EQ(prefetch.take(c.table, c.statement, arguments(c.given), out), c.found);
        // The vector is new in each round, so a size of 0 shows that a miss adds no rows.
        EXPECT_EQ(out.size(), c.found ? 1u : 0u);
        EXPECT_EQ(prefetch.find(c.table, c.statement, arguments(c.given)) != nullptr, c.found);
    }
    std::vector<CDBResultPtr> out;
    // Stops the test on a miss, since front() on an empty vector is undefined.
    ASSERT_TRUE(prefetch.take("t", "by_key", arguments({{"PK", "5"}}), out));
    EXPECT_EQ(out.front().get(), kept.get());
    EXPECT_TRUE(prefetch.holds(kept.get()));
}

// A shared answer serves every use; one kept once goes with its first, and find never uses it up.
TEST(CPrstPrefetch, AnAnswerKeptOnceGoesWithItsFirstUseAndASharedOneStays) {
    CPrstPrefetch prefetch;
    EXPECT_TRUE(prefetch.empty());
    prefetch.keep("t", "s", arguments({{"PK", "1"}}), {row(), row()}, true);
    prefetch.keep("t", "s", arguments({{"PK", "2"}}), {row()}, false);
    EXPECT_FALSE(prefetch.empty());
    // Stops the test on null, as the next check dereferences the pointer.
    ASSERT_NE(prefetch.find("t", "s", arguments({{"PK", "1"}})), nullptr);
    EXPECT_EQ(prefetch.find("t", "s", arguments({{"PK", "1"}}))->size(), 2u);
    CDBResultList list;
    EXPECT_TRUE(prefetch.take("t", "s", arguments({{"PK", "1"}}), list));
    EXPECT_EQ(list.size(), 2u);
    // The two finds above left the answer in place; the take before this one used it up.
    EXPECT_FALSE(prefetch.take("t", "s", arguments({{"PK", "1"}}), list));
    EXPECT_EQ(prefetch.find("t", "s", arguments({{"PK", "1"}})), nullptr);
    for (int use = 0; use < 3; ++use) {
        std::vector<CDBResultPtr> out;
        EXPECT_TRUE(prefetch.take("t", "s", arguments({{"PK", "2"}}), out));
        EXPECT_EQ(out.size(), 1u);
    }
    // The answer for PK 2 is still there after three takes, so the store is not empty even though
    // PK 1 has gone.
    EXPECT_FALSE(prefetch.empty());
}

// An answer kept by a named number is the one of the arguments that hold only that pair, both ways.
TEST(CPrstPrefetch, ANamedNumberIsTheSameKeyAsArgumentsOfThatPairAlone) {
    CPrstPrefetch prefetch;
    prefetch.keep("t", "s", "PK", 12, {row()}, false);
    prefetch.keep("t", "s", arguments({{"PK", "-3"}}), {row()}, false);
    std::vector<CDBResultPtr> out;
    EXPECT_TRUE(prefetch.take("t", "s", arguments({{"PK", "12"}}), out));
    // The vector is not cleared between takes: the first adds one row and this one a second, which
    // gives the size of 2 checked at the end.
    EXPECT_TRUE(prefetch.take("t", "s", "PK", -3, out));
    EXPECT_NE(prefetch.find("t", "s", "PK", 12), nullptr);
    EXPECT_EQ(prefetch.find("t", "s", "PK", 13), nullptr);
    EXPECT_EQ(prefetch.find("t", "s", "ID", 12), nullptr);
    EXPECT_EQ(prefetch.find("t", "s", arguments({{"PK", "12"}, {"X", "1"}})), nullptr);
    EXPECT_EQ(out.size(), 2u);
}
