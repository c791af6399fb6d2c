#pragma once

#include "test_support/hlx_test.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kestreld::test {

// Whether the local file plug-in was built beside kestreld.
inline bool haveFilesPlugin() {
    return std::filesystem::exists(KESTREL_FILES_PLUGIN);
}

// The opcodes of the TFTP packets that the tests write and read.
namespace opcodes {
inline constexpr uint16_t kRrq = 1;
inline constexpr uint16_t kWrq = 2;
inline constexpr uint16_t kData = 3;
inline constexpr uint16_t kAck = 4;
inline constexpr uint16_t kError = 5;
inline constexpr uint16_t kOack = 6;
} // namespace opcodes

// A copy of the kestreld program in a folder of its own, with a "plugins" folder beside it, started with
// its output in files and killed when the test did not stop it.
class CDaemon {
public:
    // The plug-in libraries are copied into the folder's "plugins", and the database's spec files that
    // the build put beside the program into the folder.
    explicit CDaemon(const std::vector<std::string>& plugins = {});
    // A program that stays where it is, such as an installed one: the folder only takes the outputs and
    // the configuration that the test writes (started with --config).
    struct CInPlace {};
    CDaemon(CInPlace, const std::string& program);
    ~CDaemon();
    CDaemon(const CDaemon&) = delete;
    CDaemon& operator=(const CDaemon&) = delete;

    const hlx::test::CTempDir& folder() const { return m_folder; }
    std::string program() const { return m_program.empty() ? m_folder.file("kestreld") : m_program; }
    std::string logPath() const { return m_folder.file("kestreld.log"); }
    // The configuration keys that the daemon's code asked for, one a line (KESTRELD_KEYS_READ).
    std::string keysReadPath() const { return m_folder.file("keys-read"); }
    // kestreld.conf beside the program: the lines given, a file log and the loopback endpoints.
    void writeConfig(const std::string& lines, uint16_t port);

    // Starts the program under a command that runs it, such as "ip netns exec NAME" (searched in PATH) when
    // one is given. The command must run the program in its own place, so that the process id stays the
    // daemon's.
    void setLauncher(const std::vector<std::string>& launcher) { m_launcher = launcher; }
    void start(const std::vector<std::string>& arguments);
    // Runs to the end; the exit code, or -1 when it did not end in time (it is then killed).
    int runToEnd(const std::vector<std::string>& arguments, std::chrono::milliseconds limit);
    void signal(int number);
    pid_t pid() const { return m_pid; }
    int waitExit(std::chrono::milliseconds limit);

    std::string out() const;
    std::string err() const;
    std::string log() const;
    // Whether the log holds the text within the time.
    bool waitForLog(const std::string& text, std::chrono::milliseconds limit) const;

private:
    hlx::test::CTempDir m_folder;
    std::string m_program;
    std::vector<std::string> m_launcher;
    pid_t m_pid = -1;
};

// A free UDP port on 127.0.0.1 at the time of asking.
uint16_t freeUdpPort();

// A small TFTP client on 127.0.0.1.
class CTFTPClient {
public:
    explicit CTFTPClient(uint16_t port);
    ~CTFTPClient();

    // The whole file, or false with the server's error text.
    bool get(const std::string& name, std::string& content, std::string& error);
    bool put(const std::string& name, const std::string& content, std::string& error);
    // Sends the request and takes the first data block without acknowledging it.
    bool startGet(const std::string& name, std::string& firstBlock);
    // After startGet: skips re-sent blocks until an error packet comes; false when none came in time.
    bool awaitError(std::string& text, int timeoutMs);
    // Whether no datagram comes for the time.
    bool quietFor(int milliseconds);
    // Sends a read request with the options (name and value) and gives the opcode of the first answer,
    // with the options of an option acknowledgement; the transfer is then given up with an error packet.
    // 0 when nothing came in time.
    uint16_t firstAnswer(const std::string& name, const std::vector<std::pair<std::string, std::string>>& options,
                         std::vector<std::pair<std::string, std::string>>& acknowledged);
    // Sends a write request and the first block of the content (a full one), and once the server has
    // acknowledged that block, an error packet in place of the rest: an upload cut off. False when the
    // server did not take the block.
    bool putCutOff(const std::string& name, const std::string& content);
    // How long a receive waits.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // The transfer mode of the requests: "octet" or "netascii". The bytes are taken as they are on the wire.
    void setMode(const std::string& mode) { m_mode = mode; }

private:
    bool _receive(std::vector<uint8_t>& packet, uint16_t& fromPort, int timeoutMs);
    void _send(const std::vector<uint8_t>& packet, uint16_t toPort);
    std::vector<uint8_t> _request(uint16_t opcode, const std::string& name) const;

    int m_socket = -1;
    uint16_t m_port;
    int m_timeoutMs = 3000;
    std::string m_mode = "octet";
};

// A daemon that serves the folder "root" beside it through the local file plug-in, writes allowed; on the
// port given, or on a free one.
struct CServedRoot {
    explicit CServedRoot(const std::string& moreConfig = "", bool overwrite = true, uint16_t onPort = 0);
    CDaemon daemon;
    uint16_t port;
    std::string root;
};
// Starts the daemon in the foreground and waits until it serves (a fatal test failure when it does not).
void startServing(CServedRoot& served);
// SIGTERM; the daemon must end in order.
void stopServing(CServedRoot& served);

