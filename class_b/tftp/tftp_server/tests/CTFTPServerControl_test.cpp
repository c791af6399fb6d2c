/*
 * Drives a whole engine inside CEngineHarness with hand-made datagrams from CRawClient sockets on
 * loopback, then compares three views of what happened: the answering packets, the log lines and
 * the engine's own counters. Settings go in through the harness constructor, and files, injected
 * faults or a publisher are put in place before start(). The helper ask() sends a first packet to
 * the request port; a transfer then goes on with the port that answered, taken from the datagram's
 * sender. Because the engine runs on its own thread, results that may trail the packets are
 * awaited with waitForLog() or waitIdle() before they are checked.
 */
#include "engine_harness.h"
#include "tftp_interfaces/CIUDPPublisher.h"
#include "tftp_interfaces/CStateEvent.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

using namespace hlx::test;

namespace {

// Builds the peer's address the way the engine logs it, from the client's own port, so that a log
// check matches this client and not another one in the same test.
std::string peerText(const CRawClient& client) {
    return "127.0.0.1:" + std::to_string(client.port());
}

// The request's answer: an error packet from the request port.
std::optional<CDatagram> ask(CEngineHarness& harness, CRawClient& client, const std::string& bytes) {
    // An accepted request is answered too, with the first data block or an acknowledgement.
    // Callers then send what follows to the answer's sender port, not to the request port again.
    // The result is empty when nothing arrives in time, which the tests of silent drops rely on.
    client.send(bytes, harness.requestPort());
    return client.receive(1000);
}

} // namespace

// A flood of datagrams logs a line for many of them: the engine's thread never waits for the logger.
TEST(CTFTPServerControl, TheEngineThreadNeverWaitsForTheLogger) {
    CEngineHarness harness;
    ASSERT_EQ(harness.start(), 0);
    // Polled instead of checked once, so the thread may be marked some time after start() has
    // returned.
    EXPECT_TRUE(hlx::test::waitUntil([&harness] { return harness.log().neverWaiting() == harness.loopThread(); }));
}

TEST(CTFTPServerControl, EveryRefusalAnswersAndLogsItsText) {
    // One refusal: the settings and request that provoke it, the error code and exact text sent to
    // the client, and a fragment of the log line.
    struct CCase {
        std::map<std::string, std::string> settings;
        uint16_t opcode;
        std::string name;
        uint16_t code;
        std::string answer;
        std::string logged;
    };
    // A bracketed value is an expression evaluated for each request. "false" is a valid answer and
    // gives "not authorized", while "[1 + 1]" yields a number where a yes or no is needed and
    // gives "Cannot evaluate transfer authorization". Log fragments ending in "results in: " stop
    // where the evaluator's own message begins, so its wording is not pinned here.
    const std::vector<CCase> cases = {
        {{{"tftp.access.allow", "false"}},
         1,
         "a.bin",
         2,
         "Access denied (not authorized).",
         "refused download for file '/srv/a.bin'. (Key 'tftp.access.allow' evaluates to false)"},
        {{{"tftp.access.allow", "false"}},
         2,
         "up.bin",
         2,
         "Access denied (not authorized).",
         "refused upload for file '/srv/up.bin'. (Key 'tftp.access.allow' evaluates to false)"},
        {{{"tftp.access.allow", "[1 + 1]"}},
         1,
         "a.bin",
         2,
         "Access denied (Cannot evaluate transfer authorization).",
         "refused download for file '/srv/a.bin'. (Evaluating 'tftp.access.allow' key results in: "},
        {{{"tftp.virtual_root", "[$NO.SUCH.FUNCTION()]"}},
         1,
         "a.bin",
         2,
         "Access denied (No virtual root available).",
         "refused 'download' for file 'a.bin'. (Evaluating 'tftp.virtual_root' key results in: "},
        {{{"tftp.virtual_root", "[1 + 1]"}},
         1,
         "a.bin",
         2,
         "Access denied (No virtual root available).",
         "Virtual root expression must return a string result."},
        {{{"tftp.preprocessor", "[$NO.SUCH.FUNCTION()]"}},
         1,
         "a.bin",
         2,
         "Access denied (Cannot evaluate pre-processor commands.",
         "refused 'download' for file '/srv/a.bin'. (Evaluating 'tftp.preprocessor' key results in: "},
        {{{"tftp.overwrite.allow", "[7]"}},
         2,
         "up.bin",
         2,
         "Access denied (Cannot evaluate overwrite authorization).",
         "refused upload for file '/srv/up.bin'."},
        {{},
         1,
         "missing.bin",
         1,
         "Cannot open file 'missing.bin'. (No such file or directory)",
         "for file '/srv/missing.bin'. The error is: Cannot open file '/srv/missing.bin'. (No such file or "
         "directory)."},
        {{},
         1,
         "ftp://x",
         0,
         "No handler for this file system.",
         "No handler for the file system specified in 'ftp://x'."},
        {{}, 1, "refused.bin", 1, "Invalid file name.", "File name 'refused.bin' looks suspicious."},
        {{},
         1,
         "../../etc/passwd",
         2,
         "Access denied (not authorized).",
         "refused download for file '/srv/../../etc/passwd'. (The path leaves the virtual root)"},
    };
    // Settings belong to the harness's construction, so each case gets an engine of its own, and
    // no transfer or log line carries over to the next.
    for (const CCase& c : cases) {
        CEngineHarness harness(c.settings);
        harness.setFile("a.bin", "content");
        harness.locked([&] { harness.files().refuseRequest("refused.bin"); });
        ASSERT_EQ(harness.start(), 0) << c.answer;
        CRawClient client;
        std::optional<CDatagram> answer = ask(harness, client, CRawClient::request(c.opcode, c.name));
        ASSERT_TRUE(answer) << c.answer;
        EXPECT_EQ(answer->opcode(), 5) << c.answer;
        // An error packet holds its code in the two bytes where data and acknowledgements hold the
        // block number, so block() reads the code here.
        EXPECT_EQ(answer->block(), c.code) << c.answer;
        EXPECT_EQ(answer->errorText(), c.answer);
        // The refusal comes from the request port itself because no transfer was set up for it;
        // the count of zero below checks the same from the engine's side.
        EXPECT_EQ(answer->from, harness.requestPort());
        EXPECT_TRUE(harness.waitForLog(c.logged, 1000)) << c.logged;
        EXPECT_EQ(harness.engine().transferCount(), 0u) << c.answer;
    }
}

