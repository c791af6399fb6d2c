#include "rconsole_database/CConsoleCondition.h"
#include "rconsole_database/CRecordColumns.h"
#include "rconsole_database/tests/condition_tests.h"
#include "rconsole_database/tests/policy_table.h"
#include "test_support/sql/hostile_where.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace condition_test;

namespace {

hlx::test::CHostileWhere corpus() {
    return hlx::test::readHostileWhere(std::string(HLX_TEST_SOURCE_DIR) + "/../../test_support/sql/hostile_where.txt");
}

} // namespace

// Every text of the corpus as the select of a user who reads the corpus's domains: a refused text
// with one of the two reasons of the grammar, any other printed as a condition that lists exactly its
// policies on a table seeded as the corpus says, with the user's domain condition added.
TEST(HostileWhere, EveryTextIsRefusedOrListsExactlyItsPolicies) {
    const hlx::test::CHostileWhere hostile = corpus();
    ASSERT_FALSE(hostile.seeds.empty());
    ASSERT_FALSE(hostile.reads.empty());
    CPolicyTable table;
    for (const auto& seed : hostile.seeds)
        table.add(seed.policy, seed.domain);
    table.setDomainCondition(table.domainCondition(hostile.reads));

    size_t refused = 0;
    for (const auto& c : hostile.cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.text);
        std::string condition;
        try {
            condition = CConsoleCondition::compile(c.text, policyColumns(), kLocation);
        } catch (hlx::CException& e) {
            const std::string reason = e.reason().formatted();
            EXPECT_TRUE(c.refused) << reason;
            EXPECT_EQ(e.message().formatted(), "Cannot process query.");
            const std::string ofPolicy = "' for records of type policy.";
            EXPECT_TRUE(reason.rfind("Unsupported 'where' clause near '", 0) == 0 ||
                        (reason.rfind("Unknown column '", 0) == 0 && reason.size() > ofPolicy.size() &&
                         reason.compare(reason.size() - ofPolicy.size(), ofPolicy.size(), ofPolicy) == 0))
                << reason;
            ++refused;
            continue;
        }
        ASSERT_FALSE(c.refused) << "accepted as " << condition;
        EXPECT_EQ(table.names(condition), c.names) << condition;
    }
    EXPECT_GT(refused, 50u);
    EXPECT_GT(hostile.cases.size() - refused, 20u);
}

TEST(HostileWhere, TheDomainConditionAloneListsWhatTheReaderReads) {
    CPolicyTable table;
    table.add("mine", "Observers");
    table.add("theirs", "AliceLab");
    table.setDomainCondition(table.domainCondition({"Observers"}));
    EXPECT_EQ(table.names(""), (std::set<std::string>{"mine"}));
    EXPECT_EQ(table.names("T.NAME = 'theirs'"), std::set<std::string>());
    table.setDomainCondition(table.domainCondition({"Observers", "AliceLab"}));
    EXPECT_EQ(table.names(""), (std::set<std::string>{"mine", "theirs"}));
}
