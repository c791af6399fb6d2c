#include "extended/CExceptionFacade.h"
#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "security/CAccessRights.h"
#include "security/CDomainID.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "tftp_connector/tests/connector_host.h"
#include "tftp_database/CPrstTFTPPolicy.h"
#include "tftp_database/testing/CPrstSeedFixture.h"
#include "test_support/hlx_test.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace connector_test;

namespace {

CUserAccessToken administrator() {
    return CUserAccessToken(CDomainID::administrators(), "*", CAccessRights(CAccessRights::read));
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The blocks of a dump section: each command line's key=value lines up to its "-".
std::vector<std::pair<std::string, hlx::CStringMap>> blocksOf(const std::vector<std::string>& lines, size_t first) {
    std::vector<std::pair<std::string, hlx::CStringMap>> blocks;
    for (size_t i = first; i < lines.size() && lines[i].rfind("#", 0) != 0;) {
        if (lines[i] == "-") {
            ++i;
            continue;
        }
        std::pair<std::string, hlx::CStringMap> block{lines[i++], hlx::CStringMap()};
        for (; i < lines.size() && lines[i] != "-"; ++i)
            block.second.addText(lines[i]);
        blocks.push_back(block);
    }
    return blocks;
}

// A database seeded before the task starts; the task runs on its folders.
class Dump : public ::testing::Test {
protected:
    void start(const std::function<void(CPrstSeedFixture&)>& seed = nullptr) {
        {
            CPrstSeedFixture fixture(folder.file("db"), folder.file("storage"));
            fixture.open();
            if (seed)
                seed(fixture);
            fixture.close();
        }
        host = std::make_unique<ConnectorHost>(folder.file("db"), folder.file("storage"));
        host->load();
        task = std::make_unique<TestConnector>(host.get());
        ASSERT_EQ(task->run(), 0);
        host->recorder()->reset();
    }
    void TearDown() override {
        if (task)
            task->stop();
        task.reset();
        if (host)
            host->exceptionFacade()->clear();
    }

    hlx::test::CTempDir folder;
    std::unique_ptr<ConnectorHost> host;
    std::unique_ptr<TestConnector> task;
    RecordingReplyProxy reply;
};

} // namespace

TEST_F(Dump, AFreshDatabaseDumpsTheHeaderAndOneDash) {
    start();
    task->dump(&reply, administrator(), hlx::CStringMap());
    EXPECT_EQ(reply.pieces, (std::vector<std::string>{"# policies \n", "-\n"}));
    EXPECT_FALSE(reply.ended);
    // The read transaction is finished.
    EXPECT_GE(host->recorder()->calls("setAccessMode"), 1);
    EXPECT_EQ(host->exceptionFacade()->size(), 0u);
}

TEST_F(Dump, EveryPolicyOfEveryDomainIsWrittenInPagesWithoutAnEmptyLine) {
    std::set<std::string> names;
    start([&](CPrstSeedFixture& fixture) {
        const char* const domains[] = {"lab", "field", "office"};
        for (int i = 0; i < 50; ++i) {
            const std::string name = "policy-" + std::to_string(i);
            fixture.policy(name, domains[i % 3]);
            names.insert(name);
        }
        // One with data, whose text form ends its "data" line with a line end of its own.
        std::unique_ptr<CPrstUserBase> made(
            fixture.session()->abstractFactory()->create("CPrstTFTPPolicy", fixture.context()));
        auto& policy = dynamic_cast<CPrstTFTPPolicy&>(*made);
        policy.fromString("name=with-data\ndata=option=1\ndescription=has data");
        policy.commit(2, 6);
        ASSERT_NE(policy.string().find("\n\n"), std::string::npos) << "the class's own text has no empty line";
        names.insert("with-data");
    });
    task->dump(&reply, administrator(), hlx::CStringMap());
    const std::string text = reply.text();
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "# policies ");
    EXPECT_EQ(lines.back(), "-");
    const auto blocks = blocksOf(lines, 1);
    ASSERT_EQ(blocks.size(), 51u);
    std::set<std::string> dumped;
    for (const auto& [command, pairs] : blocks) {
        EXPECT_EQ(command, "insert_policy");
        dumped.insert(pairs.get("name"));
        for (const char* key : {"name", "description", "domains", "enabled", "mod_time", "oid"})
            EXPECT_TRUE(pairs.exists(key)) << key;
        if (pairs.get("name") == "with-data") {
            EXPECT_EQ(pairs.get("data"), "option=1");
            EXPECT_EQ(pairs.get("description"), "has data");
        }
    }
    EXPECT_EQ(dumped, names);
    // Every block is its command, its pairs and a dash, three pieces.
    EXPECT_EQ(reply.pieces.size(), 1u + 3u * 51u);
    // Fetched 50 at a time.
    EXPECT_GE(host->recorder()->calls("fastSelectNext"), 1);
}