TEST(CTFTPServerControl, AFileErrorNamesTheRequestedFileToTheClientAndTheLocalPathInTheLog) {
    struct CCase {
        uint16_t opcode;
        // Arms one failure in the fake file manager; it runs before the engine starts, so the
        // first matching file operation meets it.
        std::function<void(CFakeFDManager&)> fault;
        uint16_t code;
        std::string answer;
        std::string logged;
    };
    // A control character in the name, which the client's text and the log show escaped.
    const std::string name = "dir/f\t.bin";
    // The doubled backslash puts two characters, a backslash and a t, into the expected text,
    // where the requested name has a real tab.
    const std::string asked = "'dir/f\\t.bin'";
    const std::string local = "'/srv/dir/f\\t.bin'";
    // The errno decides the code sent: EACCES gives 2 (access violation), ENOSPC gives 3 (disk
    // full) and EIO, which has no code of its own, gives 0 with the text telling the rest. A
    // failed size query is logged like a refused request; the other three are logged as the abort
    // of a transfer.
    const std::vector<CCase> cases = {
        {1, [](CFakeFDManager& m) { m.failSize(EACCES); }, 2,
         "Cannot read the size of file " + asked + ". (Permission denied)",
         "The error is: Cannot read the size of file " + local + ". (Permission denied)."},
        {1, [](CFakeFDManager& m) { m.failRead(EIO); }, 0, "Cannot read from file " + asked + ". (Input/output error)",
         "is being aborted with error 'Cannot read from file " + local + ". (Input/output error)'."},
        {2, [](CFakeFDManager& m) { m.failOpen(EACCES); }, 2, "Cannot open file " + asked + ". (Permission denied)",
         "is being aborted with error 'Cannot open file " + local + ". (Permission denied)'."},
        {2, [](CFakeFDManager& m) { m.failWrite(ENOSPC); }, 3,
         "Cannot write to file " + asked + ". (No space left on device)",
         "is being aborted with error 'Cannot write to file " + local + ". (No space left on device)'."},
    };
    for (const CCase& c : cases) {
        CEngineHarness harness;
        harness.setFile(name, "content");
        harness.locked([&] { c.fault(harness.files()); });
        ASSERT_EQ(harness.start(), 0);
        CRawClient client;
        std::optional<CDatagram> answer = ask(harness, client, CRawClient::request(c.opcode, name));
        // A write request is acknowledged before the file is opened, so neither upload fault shows
        // in the first answer. Data block 1 triggers the open and the write, and the packet
        // answering it is the one the checks below look at.
        if (c.opcode == 2) {
            ASSERT_TRUE(answer && answer->opcode() == 4) << c.answer;
            client.send(CRawClient::data(1, "x"), answer->from);
            answer = client.receive(1000);
        }
        ASSERT_TRUE(answer) << c.answer;
        EXPECT_EQ(answer->opcode(), 5) << c.answer;
        EXPECT_EQ(answer->block(), c.code) << c.answer;
        EXPECT_EQ(answer->errorText(), c.answer);
        EXPECT_TRUE(harness.waitForLog(c.logged, 1000)) << c.logged;
    }
}

