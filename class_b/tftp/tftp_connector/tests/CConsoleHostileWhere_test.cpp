#include "extended/CExceptionFacade.h"
#include "oodb_persistence/testing/CIFacadeRecorder.h"
#include "security/CAccessRights.h"
#include "security/CDomainID.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "test_support/hlx_test.h"
#include "test_support/sql/hostile_where.h"
#include "tftp_connector/tests/connector_host.h"
#include "tftp_connector/tests/hostile_seed.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

using namespace connector_test;

namespace {

bool isRefusalReason(const std::string& reason) {
    const std::string ofPolicy = "' for records of type policy.";
    return reason.rfind("Unsupported 'where' clause near '", 0) == 0 ||
           (reason.rfind("Unknown column '", 0) == 0 && reason.size() > ofPolicy.size() &&
            reason.compare(reason.size() - ofPolicy.size(), ofPolicy.size(), ofPolicy) == 0);
}

} // namespace

// The corpus of hostile where texts through the connector, as a reader who reads policies in Observers
// only: every refused text is refused before any read, every other lists exactly its names, and the
// policies are the same afterwards.
TEST(ConsoleHostileWhere, EveryTextIsRefusedBeforeAnyReadOrListsAndCountsExactlyItsNames) {
    hlx::test::CTempDir folder;
    const hlx::test::CHostileWhere corpus = listing_test::seededHostileWhere(folder);
    ASSERT_EQ(corpus.reads, std::vector<std::string>{"Observers"});
    ConnectorHost host(folder.file("db"), folder.file("storage"));
    host.load();
    TestConnector task(&host);
    ASSERT_EQ(task.run(), 0);
    const CUserAccessToken reader;
    const CUserAccessToken administrator(CDomainID::administrators(), "*", CAccessRights(CAccessRights::read));
    RecordingReplyProxy everything;
    task.selectPolicy(&everything, administrator, hlx::CStringMap(true));
    const std::string before = everything.text();
    ASSERT_EQ(hlx::test::namesListed(before).size(), corpus.seeds.size());

    CIFacadeRecorder& recorder = *host.recorder();
    size_t refused = 0;
    for (const auto& c : corpus.cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.text);
        hlx::CStringMap arguments(true);
        arguments.set("where", c.text);
        recorder.reset();
        RecordingReplyProxy reply;
        try {
            task.selectPolicy(&reply, reader, arguments);
        } catch (hlx::CException& e) {
            host.exceptionFacade()->clear();
            EXPECT_TRUE(c.refused) << e.message().formatted() << " / " << e.reason().formatted();
            EXPECT_EQ(e.message().formatted(), "Cannot process query.");
            EXPECT_TRUE(isRefusalReason(e.reason().formatted())) << e.reason().formatted();
            EXPECT_EQ(reply.text(), "");
            hlx::CException counted = hlx::test::caught<hlx::CException>([&] { task.countPolicy(reader, arguments); });
            host.exceptionFacade()->clear();
            EXPECT_TRUE(isRefusalReason(counted.reason().formatted())) << counted.reason().formatted();
            for (const char* operation : {"select", "selectTraverse", "selectCount", "selectCountTraverse"})
                EXPECT_EQ(recorder.calls(operation), 0) << operation;
            ++refused;
            continue;
        }
        ASSERT_FALSE(c.refused) << reply.text();
        EXPECT_EQ(hlx::test::namesListed(reply.text()), c.names);
        EXPECT_EQ(task.countPolicy(reader, arguments).getLong("count"), static_cast<int32_t>(c.names.size()));
    }
    EXPECT_GT(refused, 50u);
    EXPECT_GT(corpus.cases.size() - refused, 20u);

    RecordingReplyProxy after;
    task.selectPolicy(&after, administrator, hlx::CStringMap(true));
    EXPECT_EQ(after.text(), before);
    task.stop();
    host.exceptionFacade()->clear();
}
