#include "oodb_persistence/CPrstSelectArgs.h"

#include <gtest/gtest.h>
#include <string>

// The console accepts "sort_order=ASC"; it must not list the rows backwards.
TEST(SelectArgs, OnlyTheEmptyOrderAndAscInAnyCaseAscend) {
    const struct {
        std::string order;
        bool ascending;
    } cases[] = {{"", true},       {"asc", true},    {"ASC", true},  {"Asc", true},   {"desc", false},
                 {"DESC", false},  {"asc ", false},  {"up", false},  {"ascending", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(CPrstSelectArgs::isAscending(c.order), c.ascending) << "'" << c.order << "'";
        CPrstSelectArgs args(c.order, "PK", "");
        EXPECT_EQ(args.isAscending(), c.ascending) << "'" << c.order << "'";
    }
    EXPECT_TRUE(CPrstSelectArgs().isAscending());
}