// The address sanitizer keeps freed memory aside for a while; for a reading of the daemon's own memory it
// must not, or every freed datagram would look like growth. The daemons started meanwhile inherit it.
class CSmallQuarantine {
public:
    CSmallQuarantine() {
        const char* options = std::getenv("ASAN_OPTIONS");
        if (options != nullptr)
            m_saved = options;
        m_had = options != nullptr;
        ::setenv("ASAN_OPTIONS", (m_saved + (m_saved.empty() ? "" : ":") + "quarantine_size_mb=1").c_str(), 1);
    }
    ~CSmallQuarantine() {
        if (m_had)
            ::setenv("ASAN_OPTIONS", m_saved.c_str(), 1);
        else
            ::unsetenv("ASAN_OPTIONS");
    }

private:
    std::string m_saved;
    bool m_had = false;
};

// The bound on a daemon's resident growth between two settled readings. Without a leak they differ by up to
// about 1 MiB (the heap's free lists, the log's queue). A sanitizer build's allocator holds memory per size
// of block, which grows in steps of a few MiB (ThreadSanitizer's as well as AddressSanitizer's; a flood of
// 100000 datagrams grows a ThreadSanitizer build by 6 to 9 MiB): there the bound only catches a gross leak, and
// the leak check at the daemon's exit, which must end with 0, does the rest.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int64_t kGrowthLimitKiB = 16 * 1024;
#else
constexpr int64_t kGrowthLimitKiB = 2 * 1024;
#endif

// The line of the log that holds the piece (empty when none does).
std::string lineWith(const std::string& log, const std::string& piece);

// The answer of 127.0.0.1:port to the query text; empty when none came within the time.
std::string queryAnswer(uint16_t port, const std::string& query,
                        std::chrono::milliseconds limit = std::chrono::seconds(10 * hlx::test::kSlowdown));

struct CProgramResult {
    int status = -1;
    std::string output;
};
// Runs a shell command under "timeout" with its standard and error output taken together.
CProgramResult runCommand(const std::string& command, int seconds = 30 * hlx::test::kSlowdown);
// Whether the program can be found in PATH.
bool haveProgram(const std::string& name);

// Stress tests: ports from a test's own range, and the daemon's memory and descriptors.

// A UDP port on 127.0.0.1 within [first, last] that is free at the time of asking; 0 when none is.
uint16_t freeUdpPortIn(uint16_t first, uint16_t last);
// The resident memory of a running process (VmRSS) in KiB; -1 when it cannot be read.
int64_t residentKiB(pid_t pid);
// The number of descriptors a running process holds open.
size_t openDescriptors(pid_t pid);
// The number of threads of a running process; 0 when it cannot be read.
size_t threadCount(pid_t pid);

// The big-endian 16-bit field of a TFTP packet at the offset; 0 when the packet is too short.
uint16_t word(const std::vector<uint8_t>& packet, size_t at);

// Bytes that differ from file to file, with every byte value, CR and LF among them.
std::string testBytes(size_t size, uint32_t seed);

// How a real client runs one transfer with the daemon on 127.0.0.1.
struct CClientRun {
    hlx::test::client_t client;
    bool download;
    // 0 asks for no block size.
    uint32_t blksize = 0;
    // The transfer mode of tftp-hpa and atftp; curl's is octet.
    std::string mode = "octet";
    // The client re-sends after one second of silence, for paths that lose datagrams.
    bool quickRetransmit = false;
    // false: no options at all (curl asks for its own otherwise).
    bool options = true;
    // curl's limit for the whole transfer; it also re-sends on its own timer every fifth of it.
    int maxTimeSeconds = 25;
};
// The shell command for the transfer, local being the client's file.
std::string clientCommand(const CClientRun& run, uint16_t port, const std::string& remote, const std::string& local);

// An upload is acknowledged before the file is closed: the file is awaited rather than read at once.
bool waitForContent(const std::string& path, const std::string& content, std::chrono::milliseconds limit);

// A private network namespace with its loopback up, deleted with everything in it.
class CNetNamespace {
public:
    // Empty when namespaces and nftables work here (they need root), else why they do not.
    static std::string unusableReason();
    CNetNamespace();
    ~CNetNamespace();
    CNetNamespace(const CNetNamespace&) = delete;
    CNetNamespace& operator=(const CNetNamespace&) = delete;

    const std::string& name() const { return m_name; }
    // The command that runs a program inside.
    std::vector<std::string> launcher() const { return {"ip", "netns", "exec", m_name}; }
    // A shell command run inside.
    std::string inside(const std::string& command) const { return "ip netns exec " + m_name + " " + command; }
    // Loads an nftables rule set inside; throws with nft's output when it is refused.
    void loadRules(const std::string& rules) const;
    // The packets of a named nftables counter.
    uint64_t counterPackets(const std::string& family, const std::string& table, const std::string& counter) const;
    // A socket of the namespace made by this process, which stays outside: the namespace of a socket is
    // the one its maker was in. Throws when the namespace cannot be entered.
    int socket(int family, int type) const;

private:
    std::string m_name;
};

} // namespace kestreld::test