TEST(CTFTPServerControl, AnUploadOverAnExistingFileNeedsTheOverwriteRule) {
    CEngineHarness harness({{"tftp.overwrite.allow", "false"}});
    harness.setFile("there.bin", "old");
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    // The acknowledgement comes although overwriting is forbidden: the rule takes effect when the
    // first block needs the file.
    std::optional<CDatagram> ack = ask(harness, client, CRawClient::request(2, "there.bin"));
    ASSERT_TRUE(ack);
    ASSERT_EQ(ack->opcode(), 4);
    // A write request that never sent data leaves the file alone; the first block finds it there.
    EXPECT_EQ(harness.file("there.bin"), "old");
    client.send(CRawClient::data(1, "new"), ack->from);
    std::optional<CDatagram> error = client.receive();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->opcode(), 5);
    // Code 6 is TFTP's "file already exists".
    EXPECT_EQ(error->block(), 6);
    // The content is compared after the transfer has ended, so a late write or clean-up would show
    // as well.
    EXPECT_TRUE(harness.waitIdle());
    EXPECT_EQ(harness.file("there.bin"), "old");
}

TEST(CTFTPServerControl, HostileDatagramsChangeNothing) {
    CEngineHarness harness;
    harness.setFile("ok.bin", testBytes(600));
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    struct CCase {
        std::string bytes;
        // 0: no answer at all.
        uint16_t answerCode;
    };
    const std::string longName(3000, 'n');
    // Opcodes that cannot open a transfer get code 4, except an error packet, which gets silence.
    // The option packet is given its length of 12 (8 for "blksize" and its zero, 4 for "512" and
    // its zero) because the string would otherwise end at the first zero. "abc" lacks the closing
    // zero of a file name. "/etc/passwd" gets 1, file not found, since it is looked up below the
    // root; the names that climb out with ".." get 2.
    const std::vector<CCase> cases = {
        {CRawClient::error(0, "boom"), 0},
        {CRawClient::ack(1), 4},
        {CRawClient::data(1, "xyz"), 4},
        {std::string{0, 6} + std::string("blksize\0"
                                         "512\0",
                                         12),
         4},
        {std::string(1, '\x01'), 4},
        {std::string{0, 99, 'a', 0}, 4},
        {std::string{0, 1} + "abc", 1},
        {CRawClient::request(1, longName), 1},
        {CRawClient::request(1, "../../etc/passwd"), 2},
        {CRawClient::request(1, "/etc/passwd"), 1},
        {CRawClient::request(1, "..\\..\\x"), 2},
        {CRawClient::request(1, "a/../../b"), 2},
        {CRawClient::request(1, ""), 2},
        {CRawClient::request(2, "../escape.bin"), 2},
        {std::string("query_nothing"), 4},
    };
    for (const CCase& c : cases) {
        client.send(c.bytes, harness.requestPort());
        // Silence costs the full wait, so the case that expects none of an answer waits 200 and
        // the others may take up to 1000.
        std::optional<CDatagram> answer = client.receive(c.answerCode == 0 ? 200 : 1000);
        if (c.answerCode == 0) {
            EXPECT_FALSE(answer) << c.bytes.size();
            continue;
        }
        ASSERT_TRUE(answer) << c.bytes.size();
        EXPECT_EQ(answer->opcode(), 5);
        EXPECT_EQ(answer->block(), c.answerCode) << answer->errorText();
    }
    // Datagrams to the transfer port from nobody's transfer are not answered.
    client.send(CRawClient::ack(3), harness.transferPort());
    // One byte is too short even for an opcode. Both datagrams are followed by a single wait,
    // which covers the two of them.
    client.send(std::string(1, 'x'), harness.transferPort());
    EXPECT_FALSE(client.receive(200));
    EXPECT_TRUE(
        harness.log().has("Refusing connection request from " + peerText(client) + "; opcode 'ack' is invalid."));
    EXPECT_TRUE(harness.log().has("opcode 'error' is invalid."));
    EXPECT_TRUE(harness.log().has("opcode '0' is invalid."));
    EXPECT_TRUE(harness.waitForLog("Discarding ack from client on " + peerText(client) + "."));
    // Nothing left the root.
    harness.locked([&] {
        // The fake keeps a list of its calls, read under the harness's lock. rfind with position 0
        // is a prefix test: entries starting with "open " must go on with "/srv/", whatever name
        // was requested.
        for (const std::string& call : harness.files().calls()) {
            if (call.rfind("open ", 0) == 0) {
                EXPECT_EQ(call.rfind("open /srv/", 0), 0u) << call;
            }
        }
    });
    EXPECT_EQ(harness.engine().transferCount(), 0u);

    // And a normal download goes through right after.
    CRawClient next;
    // 600 bytes make a full block of 512 and a last one of 88; the short block ends the transfer,
    // so two acknowledgements complete it.
    next.send(CRawClient::request(1, "ok.bin"), harness.requestPort());
    std::optional<CDatagram> one = next.receive();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->block(), 1);
    next.send(CRawClient::ack(1), one->from);
    std::optional<CDatagram> two = next.receive();
    ASSERT_TRUE(two);
    next.send(CRawClient::ack(2), two->from);
    EXPECT_EQ(one->payload() + two->payload(), testBytes(600));
    EXPECT_TRUE(harness.waitIdle());
}

