#pragma once

// The database of the connector's hostile-condition tests: the corpus's policies in their domains.

#include "test_support/hlx_test.h"
#include "test_support/sql/hostile_where.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <string>

namespace listing_test {

// The hostile where corpus, its policies seeded into a new database of the folder.
inline hlx::test::CHostileWhere seededHostileWhere(hlx::test::CTempDir& folder) {
    hlx::test::CHostileWhere corpus = hlx::test::readHostileWhere(
        std::string(HLX_TEST_SOURCE_DIR) + "/../../../../class_a/test_support/sql/hostile_where.txt");
    CPrstSeedFixture seed(folder.file("db"), folder.file("storage"));
    seed.open();
    for (const auto& policy : corpus.seeds)
        seed.policy(policy.policy, policy.domain);
    seed.close();
    return corpus;
}

} // namespace listing_test
