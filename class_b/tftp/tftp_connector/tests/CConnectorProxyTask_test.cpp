#include "extended/CExceptionFacade.h"
#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CIQuery.h"
#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstQueryTimeOut.h"
#include "oodb_persistence/testing/prst_failure.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "security/CAccessRights.h"
#include "security/CDomainMembershipsProxy.h"
#include "security/CISecuredObject.h"
#include "security/CSecurityException.h"
#include "security/CTableRightsEntry.h"
#include "tftp_connector/tests/connector_host.h"
#include "tftp_database/CPrstTFTPContext.h"
#include "tftp_database/CPrstTFTPInitializer.h"
#include "tftp_database/CPrstTFTPPolicy.h"
#include "test_support/hlx_test.h"

#include <atomic>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace connector_test;

namespace {

const std::deque<std::string> kDefaultClasses{
    "CPrstSecuredObjectImpl", "CPrstDeviceAccount",  "CPrstUserAccount",         "CPrstDomain",
    "CPrstDomainGroup",       "CPrstDeviceAccessControl", "CPrstUserAccessControl", "CPrstKeyValue",
    "CPrstSample",            "CPrstSQLQuery",       "CPrstSQLQueryGroup",       "CPrstSNMPQuery",
    "CPrstSNMPQueryGroup",    "CPrstCapability",     "CPrstRole",                "CPrstTFTPPolicy"};

void expectFailure(hlx::CException e, const std::string& message, const std::string& reason,
                   const std::string& where) {
    EXPECT_EQ(e.message().formatted(), message);
    EXPECT_EQ(e.reason().formatted(), reason);
    EXPECT_EQ(e.where(), where);
    EXPECT_EQ(e.module(), "tftp_connector");
    EXPECT_EQ(e.severity(), hlx::CException::error);
}

// A started task on a database of the harness.
class ConnectorTask : public ::testing::Test {
protected:
    void SetUp() override {
        host.load();
        task = std::make_unique<TestConnector>(&host);
        ASSERT_EQ(task->run(), 0);
    }
    void TearDown() override {
        if (task) {
            task->stop();
            task.reset();
        }
        host.exceptionFacade()->clear();
    }
    CIFacadeRecorder& recorder() { return *host.recorder(); }

    ConnectorHost host;
    std::unique_ptr<TestConnector> task;
};

// The command of a record operation whose work fails in the database: it reads the policies while
// the back end refuses them, and reports as the console's commands report.
std::atomic<int> builtCommands{0};

class CFailingReadCommand : public CAsyncCommand {
public:
    CFailingReadCommand(CPrstTFTPContext* context, const CUserAccessToken&, const std::string&, CPrstQueryTimeOut*,
                        const hlx::CStringMap&, CConnectorProxyTask::reply_result_t result)
        : CAsyncCommand("test-failing-read"), m_context(context), m_result(result) {
        ++builtCommands;
    }
    void execute(uint32_t) override {
        try {
            try {
                CPrstTFTPPolicy& prototype =
                    requiredPrototype<CPrstTFTPPolicy>(m_context->session(), HLX_SITE("CFailingReadCommand::execute"));
                std::unique_ptr<CPrstTFTPPolicy::list_t> read(prototype.selectAll(50, 0, 6));
            } catch (hlx::CException& inner) {
                inner.addToStack(m_context->hostController()->exceptionFacade());
                HLX_THROW("CFailingReadCommand::execute", HLX_MSG("Cannot read the policies."),
                          HLX_MSG("The database refused."));
            }
            m_result.setSucceeded(true);
        } catch (hlx::CException& e) {
            failInto(m_result, e, m_context->hostController());
        }
    }
    void complete() override { m_result.signal(); }

private:
    CPrstTFTPContext* m_context;
    CConnectorProxyTask::reply_result_t m_result;
};

// A command that answers "ack" with a key of its own.
class CAckCommand : public CAsyncCommand {
public:
    CAckCommand(CPrstTFTPContext*, const CUserAccessToken&, const std::string& recordType, CPrstQueryTimeOut*,
                const hlx::CStringMap&, CConnectorProxyTask::reply_result_t result)
        : CAsyncCommand("test-ack"), m_recordType(recordType), m_result(result) {
        ++builtCommands;
    }
    void execute(uint32_t) override {
        *m_result.get() = CTextCommand(CTextCommand::kAck);
        m_result.get()->set("record", m_recordType);
        m_result.setSucceeded(true);
    }
    void complete() override { m_result.signal(); }

private:
    std::string m_recordType;
    CConnectorProxyTask::reply_result_t m_result;
};

} // namespace

TEST_F(ConnectorTask, TheStartOpensTheSessionWithEveryDefaultClassOnTheTasksThread) {
    CPrstDBSession* session = task->_session();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->isOpen());
    EXPECT_EQ(task->context()->session(), session);
    EXPECT_EQ(task->commitTimeOut()->session(), session);
    for (const std::string& name : kDefaultClasses)
        EXPECT_TRUE(session->abstractFactory()->hasPrototype(name)) << name;
    EXPECT_EQ(session->objectNames().back(), "policy");
    EXPECT_EQ(session->aliases().get("P"), "policy");
    EXPECT_EQ(task->hostContext(), &host);
    EXPECT_EQ(task->name(), "connector-proxy-task");
    EXPECT_EQ(task->commitTimeOut()->timeOut(), 600);
    EXPECT_EQ(task->commitTimeOut()->className(), "CPrstTFTPPolicy");
}