TEST(CTFTPServerControl, TheConnectionLimitDropsTheThirdClient) {
    // The 2 s time-out keeps the first two transfers quietly waiting for their acknowledgements
    // while the third client listens for 1 s. With a short one they could run out of retries and
    // free a place.
    CEngineHarness harness({{"tftp.max_connections", "2"}, {"tftp.timeout", "2s"}});
    harness.setFile("f.bin", testBytes(5000));
    ASSERT_EQ(harness.start(), 0);
    CRawClient first;
    CRawClient second;
    CRawClient third;
    ASSERT_TRUE(ask(harness, first, CRawClient::request(1, "f.bin")));
    ASSERT_TRUE(ask(harness, second, CRawClient::request(1, "f.bin")));
    // The client over the limit gets no error packet; only the log tells of the refusal.
    EXPECT_FALSE(ask(harness, third, CRawClient::request(1, "f.bin")));
    EXPECT_TRUE(harness.log().has("The administrative limit of 2 connections has been reached. Refusing new "
                                  "connection from " +
                                  peerText(third) + "."));
    EXPECT_EQ(harness.engine().transferCount(), 2u);
}

TEST(CTFTPServerControl, AConnectionLimitThatIsNoNumberIsNoLimit) {
    CEngineHarness harness({{"tftp.max_connections", "many"}, {"tftp.timeout", "2s"}});
    harness.setFile("f.bin", testBytes(5000));
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    // The unreadable limit neither stops the engine from starting nor counts as zero, which would
    // turn this request away.
    ASSERT_TRUE(ask(harness, client, CRawClient::request(1, "f.bin")));
    EXPECT_TRUE(harness.log().has("The value of 'tftp.max_connections' is not a number; no connection limit applies."));
}

TEST(CTFTPServerControl, WhilePausedRequestsAreIgnoredAndRunningTransfersComplete) {
    // The late client's wait of 1 s must stay below this time-out. Otherwise block 1 would be sent
    // again meanwhile, and the running client would read that copy where it expects block 2.
    CEngineHarness harness({{"tftp.timeout", "2s"}});
    harness.setFile("f.bin", testBytes(1000));
    ASSERT_EQ(harness.start(), 0);
    CRawClient running;
    std::optional<CDatagram> one = ask(harness, running, CRawClient::request(1, "f.bin"));
    ASSERT_TRUE(one);
    harness.engine().pause();
    EXPECT_TRUE(harness.engine().isPaused());
    CRawClient late;
    EXPECT_FALSE(ask(harness, late, CRawClient::request(1, "f.bin")));
    EXPECT_TRUE(harness.log().has("Ignoring new transfer request while engine paused."));
    // 1000 bytes are blocks of 512 and 488, so the running transfer still needs its second block
    // and two acknowledgements after the pause.
    running.send(CRawClient::ack(1), one->from);
    std::optional<CDatagram> two = running.receive();
    ASSERT_TRUE(two);
    running.send(CRawClient::ack(2), two->from);
    EXPECT_TRUE(harness.waitIdle());
    EXPECT_TRUE(harness.log().has("successfully downloaded file '/srv/f.bin'"));
    harness.engine().resume();
    // The request made during the pause was dropped, not kept for later, so the client has to ask
    // again.
    EXPECT_TRUE(ask(harness, late, CRawClient::request(1, "f.bin")));
}

