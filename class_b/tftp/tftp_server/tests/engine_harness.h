#pragma once

// An in-process TFTP engine for the tests: a controller with a real configuration, the rule evaluator,
// the fake descriptor manager and a recording logger; the engine's loop on a thread of its own; a raw
// UDP client that speaks TFTP packet by packet; and a runner for the real clients.

#include "extended/CConfig.h"
#include "tftp_base/CTFTPEval.h"
#include "tftp_interfaces/testing/CFakeFDManager.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"
#include "tftp_server/CTFTPConfigNames.h"
#include "tftp_server/CTFTPServer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hlx::test {

// A recording logger whose verbose level can be switched: the packet dumps of a long transfer are many.
class CEngineLog : public CRecordingLog {
public:
    bool verboseEnabled() override { return verbose.load(); }
    std::atomic<bool> verbose{false};
    void neverWaitOnThisThread() override;
    // The thread that said it never waits for the logger; none before.
    std::thread::id neverWaiting();

    // The lines whose text contains the piece.
    std::vector<std::string> matching(const std::string& piece);
    size_t count(const std::string& piece) { return matching(piece).size(); }
    bool has(const std::string& piece) { return count(piece) != 0; }

private:
    std::mutex m_threadLock;
    std::thread::id m_neverWaiting;
};

class CEngineController : public CFakeTFTPController {
public:
    CEngineController();
    ~CEngineController() override;

    config_ptr_t config() override { return config_ptr_t(&settings); }
    CLog* logger() override { return &engineLog; }
    hlx::CExpEval* evaluator() override { return &rules; }

    hlx::CConfig settings;
    // The service's registry, whose readers the engine reads its keys with.
    CTFTPConfigNames tftpNames;
    CEngineLog engineLog;
    CTFTPEval rules;
    // Owned by the manager table.
    CFakeFDManager* files;
};

// A free UDP port on the loopback address (a port that was free a moment ago).
uint16_t freePort();

class CEngineHarness {
public:
    // The settings replace the harness's defaults: a virtual root of /srv, rules that allow everything,
    // the request port on 127.0.0.1 and a free port, a system-chosen transfer port.
    explicit CEngineHarness(const std::map<std::string, std::string>& settings = {});
    CEngineHarness(std::initializer_list<std::pair<const std::string, std::string>> settings)
        : CEngineHarness(std::map<std::string, std::string>(settings)) {}
    CEngineHarness(const CEngineHarness&) = delete;
    CEngineHarness& operator=(const CEngineHarness&) = delete;
    ~CEngineHarness();

    // init() and the loop on its thread; the init result.
    int32_t start();
    // requestShutdown() and the end of the loop.
    void stop();

    CTFTPServer& engine() { return *m_engine; }
    CEngineController& controller() { return m_controller; }
    CFakeFDManager& files() { return *m_controller.files; }
    CEngineLog& log() { return m_controller.engineLog; }
    // The thread that runs the engine's loop, once started.
    std::thread::id loopThread() const { return m_loop.get_id(); }
    uint16_t requestPort() const { return m_requestPort; }
    uint16_t transferPort() { return m_engine->transferPort(); }
    // Runs f under the engine lock, so that the engine thread is not touching the fake manager.
    void locked(const std::function<void()>& f);
    // The fake manager's file under the root, read under the engine lock.
    std::string file(const std::string& name);
    void setFile(const std::string& name, const std::string& content);
    bool hasFile(const std::string& name);
    // The fake manager's open descriptors, under the engine lock.
    size_t openFiles();
    // Waits until no transfer is running or queued; false when that did not happen in time.
    bool waitIdle(int milliseconds = 5000);
    // Waits until a log line contains the piece.
    bool waitForLog(const std::string& piece, int milliseconds = 5000);

private:
    CEngineController m_controller;
    std::unique_ptr<CTFTPServer> m_engine;
    std::thread m_loop;
    uint16_t m_requestPort = 0;
};

// One datagram.
struct CDatagram {
    std::string bytes;
    uint16_t from = 0;

    uint16_t opcode() const;
    uint16_t block() const;
    std::string payload() const { return bytes.size() > 4 ? bytes.substr(4) : std::string(); }
    std::string errorText() const;
};

// A client that sends and receives raw TFTP packets on 127.0.0.1.
class CRawClient {
public:
    CRawClient();
    ~CRawClient();
    CRawClient(const CRawClient&) = delete;
    CRawClient& operator=(const CRawClient&) = delete;

    uint16_t port() const { return m_port; }
    void send(const std::string& bytes, uint16_t to);
    // The next datagram within the time, or none.
    std::optional<CDatagram> receive(int milliseconds = 2000);
    // Every datagram that arrives within the time.
    std::vector<CDatagram> receiveAll(int milliseconds);

    static std::string request(uint16_t opcode, const std::string& name, const std::string& mode = "octet",
                               const std::vector<std::pair<std::string, std::string>>& options = {});
    static std::string ack(uint16_t block);
    static std::string data(uint16_t block, const std::string& payload);
    static std::string error(uint16_t code, const std::string& text);

private:
    int m_handle = -1;
    uint16_t m_port = 0;
};

// Deterministic bytes for test files.
std::string testBytes(size_t size, uint32_t seed = 1);

struct CProgramResult {
    int status = -1;
    bool timedOut = false;
    std::string output;
};

// Runs the program with its arguments, feeding it the input; killed after the time limit.
CProgramResult runProgram(const std::vector<std::string>& argv, int seconds, const std::string& input = "");
// Whether the program can be found in PATH.
bool haveProgram(const std::string& name);

// A program that runs beside the test until stop(), such as the lossy relay.
class CBackgroundProgram {
public:
    explicit CBackgroundProgram(const std::vector<std::string>& argv);
    ~CBackgroundProgram();
    CBackgroundProgram(const CBackgroundProgram&) = delete;
    CBackgroundProgram& operator=(const CBackgroundProgram&) = delete;

    // The next line of its output within the time; empty when none came.
    std::string readLine(int milliseconds);
    // SIGTERM, then the rest of its output.
    std::string stop(int milliseconds = 5000);

private:
    int m_pid = -1;
    int m_output = -1;
    std::string m_buffer;
};

// The file that the tests folder holds.
std::string testSource(const std::string& name);

} // namespace hlx::test