TEST_F(ConnectorTask, TheLoopsEndCancelsAPendingTimeOutAndClosesTheStack) {
    CPrstDBSession* session = task->_session();
    task->onThread([&] { task->commitTimeOut()->arm(session->state()); });
    EXPECT_NE(task->commitTimeOut()->timerId(), -1);
    recorder().reset();
    task->stop();
    EXPECT_EQ(task->thr_count(), 0u);
    EXPECT_EQ(task->commitTimeOut()->timerId(), -1);
    EXPECT_EQ(recorder().calls("close"), 1);
    expectFailure(hlx::test::caught<hlx::CException>([&] { task->_session(); }),
                  "Cannot retrieve database session.", "Invalid session handle.", "CConnectorProxyTask::_session");
}

TEST(ConnectorStart, ADatabaseThatCannotBeOpenedFailsTheStartAndLeavesNoThread) {
    hlx::test::CTempDir folder;
    folder.write("not-a-folder", "a regular file");
    ConnectorHost host(folder.file("not-a-folder"), folder.file("storage"));
    host.load();
    const size_t stacks = host.exceptionFacadeCount();
    {
        TestConnector task(&host);
        EXPECT_NE(task.run(), 0);
        EXPECT_EQ(task.thr_count(), 0u);
        hlx::CException e = hlx::test::caught<hlx::CException>([&] { task._session(); });
        expectFailure(e, "Cannot retrieve database session.", "Invalid session handle.",
                      "CConnectorProxyTask::_session");
        EXPECT_EQ(e.errorCode(), 0u);
        EXPECT_EQ(e.file().rfind("class_b/tftp/tftp_connector/CConnectorProxyTask.", 0), 0u) << e.file();
        // Operations that need the session refuse before anything is queued.
        EXPECT_THROW(task.getSession(), hlx::CException);
        EXPECT_EQ(task.stop(), 1);
        EXPECT_EQ(task.thr_count(), 0u);
    }
    // The failure went to the log in one piece; the thread's stack went with the thread.
    EXPECT_EQ(host.log.chains().size(), 1u);
    EXPECT_EQ(host.exceptionFacadeCount(), stacks);
    EXPECT_EQ(host.exceptionFacade()->size(), 0u);
    EXPECT_EQ(host.recorder()->calls("close"), host.recorder()->calls("open"));
}

TEST(ConnectorStart, ATaskNeverStartedOrStoppedTwiceEndsCleanly) {
    ConnectorHost host;
    host.load();
    { TestConnector idle(&host); }
    EXPECT_EQ(host.recorder()->calls("open"), 0);
    TestConnector task(&host);
    ASSERT_EQ(task.run(), 0);
    task.stop();
    task.stop();
    EXPECT_EQ(task.thr_count(), 0u);
    EXPECT_EQ(host.recorder()->calls("close"), 1);
}

TEST_F(ConnectorTask, TheNumericSettingLivesInTheSessionsContext) {
    EXPECT_EQ(task->getSession(), 0);
    task->setSession(1);
    EXPECT_EQ(task->getSession(), 1);
    EXPECT_EQ(task->context()->numeric(), 1);
    ConnectorHost other;
    other.load();
    TestConnector second(&other);
    ASSERT_EQ(second.run(), 0);
    EXPECT_EQ(second.getSession(), 0);
    second.stop();
}

TEST_F(ConnectorTask, AFailedCommandIsRethrownWithItsWholeStackOnTheCallersThread) {
    recorder().refuse("fastSelect", "", "tftp_policy");
    builtCommands = 0;
    hlx::CException e = hlx::test::caught<hlx::CException>([&] {
        task->_recordOperation<CFailingReadCommand>("policy", CUserAccessToken(), hlx::CStringMap());
    });
    recorder().refuse("");
    EXPECT_EQ(builtCommands.load(), 1);
    EXPECT_EQ(e.message().formatted(), "Cannot read the policies.");
    EXPECT_EQ(e.reason().formatted(), "The database refused.");
    EXPECT_EQ(e.where(), "CFailingReadCommand::execute");
    CExceptionFacade& stack = *host.exceptionFacade();
    ASSERT_GE(stack.size(), 2u);
    EXPECT_EQ(stack.outer().message().formatted(), "Cannot read the policies.");
    // The database's own failure came along beneath it.
    EXPECT_NE(stack.inner().message().formatted(), "Cannot read the policies.");
    EXPECT_EQ(stack.inner().module(), "prst_recorder");
    stack.clear();


    // The caller's stack is the command's, exception for exception; the flag stays false.
    recorder().refuse("fastSelect", "", "tftp_policy");
    CConnectorProxyTask::reply_result_t result = task->_replyResult();
    EXPECT_THROW(task->_execute(result, new CFailingReadCommand(task->context(), CUserAccessToken(), "policy",
                                                                nullptr, hlx::CStringMap(), result)),
                 hlx::CException);
    recorder().refuse("");
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.get()->code(), CTextCommand::kNak);
    EXPECT_EQ(stackTexts(stack), stackTexts(*result.exception().get()));
    EXPECT_EQ(stack.size(), result.exception().get()->size());
    stack.clear();

    // The task and its session serve the next command.
    const CTextCommand reply = task->_recordOperation<CAckCommand>("policy", CUserAccessToken(), hlx::CStringMap());
    EXPECT_EQ(reply.code(), CTextCommand::kAck);
    EXPECT_EQ(reply.get("record"), "policy");
}