TEST(CTFTPServerControl, AnAbortEndsTheTransferByItsNextDeadline) {
    CEngineHarness harness({{"tftp.timeout", "300ms"}});
    harness.setFile("f.bin", testBytes(5000));
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    std::optional<CDatagram> one = ask(harness, client, CRawClient::request(1, "f.bin"));
    ASSERT_TRUE(one);
    // Zero stands for "no transfer seen"; the visitor below overwrites it with the id of the
    // single running transfer.
    uint32_t id = 0;
    harness.engine().forEachTransfer([&](const CState& state) { id = state.id(); });
    ASSERT_NE(id, 0u);
    // An id that belongs to no transfer is reported as false and leaves the running one alone.
    EXPECT_FALSE(harness.engine().abort(id + 1000));
    EXPECT_TRUE(harness.engine().abort(id));
    // The error may come as late as the 300 ms deadline, and it has to be the next packet: a
    // repeated block 1 would fail the opcode check.
    std::optional<CDatagram> error = client.receive(1000);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->opcode(), 5);
    EXPECT_EQ(error->block(), 0);
    EXPECT_EQ(error->errorText(), "Transfer aborted");
    EXPECT_TRUE(harness.waitIdle());
    EXPECT_TRUE(harness.log().has("is being aborted with error 'Transfer aborted'."));
    // Once the transfer has left the engine its id is unknown again, so a second abort finds
    // nothing.
    EXPECT_FALSE(harness.engine().abort(id));
    EXPECT_EQ(harness.openFiles(), 0u);
}

TEST(CTFTPServerControl, ShutdownEndsEveryTransferAndClosesItsFile) {
    CEngineHarness harness({{"tftp.timeout", "2s"}});
    harness.setFile("f.bin", testBytes(5000));
    ASSERT_EQ(harness.start(), 0);
    CRawClient uploader;
    std::optional<CDatagram> ack = ask(harness, uploader, CRawClient::request(2, "up.bin"));
    ASSERT_TRUE(ack);
    // A full block of 512 keeps the upload going, where a shorter one would end it. It is also
    // what opens the file, so the count of two open files below depends on it.
    uploader.send(CRawClient::data(1, std::string(512, 'u')), ack->from);
    // Takes the acknowledgement of block 1 off the socket, so that the next packet read after the
    // stop is the error.
    ASSERT_TRUE(uploader.receive());
    CRawClient downloader;
    ASSERT_TRUE(ask(harness, downloader, CRawClient::request(1, "f.bin")));
    EXPECT_EQ(harness.openFiles(), 2u);

    harness.stop();
    EXPECT_EQ(harness.engine().transferCount(), 0u);
    EXPECT_EQ(harness.engine().queuedCount(), 0u);
    EXPECT_EQ(harness.openFiles(), 0u);
    // The engine has already stopped here; the error packets were sent during the shutdown and
    // wait in the clients' sockets.
    for (CRawClient* client : {&uploader, &downloader}) {
        std::optional<CDatagram> error = client->receive(500);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->opcode(), 5);
    }
}

