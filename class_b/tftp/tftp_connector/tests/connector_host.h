#pragma once

// The connector task on the persistence harness: a host with kestreld's configuration names whose
// database and storage folders may be the seeding fixture's, and a task that shows its bookkeeping.

#include "extended/CAsyncCommand.h"
#include "extended/CExceptionFacade.h"
#include "oodb_persistence/testing/CPrstTestHost.h"
#include "rconsole_base/CIDirectReplyProxy.h"
#include "standard/CException.h"
#include "tftp_connector/CConnectorProxyTask.h"
#include "tftp_server/CTFTPConfigNames.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace connector_test {

class ConnectorHost : public prst_test::CPrstTestHost {
public:
    ConnectorHost() = default;
    ConnectorHost(const std::string& databaseFolder, const std::string& storageFolder)
        : prst_test::CPrstTestHost(databaseFolder, storageFolder) {}

    hlx::CConfigNames* configNames() override { return &names; }

    CTFTPConfigNames names;
};

// The task with its protected operations in reach.
class TestConnector : public CConnectorProxyTask {
public:
    using CConnectorProxyTask::CConnectorProxyTask;
    using CConnectorProxyTask::_activateQuery;
    using CConnectorProxyTask::_clearQueries;
    using CConnectorProxyTask::_currentQuery;
    using CConnectorProxyTask::_execute;
    using CConnectorProxyTask::_isSuperUser;
    using CConnectorProxyTask::_privilegedOperation;
    using CConnectorProxyTask::_query;
    using CConnectorProxyTask::_recordOperation;
    using CConnectorProxyTask::_replyResult;
    using CConnectorProxyTask::_session;
    using CConnectorProxyTask::_setQueryMode;
    using CConnectorProxyTask::_storedQueries;
    using CConnectorProxyTask::_streamOperation;

    // Runs the work on the task's thread and waits for it.
    void onThread(const std::function<void()>& work);

    // The token of a database user's login: the account's table rights and minimum-create domains.
    CUserAccessToken login(const std::string& name) {
        CTableRights rights;
        std::vector<CDomainID> domains;
        std::string password;
        findLoginCredentials(name, rights, domains, password);
        CUserAccessToken token;
        token.setTableRights(rights);
        token.setMinCreateRights(domains);
        return token;
    }
};

// A command that runs a function on the task's thread and signals its result.
template <class T>
class CFunctionCommand : public CAsyncCommand {
public:
    CFunctionCommand(CExtAsyncResult<T> result, std::function<void(CExtAsyncResult<T>&)> work)
        : CAsyncCommand("test-function-command"), m_result(result), m_work(std::move(work)) {}
    void execute(uint32_t) override { m_work(m_result); }
    void complete() override { m_result.signal(); }

private:
    CExtAsyncResult<T> m_result;
    std::function<void(CExtAsyncResult<T>&)> m_work;
};

inline void TestConnector::onThread(const std::function<void()>& work) {
    CExtAsyncResult<int> result(new int(0), hostContext());
    sendCommand(CAsyncCommandPtr(new CFunctionCommand<int>(result, [work](CExtAsyncResult<int>&) { work(); })));
    result.wait();
}

// What a command does with a failure, as the console's commands do: onto the thread's stack, the
// stack into the result, the thread's stack emptied.
template <class T>
void failInto(CExtAsyncResult<T>& result, hlx::CException& e, CMasterController* host) {
    CExceptionFacade* stack = host->exceptionFacade();
    e.addToStack(stack);
    result.setSucceeded(false);
    result.setException(*stack);
    stack->clear();
}

// The console connection of the tests: keeps what the task wrote.
class RecordingReplyProxy : public CIDirectReplyProxy {
public:
    bool sendText(const std::string& text, bool endOfTransmission) override {
        std::lock_guard<std::mutex> lock(m_lock);
        pieces.push_back(text);
        ended = ended || endOfTransmission;
        return true;
    }
    bool sendRecord(const hlx::CObject& record) override { return sendText(record.string() + "-\n", false); }
    bool sendReply(const CTextCommand& record) override { return sendText(record.string(), true); }

    std::string text() {
        std::lock_guard<std::mutex> lock(m_lock);
        std::string all;
        for (const std::string& piece : pieces)
            all += piece;
        return all;
    }

    std::vector<std::string> pieces;
    bool ended = false;

private:
    std::mutex m_lock;
};

// The texts of a thread's stack, innermost first.
inline std::vector<std::string> stackTexts(CExceptionFacade& stack) {
    std::vector<std::string> texts;
    for (const CExceptionFacade::pointer_t& e : stack.stack())
        texts.push_back(e.get()->message().formatted() + " / " + e.get()->reason().formatted());
    return texts;
}

// Runs the statements on every database file of the folder through a connection of its own, past the
// task's stack, as another program would.
inline void runSql(const std::string& folder, const std::string& statements) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".db")
            continue;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(entry.path().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error != nullptr ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
}

} // namespace connector_test