TEST_F(Dump, AUserWithoutReadOnAllTablesOfTheAdministratorsDomainIsRefusedBeforeAnythingIsQueued) {
    start([](CPrstSeedFixture& fixture) { fixture.policy("p1", "lab"); });
    const std::pair<const char*, CUserAccessToken> cases[] = {
        {"observer", CUserAccessToken()},
        {"a line for the policy table only",
         CUserAccessToken(CDomainID::administrators(), "policy", CAccessRights(CAccessRights::read))},
        {"write without read", CUserAccessToken(CDomainID::administrators(), "*", CAccessRights(CAccessRights::write))},
        {"another domain", CUserAccessToken(CDomainID(5), "*", CAccessRights(CAccessRights::all))},
    };
    for (const auto& [title, token] : cases) {
        SCOPED_TRACE(title);
        hlx::CException e =
            hlx::test::caught<hlx::CException>([&, &token = token] { task->dump(&reply, token, hlx::CStringMap()); });
        EXPECT_EQ(e.message().formatted(), "Failed to pass security check.");
        EXPECT_EQ(e.reason().formatted(), "Access denied.");
        EXPECT_TRUE(reply.pieces.empty());
        EXPECT_EQ(host->recorder()->calls("fastSelect"), 0);
        host->exceptionFacade()->clear();
    }
}

TEST_F(Dump, AFailedDumpKeepsWhatWasSentAndRethrowsTheDatabasesFailure) {
    start([](CPrstSeedFixture& fixture) { fixture.policy("p1", "lab"); });
    host->recorder()->refuse("fastSelect", "", "tftp_policy");
    hlx::CException e =
        hlx::test::caught<hlx::CException>([&] { task->dump(&reply, administrator(), hlx::CStringMap()); });
    host->recorder()->refuse("");
    EXPECT_EQ(reply.pieces, std::vector<std::string>{"# policies \n"});
    CExceptionFacade& stack = *host->exceptionFacade();
    ASSERT_GE(stack.size(), 1u);
    EXPECT_EQ(e.message().formatted(), stack.outer().message().formatted());
    EXPECT_EQ(stack.inner().module(), "prst_recorder");
    stack.clear();

    // The session serves the next dump.
    reply.pieces.clear();
    task->dump(&reply, administrator(), hlx::CStringMap());
    EXPECT_EQ(linesOf(reply.text()).size(), 1u + 1u + 7u + 1u) << reply.text();
}

TEST_F(Dump, TheGenericDumpWritesItsFourSectionsInOrder) {
    start([](CPrstSeedFixture& fixture) { fixture.deviceAccount("cm1", "cable_modem", {"lab"}); });
    task->dumpGeneric(&reply, administrator(), hlx::CStringMap());
    const std::string text = reply.text();
    EXPECT_EQ(text.find("\n\n"), std::string::npos) << text;
    const std::vector<std::string> lines = linesOf(text);
    std::vector<std::string> headers;
    std::map<std::string, size_t> commands;
    for (const std::string& line : lines) {
        if (line.rfind("#", 0) == 0)
            headers.push_back(line);
        else if (line.rfind("insert_", 0) == 0)
            ++commands[line];
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"# domain groups", "# domains", "# device accounts", "# key-values"}));
    // The default groups and domains, the seeded domain and account.
    EXPECT_EQ(commands["insert_domain_group"], 3u) << text;
    EXPECT_EQ(commands["insert_domain"], 4u);
    EXPECT_EQ(commands["insert_device_account"], 1u);
    EXPECT_EQ(commands.count("insert_keyvalue"), 0u);
    // An empty section is its header and one dash.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "-");
    EXPECT_EQ(lines[lines.size() - 2], "# key-values");
}