TEST(CTFTPServerControl, TheRulesSeeTheAddressTheRequestArrivedOn) {
    // A socket on the any-address: only the arrival address says 127.0.0.1.
    CEngineHarness harness({{"tftp.engine.listen_on", ""}, {"tftp.access.allow", "[$DST.IP() == $SRC.IP()]"}});
    harness.setFile("f.bin", "x");
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    std::optional<CDatagram> answer = ask(harness, client, CRawClient::request(1, "f.bin"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->opcode(), 3) << answer->errorText();
    // The file is one byte long, so its first block is also the last and one acknowledgement ends
    // the transfer.
    client.send(CRawClient::ack(1), answer->from);
    EXPECT_TRUE(harness.waitIdle());
}

TEST(CTFTPServerControl, AStartWithoutAUsableRootFails) {
    // A root that is empty, a pair of quotes or the whole file system is turned down at the start,
    // before any request can be served.
    for (const char* root : {"<unset>", "", "/", "\"\""}) {
        CEngineHarness harness({{"tftp.virtual_root", root}});
        EXPECT_EQ(harness.start(), 100) << root;
        EXPECT_TRUE(harness.log().has("Cannot read configuration file.")) << root;
    }
    // A syntax error is found at the start. An expression that parses but calls an unknown
    // function passes it and is refused at each request, as the table of refusals above shows.
    CEngineHarness broken({{"tftp.preprocessor", "[1 + (]"}});
    EXPECT_EQ(broken.start(), 100);
    EXPECT_TRUE(broken.log().has("(Cannot parse the 'preprocessor' key.)"));
}

TEST(CTFTPServerControl, TheStartAnnouncesThatPartialUploadsArePurged) {
    // The check ignores case, so "TRUE" turns purging on, but "yes" is not taken as true. The
    // "<unset>" row expects purging to be on as the default.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"<unset>", true}, {"TRUE", true}, {"false", false}, {"yes", false}};
    for (const auto& [value, announced] : cases) {
        CEngineHarness harness({{"tftp.upload.delete_partial", value}});
        ASSERT_EQ(harness.start(), 0) << value;
        // Counts exact matches at debug severity, so a line logged twice or at another severity
        // fails the test too.
        size_t debugLines = 0;
        for (const CRecordingLog::CLine& line : harness.log().lines())
            if (line.text == "Partial uploads will be automatically purged." && line.severity == hlx::CException::debug)
                ++debugLines;
        EXPECT_EQ(debugLines, announced ? 1u : 0u) << value;
    }
}

namespace {
// Records each published step as plain values, so the test can look at them after the transfer and
// its state are gone.
class CCollectingPublisher : public CIUDPPublisher {
public:
    // The state goes on changing after the call, so its name and status are copied while the event
    // is being handled. The lock is needed because the engine's thread adds entries and the test's
    // thread reads them.
    bool publish(CAppEventPtr event, uint32_t transferId) override {
        const CState* state = CStateEvent::stateEvent(event)->state();
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back({transferId, state->stateName(), state->status()});
        return true;
    }
    void subscribe(const hlx::CEndpoint&, const std::string&, const std::string&) override {}
    void unsubscribe(const hlx::CEndpoint&) override {}
    void archiveCount(hlx::CStringMap&) override {}
    void reserved() override {}
    void clearArchive() override {}
    struct CSeen {
        uint32_t id;
        std::string state;
        std::string status;
    };
    // Guards seen; hold it for any access while the engine can still publish.
    std::mutex lock;
    std::vector<CSeen> seen;
};
} // namespace

TEST(CTFTPServerControl, EveryServicingStepIsPublished) {
    // Declared before the harness, so it is destroyed after it: the engine holds its address and
    // may publish until the harness has gone.
    CCollectingPublisher publisher;
    CEngineHarness harness;
    harness.controller().publisher = CUDPPublisherPtr(&publisher);
    harness.setFile("f.bin", testBytes(600));
    ASSERT_EQ(harness.start(), 0);
    CRawClient client;
    std::optional<CDatagram> one = ask(harness, client, CRawClient::request(1, "f.bin"));
    ASSERT_TRUE(one);
    client.send(CRawClient::ack(1), one->from);
    std::optional<CDatagram> two = client.receive();
    ASSERT_TRUE(two);
    client.send(CRawClient::ack(2), two->from);
    // Wait first, lock second: holding the lock during the wait would block publish() and with it
    // the transfer being waited for.
    ASSERT_TRUE(harness.waitIdle());
    std::lock_guard<std::mutex> guard(publisher.lock);
    // The first block, the second, the completion, and once more as the transfer leaves the queue.
    ASSERT_EQ(publisher.seen.size(), 4u);
    // 600 bytes take two blocks, and after each the transfer waits for an acknowledgement, hence
    // two "need_ack" entries before the two "complete" ones.
    EXPECT_EQ(publisher.seen[0].state, "need_ack");
    EXPECT_EQ(publisher.seen[1].state, "need_ack");
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(publisher.seen[i].state, "complete");
        EXPECT_EQ(publisher.seen[i].status, "success");
        EXPECT_EQ(publisher.seen[i].id, publisher.seen[0].id);
    }
}
