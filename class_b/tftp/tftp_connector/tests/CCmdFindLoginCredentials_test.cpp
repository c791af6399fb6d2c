#include "extended/CExceptionFacade.h"
#include "security/CDomainID.h"
#include "security/CTableRights.h"
#include "standard/CException.h"
#include "tftp_connector/tests/connector_host.h"
#include "tftp_database/testing/CPrstSeedFixture.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace connector_test;

namespace {

// Users seeded before the task starts, on the folders that the task's host then uses.
class LoginLookup : public ::testing::Test {
protected:
    void SetUp() override {
        CPrstSeedFixture seed(folder.file("db"), folder.file("storage"));
        seed.open();
        readers = seed.role("readers", "policy:read");
        writers = seed.role("writers", "account:write,create");
        seed.user("alice", "alice-pw", {"readers", "writers"}, true, std::to_string(writers));
        seed.user("dora", "dora-pw", {"readers"}, false);
        seed.superUser("root", "root-pw");
        storedAlice = seed.encipher("alice-pw");
        seed.close();

        host = std::make_unique<ConnectorHost>(folder.file("db"), folder.file("storage"));
        host->load();
        task = std::make_unique<TestConnector>(host.get());
        ASSERT_EQ(task->run(), 0);
    }
    void TearDown() override {
        task->stop();
        task.reset();
        host->exceptionFacade()->clear();
    }

    hlx::test::CTempDir folder;
    int32_t readers = 0;
    int32_t writers = 0;
    std::string storedAlice;
    std::unique_ptr<ConnectorHost> host;
    std::unique_ptr<TestConnector> task;
};

} // namespace

TEST_F(LoginLookup, AFoundAccountGivesItsRightsMinimumCreateDomainsAndStoredPassword) {
    CTableRights rights;
    std::vector<CDomainID> domains{CDomainID(99)};
    std::string password = "old";
    task->findLoginCredentials("alice", rights, domains, password);
    EXPECT_EQ(std::distance(rights.begin(), rights.end()), 2);
    EXPECT_TRUE(rights.hasDomain(CDomainID(readers)));
    EXPECT_TRUE(rights.hasDomain(CDomainID(writers)));
    EXPECT_TRUE(rights.allowsTable(CDomainID(readers), "policy"));
    EXPECT_FALSE(rights.hasDomain(CDomainID::administrators()));
    EXPECT_EQ(domains, std::vector<CDomainID>{CDomainID(writers)});
    EXPECT_EQ(password, storedAlice);
    EXPECT_EQ(host->exceptionFacade()->size(), 0u);

    task->findLoginCredentials("root", rights, domains, password);
    EXPECT_TRUE(rights.hasDomain(CDomainID::administrators()));
    EXPECT_EQ(domains, std::vector<CDomainID>{CDomainID::administrators()});
}

TEST_F(LoginLookup, AFailedLookupNamesThePrintableUserAndKeepsTheLookupsStack) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"nobody", "nobody"},
        {"a b~!", "a b~!"},
        {"dora", "dora"},
        {std::string("\x1f") + "eve", "<non-printable characters>"},
        {"ev\x7f", "<non-printable characters>"},
        {"\x80" "abc", "<non-printable characters>"},
        {"bob\xff", "<non-printable characters>"},
        {std::string("nul\0x", 5), "<non-printable characters>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        CTableRights rights;
        std::vector<CDomainID> domains;
        std::string password = "untouched";
        hlx::CException e = hlx::test::caught<hlx::CException>(
            [&] { task->findLoginCredentials(c.name, rights, domains, password); });
        EXPECT_EQ(e.message().formatted(), "Failed to find login credentials.");
        EXPECT_EQ(e.reason().formatted(), "Cannot determine access rights for user '" + c.shown + "'.");
        EXPECT_EQ(e.where(), "CConnectorProxyTask::findLoginCredentials");
        EXPECT_EQ(e.module(), "tftp_connector");
        EXPECT_EQ(e.severity(), hlx::CException::audit);
        EXPECT_EQ(e.errorCode(), 0u);
        EXPECT_EQ(e.file().rfind("class_b/tftp/tftp_connector/CConnectorProxyTask.", 0), 0u) << e.file();
        EXPECT_EQ(password, "untouched");
        EXPECT_TRUE(domains.empty());
        // Beneath it, on the caller's thread, the lookup's own failure.
        CExceptionFacade& stack = *host->exceptionFacade();
        ASSERT_EQ(stack.size(), 1u);
        EXPECT_EQ(stack.outer().message().formatted().rfind("Login failure for user '", 0), 0u)
            << stack.outer().message().formatted();
        stack.clear();
    }
}