TEST_F(ConnectorTask, APrivilegedOperationRefusesAnyoneButASuperUserBeforeAnythingIsQueued) {
    CIQuery* query = task->_query("CPrstDomain", hlx::CStringMap("pager=p1"), false);
    query->setStarted();
    struct Case {
        CUserAccessToken token;
        bool runs;
    };
    const Case cases[] = {
        {CUserAccessToken(), false},
        {CUserAccessToken(CDomainID(5), "*", CAccessRights(CAccessRights::all)), false},
        {CUserAccessToken(CDomainID::administrators(), CTableRightsEntry()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token.string());
        builtCommands = 0;
        if (c.runs) {
            EXPECT_EQ(task->_privilegedOperation<CAckCommand>("CConnectorProxyTask::insertCapability", "capability",
                                                              c.token, hlx::CStringMap())
                          .code(),
                      CTextCommand::kAck);
            EXPECT_EQ(builtCommands.load(), 1);
            EXPECT_FALSE(query->isStarted());
            continue;
        }
        hlx::CException e = hlx::test::caught<hlx::CException>([&] {
            task->_privilegedOperation<CAckCommand>("CConnectorProxyTask::insertCapability", "capability", c.token,
                                                    hlx::CStringMap());
        });
        expectFailure(e, "Unable to execute privileged command.",
                      "You need to become a 'super user' to execute this command",
                      "CConnectorProxyTask::insertCapability");
        EXPECT_EQ(builtCommands.load(), 0);
        EXPECT_TRUE(query->isStarted());
        ASSERT_EQ(host.exceptionFacade()->size(), 1u);
        EXPECT_NE(dynamic_cast<CSecurityException*>(&host.exceptionFacade()->outer()), nullptr);
        host.exceptionFacade()->clear();
    }
}

// A failure that one command handled never reaches the reply of the next.
TEST_F(ConnectorTask, EachCommandStartsWithAnEmptyStack) {
    const auto failOnItsOwn = [&] {
        recorder().refuse("fastSelect", "", "tftp_policy");
        EXPECT_THROW(task->_recordOperation<CFailingReadCommand>("policy", CUserAccessToken(), hlx::CStringMap()),
                     hlx::CException);
        recorder().refuse("");
        const std::vector<std::string> texts = stackTexts(*host.exceptionFacade());
        host.exceptionFacade()->clear();
        return texts;
    };
    const std::vector<std::string> alone = failOnItsOwn();
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(alone.back(), "Cannot read the policies. / The database refused.");

    // Stored by another session, so that the task's session reads the memberships afresh.
    int32_t pk = 0;
    {
        CPrstTFTPInitializer writer;
        CPrstDBSession* session = writer.init(&host, 0, 1, {});
        std::unique_ptr<CPrstUserBase> made(session->abstractFactory()->create("CPrstTFTPPolicy", writer.tftpContext()));
        auto& policy = dynamic_cast<CPrstTFTPPolicy&>(*made);
        policy.fromString("name=five");
        {
            CDomainMembershipsProxy memberships = policy.domainMemberships();
            memberships->add(5, CDomainID::device);
        }
        policy.commit(2, 6);
        pk = made->id().topLevel().pk();
        made.reset();
        writer.close();
    }
    // A command whose memberships cannot be read: the released handle catches the failure and
    // leaves the policy without rights, the failure stacked on the task's thread.
    const CUserAccessToken readerOfFive(CDomainID(5), "policy", CAccessRights(CAccessRights::all));
    std::vector<std::string> handled;
    task->onThread([&] {
        CPrstTFTPPolicy& prototype = requiredPrototype<CPrstTFTPPolicy>(task->_session(), HLX_SITE("test"));
        std::unique_ptr<CPrstTFTPPolicy> policy(prototype.selectByPK(pk));
        policy->setAccessToken(readerOfFive);
        policy->setTableName("policy", CISecuredObject::derivedRights);
        recorder().refuse("fastSelect", "", "hlx_domain_mships");
        { CDomainMembershipsProxy released = policy->domainMemberships(); }
        recorder().refuse("");
        EXPECT_EQ(policy->accessRights().mask(), CAccessRights::none);
        handled = stackTexts(*host.exceptionFacade());
    });
    ASSERT_FALSE(handled.empty()) << "the handled failure was not stacked";

    // The next command that fails reports its own failure only.
    EXPECT_EQ(failOnItsOwn(), alone);
}
