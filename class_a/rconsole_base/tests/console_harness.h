#pragma once

// The console handler in-process for the tests: a controller with a real configuration file, a master
// that stops and destroys deactivated handlers on its own thread as the acceptor does, a handler that
// records its end and carries test commands, and a listening socket on 127.0.0.1 whose connections
// become handlers.

#include "extended/CConfig.h"
#include "extended/CFileReplacer.h"
#include "rconsole_base/CIRConsoleMaster.h"
#include "rconsole_base/CRConsoleHandler.h"
#include "test_support/CRawConsoleClient.h"
#include "test_support/hlx_test.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace hlx::test {

// A recording logger whose verbose and debug levels can be switched.
class CConsoleLog : public CRecordingLog {
public:
    bool verboseEnabled() override { return verbose.load(); }
    bool debugEnabled() override { return debug.load(); }

    std::vector<std::string> matching(const std::string& piece);
    size_t count(const std::string& piece) { return matching(piece).size(); }
    // Waits until a line or an exception chain contains the piece.
    bool waitFor(const std::string& piece, int milliseconds = 5000);
    bool chainsHold(const std::string& piece);

    std::atomic<bool> verbose{true};
    std::atomic<bool> debug{true};
};

// The controller of the console's tests: a real configuration on a file in the test's folder,
// reached through one pointer whose copies share its lock, and the folder as the storage path.
class CConsoleController : public CFakeTFTPController {
public:
    explicit CConsoleController(const std::string& folder);

    config_ptr_t config() override { return m_config; }
    CLog* logger() override { return &consoleLog; }
    std::string storagePath() override { return m_folder; }

    // Sets (or, for an empty value with remove, deletes) a setting in memory, under the lock.
    void set(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    std::string get(const std::string& key);
    bool has(const std::string& key);
    // The configuration file as it is on disk.
    std::string fileText();
    void setFileReplacer(std::shared_ptr<hlx::CFileReplacer> replacer);

    CConsoleLog consoleLog;

private:
    std::string m_folder;
    hlx::CConfig m_settings;
    config_ptr_t m_config;
};

// What a test handler leaves behind, since the master destroys the handler itself.
struct CHandlerRecord {
    std::atomic<bool> closed{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> destroyed{false};
};

struct CHandlerOptions {
    bool keyed = true;
    bool hostCheck = true;
    bool testCommands = true;
    // 0 keeps the handler's own time.
    int64_t loginMicroseconds = 0;
    // Registered after everything else.
    std::function<void(CRConsoleHandler&)> setUp;
    // The rights hook; none refuses nothing.
    std::function<void(const std::string& command, const hlx::CStringMap& arguments)> rights;
    // Answers unknown commands when set: true when it replied.
    std::function<bool(CRConsoleHandler&, const std::vector<std::string>& lines)> unknown;
};

// The base handler with its pure operations filled, recording its close and the end of its thread,
// and with commands for the framing tests:
// - "echo": an ack holding every argument;
// - "big=N": a final reply of N bytes;
// - "split": a non-final reply of 20 bytes, then after 300 ms a final "x";
// - "short": the final reply "abc"; "empty": an empty final reply;
// - "fail": throws; "fail=lines" with a reason of three lines; "fail=std" a standard exception;
// - "clear": an ack, then the session goes on without encryption.
class CTestHandler : public CRConsoleHandler {
public:
    CTestHandler(CMasterController* controller, ACE_HANDLE handle, CIRConsoleMaster* master,
                 const hlx::CBlowfish& cipher, bool secure, std::shared_ptr<CHandlerRecord> record,
                 const CHandlerOptions& options);
    ~CTestHandler() override;

    void threadExit() override;

protected:
    bool hostCheck() override { return m_hostCheck; }
    bool onClose() override;
    void checkRights(const std::string& command, const hlx::CStringMap& arguments) override;
    bool unknownCommand(const std::vector<std::string>& lines) override;

private:
    std::shared_ptr<CHandlerRecord> m_record;
    bool m_hostCheck;
    CHandlerOptions m_options;
};

// The acceptor's part for the tests: owns the handlers it is given, and stops and destroys each on
// its own thread when the handler asks to be deactivated; the rest at its destruction.
class CTestMaster : public CIRConsoleMaster {
public:
    CTestMaster();
    ~CTestMaster() override;

    // A handler is adopted before its run() and marked started once run() has returned; until then a
    // deactivation waits, since run() still uses the handler (the acceptor serialises the two on its
    // own thread).
    void adopt(CRConsoleHandler* handler);
    void started(CRConsoleHandler* handler);
    void deactivate(CRConsoleHandler* handler) override;
    // Stops and destroys a handler that is still held (after a failed run).
    void discard(CRConsoleHandler* handler);
    int deactivated() { return m_deactivated.load(); }
    bool waitDeactivated(int count, int milliseconds = 10000);

private:
    void _work();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<CRConsoleHandler*> m_queue;
    std::set<CRConsoleHandler*> m_handlers;
    std::set<CRConsoleHandler*> m_starting;
    bool m_done = false;
    std::atomic<int> m_deactivated{0};
    std::thread m_worker;
};

class CConsoleHarness {
public:
    CConsoleHarness();
    ~CConsoleHarness();

    CConsoleController& controller() { return *m_controller; }
    CConsoleLog& log() { return m_controller->consoleLog; }
    CTestMaster& master() { return m_master; }
    const CTempDir& folder() const { return m_folder; }
    const hlx::CBlowfish& keyFileCipher() const { return m_cipher; }

    // Connects the client, accepts its connection and starts a handler on it; the result of the
    // handler's run. The record follows the handler after the master destroyed it.
    int32_t open(CRawConsoleClient& client, std::shared_ptr<CHandlerRecord>* record = nullptr,
                 const CHandlerOptions& options = CHandlerOptions());
    // open, then the login (in secure mode) and the banner; false when any of them failed.
    bool session(CRawConsoleClient& client, const std::string& password = std::string(),
                 std::shared_ptr<CHandlerRecord>* record = nullptr, const CHandlerOptions& options = CHandlerOptions());
    // The running handler of the last open, for tests that drive it directly.
    CRConsoleHandler* lastHandler() const { return m_last; }

    void setClear() { m_controller->set("rconsole.encryption", "false"); }
    void setSecure() { m_controller->remove("rconsole.encryption"); }

private:
    CTempDir m_folder;
    std::unique_ptr<CConsoleController> m_controller;
    hlx::CBlowfish m_cipher;
    CTestMaster m_master;
    int m_listener = -1;
    uint16_t m_port = 0;
    CRConsoleHandler* m_last = nullptr;
};

// A file replacer whose rename fails with EACCES.
class CFailingReplacer : public hlx::CFileReplacer {
protected:
    int _rename(const std::string&, const std::string&) override {
        errno = EACCES;
        return -1;
    }
};

} // namespace hlx::test
