/*
 * Drives the asynchronous logger through its public calls and checks what arrives at recorders,
 * files, captured standard streams and datagram sockets. The usual path is to set keys on a host,
 * call configure, log, call sync and only then read, because a logger thread writes the lines.
 * Configured targets are made anew from the settings, while registered ones, such as the recorder,
 * stay across a configure. Tests that hold the logger thread have to release it before the host
 * goes away.
 */
#include "extended/CAsyncLog.h"
#include "extended/CConfigNames.h"
#include "log_test_support.h"
#include "platform/thread_id.h"
#include "standard/CStringMap.h"
#include "test_support.h"
#include "test_support/hlx_test.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using hlx::CException;
using hlx::test::caught;
using hlx::test::CLogHost;
using hlx::test::CRecorder;
using hlx::test::message;
using hlx::test::readFile;

namespace {

// A host whose configured targets write nowhere, with a recorder registered.
class CQuietHost : public CLogHost {
public:
    // The null target keeps the configured side silent, so the recorder shows what the logger
    // writes. It is registered before a test calls configure and therefore also sees the lines
    // that configure itself logs.
    CQuietHost() {
        set(hlx::CConfigNames::systemLogTargets(), "null");
        asyncLog.registerTarget(&recorder);
        // Registered by the tests that need it; never the logger's own.
        second.setOwned(false);
    }
    // Both recorders are members of this class and are destroyed before the base host with its
    // logger. The logger has to let go of them first, or its thread could write to a destroyed
    // target.
    ~CQuietHost() override {
        asyncLog.deregisterTarget(&recorder);
        asyncLog.deregisterTarget(&second);
    }

    CRecorder recorder;
    CRecorder second{"second"};
};

// Every line, facility local7, to the server as the host's only configured target.
void logEverythingToAsLocal7(CQuietHost& host, const hlx::test::CDatagramReceiver& server) {
    // Settings have no effect until configure reads them, so it comes last. The tests built on
    // this can work out priorities from facility number 23 and the severity.
    host.set(hlx::CConfigNames::systemLogTargets(), "rsyslog");
    host.set(hlx::CConfigNames::systemLogTargetRsyslog(), "127.0.0.1:" + std::to_string(server.port()));
    host.set(hlx::CConfigNames::systemLogLevels(), "*");
    host.set(hlx::CConfigNames::systemLogFacility(), "local7");
    host.asyncLog.configure();
}

} // namespace

TEST(AsyncLog, NothingIsLoggedBeforeRunOrAfterStop) {
    // Declared outside the inner block so that it outlives the host and can still be asked for its
    // calls at the end.
    CRecorder recorder;
    {
        CLogHost host;
        host.asyncLog.stop();
        host.asyncLog.log(CException::error, message("after stop"), 0);
        // After stop there is no logger thread to carry out the command, so the registration fails
        // with an exception instead of waiting for an answer.
        CException e = caught([&] { host.asyncLog.registerTarget(&recorder); });
        EXPECT_EQ(e.message().formatted(), "Failed to register a log target.");
        EXPECT_EQ(e.reason().formatted(), "Registration command failed.");
        EXPECT_EQ(e.where(), "CAsyncLog::registerTarget");
        // No context holds a target any more.
        host.asyncLog.deregisterTarget(&recorder);
        e = caught([&] { host.asyncLog.configure(); });
        EXPECT_EQ(e.reason().formatted(), "The logger is not running.");
    }
    // This logger gets no controller and is never run, so log and the level queries have to return
    // without needing either.
    CAsyncLog idle(nullptr, "never-run");
    idle.log(CException::error, message("before run"), 0);
    EXPECT_FALSE(idle.debugEnabled());
    EXPECT_FALSE(idle.verboseEnabled());
    EXPECT_EQ(idle.name(), "never-run");
    EXPECT_EQ(recorder.calls(), 0);
}

TEST(AsyncLog, TargetKinds) {
    CQuietHost host;
    std::unique_ptr<hlx::CStringMap> kinds(host.asyncLog.targetKinds());
    EXPECT_EQ(kinds->size(), 5u);
    EXPECT_EQ(kinds->get("null"), "A log target that discards all messages it receives");
    EXPECT_EQ(kinds->get("stdout"), "Displays log messages on the standard output device (stdout)");
    EXPECT_EQ(kinds->get("file"), "Writes log messages to a file");
    EXPECT_EQ(kinds->get("eventlog"), "Forwards log messages to the operating system's local event log");
    EXPECT_EQ(kinds->get("rsyslog"), "Forwards messages across the network to a remote syslog server");
    // The name "syslog" is accepted as a target in later tests, yet the list of kinds leaves it
    // out.
    EXPECT_FALSE(kinds->exists("syslog"));
}

TEST(AsyncLog, DefaultLevelsAndTheConfigureMessages) {
    CQuietHost host;
    host.asyncLog.configure();
    EXPECT_TRUE(host.asyncLog.debugEnabled());
    EXPECT_FALSE(host.asyncLog.verboseEnabled());
    EXPECT_FALSE(host.asyncLog.synchronous());
    host.asyncLog.log(CException::verbose, message("verbose message"), 0);
    host.asyncLog.log(CException::debug, message("debug message"), 0);
    // The error code is not part of the message: its system text is added in parentheses, which is
    // why the record is looked up below as "failed twice (...)".
    host.asyncLog.log(CException::error, message("failed %1").push("twice"), 5);
    host.sync();

    EXPECT_TRUE(host.recorder.has("Configuring log target 'null' with setting ''."));
    EXPECT_TRUE(host.recorder.has("The system is logging 'error,warning,info,audit,debug' to 'null,recorder'."));
    EXPECT_FALSE(host.recorder.has("verbose message"));
    EXPECT_TRUE(host.recorder.has("debug message"));
    CRecorder::CRecord record{};
    // The record is filled only when the text is found, so a miss has to end the test before the
    // fields are compared.
    ASSERT_NE(host.recorder.find("failed twice (" + CException::errorText(5) + ")", record), nullptr);
    EXPECT_EQ(record.severity, static_cast<uint32_t>(CException::error));
    EXPECT_EQ(record.appName, "kestrel-test");
    EXPECT_EQ(record.hostName, host.hostName());
    // The line carries the thread and task that called log, not the logger thread that wrote it.
    // The configuration lines checked below were logged by the logger thread itself and so belong
    // to "async-log".
    EXPECT_EQ(record.threadId, hlx::platform::threadId());
    EXPECT_EQ(record.taskName, "unregistered-task");
    EXPECT_EQ(record.module, "extended");
    EXPECT_EQ(record.facility, 3u);
    ASSERT_TRUE(host.recorder.find("Configuring log target 'null' with setting ''.", record));
    EXPECT_EQ(record.severity, static_cast<uint32_t>(CException::debug));
    EXPECT_EQ(record.taskName, "async-log");
    ASSERT_TRUE(
        host.recorder.find("The system is logging 'error,warning,info,audit,debug' to 'null,recorder'.", record));
    EXPECT_EQ(record.severity, static_cast<uint32_t>(CException::audit));
}

TEST(AsyncLog, LevelsFilter) {
    struct Case {
        const char* levels;
        bool debug;
        bool verbose;
        std::vector<std::string> arrive;
    };
    // The second case has a blank after its comma, which must not become part of the level's name.
    // The last shows that a level stands for itself alone: "debug" does not bring in the more
    // severe ones.
    const Case cases[] = {
        {"error,warning", false, false, {"error", "warning"}},
        {"info, verbose", false, true, {"info", "verbose"}},
        {"*", true, true, {"info", "warning", "error", "debug", "audit", "verbose"}},
        {"debug", true, false, {"debug"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        CQuietHost host;
        host.set(hlx::CConfigNames::systemLogLevels(), c.levels);
        host.asyncLog.configure();
        EXPECT_EQ(host.asyncLog.debugEnabled(), c.debug);
        EXPECT_EQ(host.asyncLog.verboseEnabled(), c.verbose);
        const std::pair<CException::severity_t, const char*> all[] = {
            {CException::info, "info"},   {CException::warning, "warning"}, {CException::error, "error"},
            {CException::debug, "debug"}, {CException::audit, "audit"},     {CException::verbose, "verbose"},
        };
        for (const auto& s : all)
            host.asyncLog.log(s.first, message(s.second), 0);
        host.sync();
        std::vector<std::string> arrived;
        // The six test messages are single words, while the lines that the logger writes about its
        // configuration contain blanks. Keeping only texts without a blank leaves the test's own
        // lines.
        for (const std::string& text : host.recorder.texts())
            if (text.find(' ') == std::string::npos)
                arrived.push_back(text);
        std::vector<std::string> expected;
        // The expected list follows the order of logging, not the order in the setting: for
        // "error,warning" it is "warning", then "error", because the loop above logs the warning
        // first. Comparing whole vectors thus checks the order of arrival as well as the filter.
        for (const auto& s : all)
            for (const std::string& wanted : c.arrive)
                if (wanted == s.second)
                    expected.push_back(wanted);
        EXPECT_EQ(arrived, expected);
    }
}

TEST(AsyncLog, TargetsFromTheConfiguration) {
    hlx::test::CTempDir dir;
    CQuietHost host;
    host.set(hlx::CConfigNames::systemLogTargets(), "stdout, file");
    host.set(hlx::CConfigNames::systemLogTargetFile(), dir.file("kestreld.log"));
    host.set(hlx::CConfigNames::systemLogTargetStdout(), "raw=true");
    testing::internal::CaptureStdout();
    host.asyncLog.configure();
    // The line comes from a thread with a registered name, so that the file's line can be checked
    // for "[worker]". The message holds a real line feed followed by what looks like the start of
    // another record; both targets have to keep it on one line.
    std::thread worker([&] {
        host.taskRegistry()->registerTask("worker");
        host.asyncLog.log(CException::warning, message("from the worker with\na forged [error] line"), 0);
        // The logger names the task when it writes the line.
        host.sync();
        host.taskRegistry()->deregisterTask();
    });
    worker.join();
    host.sync();
    const std::string out = testing::internal::GetCapturedStdout();

    // The names are listed in alphabetical order and include the registered recorder, although the
    // setting says "stdout, file".
    EXPECT_TRUE(host.recorder.has("The system is logging 'error,warning,info,audit,debug' to 'file,recorder,stdout'."));
    EXPECT_NE(out.find("from the worker with\\na forged [error] line\n"), std::string::npos) << out;
    const std::string file = readFile(dir.file("kestreld.log"));
    // Four backslashes in the source are two in the expression, which match one in the file: the
    // line feed was written as a backslash and an "n". The final line feed of the pattern is the
    // only real one.
    const std::regex line("\\[warning\\] \\[[^\\]]+\\] \\[worker\\] \\[0x[0-9a-f]+\\] \\[extended\\] "
                          "from the worker with\\\\na forged \\[error\\] line\n");
    std::smatch found;
    EXPECT_TRUE(std::regex_search(file, found, line)) << file;
}

TEST(AsyncLog, EmptyTargetsMeanStandardOutput) {
    CQuietHost host;
    host.set(hlx::CConfigNames::systemLogTargets(), "");
    testing::internal::CaptureStdout();
    host.asyncLog.configure();
    host.asyncLog.log(CException::error, message("shown on stdout"), 0);
    // Without the sync the capture could end before the logger thread has written the line.
    host.sync();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(host.recorder.has("The system is logging 'error,warning,info,audit,debug' to 'recorder,stdout'."));
    EXPECT_TRUE(std::regex_search(out, std::regex("\\[error\\] \\[[^\\]]+\\] \\[unregistered-task\\] \\[0x[0-9a-f]+\\] "
                                                  "\\[extended\\] shown on stdout\n")))
        << out;
}

// The file target of the first configure has to survive three refusals, one for an unknown target,
// one for a setting that a target turns down and one for an unknown level. Each leaves its
// exceptions in the facade, which is cleared before the next step so that the counts start from
// zero.
TEST(AsyncLog, RefusedConfigurationKeepsThePreviousTargets) {
    hlx::test::CTempDir dir;
    CQuietHost host;
    host.set(hlx::CConfigNames::systemLogTargets(), "file");
    host.set(hlx::CConfigNames::systemLogTargetFile(), dir.file("a.log"));
    host.asyncLog.configure();

    // The first name is a good one and the second is not: a configuration with one bad target is
    // refused as a whole, and the null target does not replace the file.
    host.set(hlx::CConfigNames::systemLogTargets(), "null,bogus");
    CException e = caught([&] { host.asyncLog.configure(); });
    EXPECT_EQ(e.message().formatted(), "Cannot create log target 'bogus'.");
    EXPECT_EQ(e.reason().formatted(), "Unknown target name.");
    EXPECT_EQ(e.where(), "CCmdConfigureLog::_createTarget");
    EXPECT_EQ(host.exceptionFacade()->size(), 1u);
    host.exceptionFacade()->clear();

    host.set(hlx::CConfigNames::systemLogTargets(), "rsyslog");
    host.set(hlx::CConfigNames::systemLogTargetRsyslog(), "");
    e = caught([&] { host.asyncLog.configure(); });
    EXPECT_EQ(e.message().formatted(), "Failed to configured log target 'rsyslog' with setting ''.");
    EXPECT_EQ(e.reason().formatted(), "Target failed to reconfigure.");
    EXPECT_EQ(e.module(), "extended");
    // Two exceptions this time: the inner one comes from the target and gives the cause, the outer
    // one from the logger names the target and its setting.
    ASSERT_EQ(host.exceptionFacade()->size(), 2u);
    EXPECT_EQ(host.exceptionFacade()->inner().message().formatted(), "Cannot configure remote syslog target.");
    host.exceptionFacade()->clear();

    host.set(hlx::CConfigNames::systemLogLevels(), "error,nonsense");
    e = caught([&] { host.asyncLog.configure(); });
    EXPECT_EQ(e.message().formatted(), "Cannot parse severity mask 'nonsense'.");
    host.exceptionFacade()->clear();

    // Written under the settings of the first configure, so the line is found in a.log only if
    // none of the refused attempts removed that target.
    host.asyncLog.log(CException::error, message("still to the file"), 0);
    host.sync();
    EXPECT_NE(readFile(dir.file("a.log")).find("] still to the file\n"), std::string::npos);
}

// Settings given in place of the configuration's (a console's change before it is stored): the logger
// takes them only when every target takes its setting. A refusal names the key of the setting that
// failed and leaves the targets, the levels and the facility as they were; the configuration itself is
// never read.
TEST(AsyncLog, GivenSettingsAreTakenWholeOrNotAtAll) {
    hlx::test::CDatagramReceiver server;
    CQuietHost host;
    logEverythingToAsLocal7(host, server);
    // A copy of the settings in force, from which each case starts. Changes to it never reach the
    // host's own settings.
    const hlx::CStringMap running(host.settings);
    // The datagram of the text, with its priority, comes; those before it are passed over.
    const auto received = [&server](const std::string& priority, const std::string& text) {
        for (std::string d = server.receive(); d != "<none>"; d = server.receive())
            if (d.size() > text.size() && d.substr(d.size() - text.size()) == text)
                return d.rfind(priority, 0) == 0;
        return false;
    };

    // In the first two cases rsyslog has a setting it can take and only the file target fails,
    // which shows that one refusal undoes the whole change. The last two name no targets, so the
    // rsyslog target of the running settings stays selected and gets the bad value.
    const struct {
        const char* lines;
        const char* key;
        const char* cause;
    } refused[] = {
        {"system.log.targets=rsyslog,file\nsystem.log.target.file=", "system.log.target.file",
         "File name must be specified."},
        {"system.log.targets=rsyslog,file\nsystem.log.target.file=[$SRC.IP( ==]", "system.log.target.file",
         "Expression does not evaluate."},
        {"system.log.target.rsyslog=", "system.log.target.rsyslog", "No remote target specified."},
        {"system.log.target.rsyslog=127.0.0.1:70000", "system.log.target.rsyslog",
         "Remote syslog target does not evaluate to a valid IP address."},
    };
    for (const auto& c : refused) {
        hlx::CStringMap settings(running);
        settings.merge(hlx::CStringMap(std::string(c.lines)));
        // Level and facility are changed to valid values along with the faulty setting. Had they
        // been taken in spite of the refusal, the verbose line below would be filtered out or
        // would carry another priority.
        settings.set(hlx::CConfigNames::systemLogLevels(), "error");
        settings.set(hlx::CConfigNames::systemLogFacility(), "local3");
        std::string key;
        caught([&] { host.asyncLog.configure(settings, key); });
        // The key is the caller's way to tell which setting was refused; the cause is read from
        // the innermost exception in the facade.
        EXPECT_EQ(key, c.key) << c.lines;
        EXPECT_EQ(host.exceptionFacade()->inner().reason().formatted(), c.cause) << c.lines;
        EXPECT_EQ(host.exceptionFacade()->outer().message().formatted().rfind("Failed to configured log target '", 0),
                  0u)
            << c.lines;
        host.exceptionFacade()->clear();
        // Still every level, still local7 (23 * 8 + 7), still the same server.
        EXPECT_TRUE(host.asyncLog.verboseEnabled()) << c.lines;
        host.asyncLog.log(CException::verbose, message("kept"), 0);
        EXPECT_TRUE(received("<191> ", "] kept")) << c.lines;
    }

    // The same change of level and facility without a faulty setting is taken. The key stays
    // empty, which marks success.
    hlx::CStringMap settings(running);
    settings.set(hlx::CConfigNames::systemLogLevels(), "error");
    settings.set(hlx::CConfigNames::systemLogFacility(), "local3");
    std::string key;
    host.asyncLog.configure(settings, key);
    EXPECT_EQ(key, "");
    EXPECT_FALSE(host.asyncLog.verboseEnabled());
    host.asyncLog.log(CException::error, message("taken"), 0);
    // Facility local3 is number 19 and an error is severity 3, so the priority is 19 * 8 + 3 =
    // 155.
    EXPECT_TRUE(received("<155> ", "] taken"));
    // The given settings now run the logger, but the host's stored configuration still has its old
    // facility.
    EXPECT_EQ(host.settings.get(hlx::CConfigNames::systemLogFacility()), "local7");
}

TEST(AsyncLog, FacilityTexts) {
    hlx::test::CDatagramReceiver server;
    CQuietHost host;
    logEverythingToAsLocal7(host, server);
    host.asyncLog.log(CException::error, message("local7 error"), 0);
    host.asyncLog.log(CException::verbose, message("local7 verbose"), 0);
    host.asyncLog.log(CException::info, message("client asked for 'a\nb'"), 0);
    host.sync();
    std::vector<std::string> got;
    // Reads until no datagram is left and keeps them all, so that the checks below do not depend
    // on the lines that configure logged in between.
    for (std::string d = server.receive(); d != "<none>"; d = server.receive(200))
        got.push_back(d);
    auto received = [&](const std::string& start, const std::string& end) {
        for (const std::string& d : got)
            if (d.rfind(start, 0) == 0 && d.size() >= end.size() && d.substr(d.size() - end.size()) == end)
                return true;
        return false;
    };
    const std::string app = " [kestrel-test] ";
    // Facility local7 is number 23, so an error (3) has the priority 23 * 8 + 3 = 187 and an info
    // line (6) has 190. Verbose has no syslog severity of its own and goes out as 7, the debug
    // severity, which gives 191.
    EXPECT_TRUE(received("<187> ", app + "local7 error"));
    EXPECT_TRUE(received("<191> ", app + "local7 verbose"));
    EXPECT_TRUE(received("<190> ", app + "client asked for 'a\\nb'"));

    // A facility that is neither a name nor a number up to 23 is refused with a warning.
    host.set(hlx::CConfigNames::systemLogFacility(), "local9");
    // Unlike an unknown target or level, an unknown facility does not make configure throw: the
    // previous one stays in force and the line still goes out with 187.
    host.asyncLog.configure();
    host.asyncLog.log(CException::error, message("still local7"), 0);
    host.sync();
    EXPECT_TRUE(
        host.recorder.has("The log facility 'local9' is unknown; the logger goes on with the facility 'local7'."));
    // Emptied so that the check below can only be met by a datagram that came after the second
    // configure.
    got.clear();
    for (std::string d = server.receive(); d != "<none>"; d = server.receive(200))
        got.push_back(d);
    EXPECT_TRUE(received("<187> ", app + "still local7"));
}

TEST(AsyncLog, EventLogTarget) {
    hlx::test::CTempDir dir;
    hlx::test::CDatagramReceiver daemon(dir.file("log"));
    CQuietHost host;
    // Two local targets with different sockets: "eventlog" has a receiver on its path, while
    // nothing listens on the path given to "syslog". The failure of one must not keep the line
    // from the other.
    host.set(hlx::CConfigNames::systemLogTargets(), "eventlog,syslog");
    host.set(hlx::CConfigNames::systemLogTargetEventlog(), dir.file("log"));
    host.set("system.log.target.syslog", dir.file("missing"));
    host.set(hlx::CConfigNames::systemLogFacility(), "user");
    // The time limit covers configure, the log call and the sync: a socket that is not there must
    // not make the logger wait for it.
    const auto start = std::chrono::steady_clock::now();
    host.asyncLog.configure();
    host.asyncLog.log(CException::warning, message("to the local log"), 0);
    host.sync();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Tagged with the program's name, which the base controller takes from the executable's file.
    const std::string tail = " hlx_extended_tests[" + std::to_string(::getpid()) + "]: to the local log";
    bool found = false;
    // The datagrams of the configuration may come first and are passed over. Facility user is
    // number 1 and a warning is severity 4, hence the priority 1 * 8 + 4 = 12.
    for (std::string d = daemon.receive(); d != "<none>" && !found; d = daemon.receive(200))
        found = d.rfind("<12>", 0) == 0 && d.size() > tail.size() && d.substr(d.size() - tail.size()) == tail;
    EXPECT_TRUE(found);
    // The target without a daemon reported its failure once and stayed on.
    int reported = 0;
    // Only the start of the text is compared, since the system's error text follows it in the same
    // line.
    for (const std::string& text : host.recorder.texts())
        reported += text.rfind("Cannot send to the system log '" + dir.file("missing") + "'.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(reported, 1);
}

namespace {

// The number of times the text is among the recorder's.
int timesRecorded(CRecorder& recorder, const std::string& text) {
    int times = 0;
    for (const std::string& recorded : recorder.texts())
        times += recorded == text ? 1 : 0;
    return times;
}

// The datagram's text after "<PRI>Mmm dd hh:mm:ss ident[pid]: ", with its priority.
std::string syslogText(const std::string& datagram, int32_t& priority) {
    // A datagram that does not have the expected form is returned whole with priority -1, so that
    // a failing comparison shows what arrived instead.
    priority = -1;
    const size_t close = datagram.find('>');
    const size_t colon = datagram.find("]: ");
    if (datagram.empty() || datagram[0] != '<' || close == std::string::npos || colon == std::string::npos)
        return datagram;
    // For "<28>Jan  1 00:00:00 ident[7]: flows" the closing bracket is at index 3, so two
    // characters are read and the priority is 28. The three characters of "]: " are skipped to
    // reach "flows".
    priority = std::stoi(datagram.substr(1, close - 1));
    return datagram.substr(colon + 3);
}

} // namespace

// Without the system log's socket, the syslog target reports its failure once to the other targets and
// stays on; every line it loses meanwhile is counted (the report as well, which it lost too), and once
// the socket is there the lines flow again, led by the count.
TEST(AsyncLog, ASyslogTargetWithoutItsSocketIsReportedOnceAndCountsWhatItLost) {
    hlx::test::CTempDir dir;
    const std::string path = dir.file("log");
    CQuietHost host;
    host.set(hlx::CConfigNames::systemLogTargets(), "syslog");
    host.set("system.log.target.syslog", path);
    // The recorder can show the failure, so nothing may go to standard error; the capture is
    // compared with an empty text after the socket has come back.
    testing::internal::CaptureStderr();
    host.asyncLog.configure();
    host.asyncLog.log(CException::error, message("lost"), 0);
    host.asyncLog.log(CException::info, message("lost as well"), 0);
    // The sync makes sure that the first lines were tried and lost before the socket is created
    // below. Without it they might still be queued and be delivered.
    host.sync();
    const std::string failure = "Cannot send to the system log '" + path + "'. (" + CException::errorText(ENOENT) + ")";
    EXPECT_EQ(timesRecorded(host.recorder, failure), 1);

    hlx::test::CDatagramReceiver daemon(path);
    host.asyncLog.log(CException::warning, message("flows"), 0);
    host.asyncLog.log(CException::error, message("flows on"), 0);
    host.sync();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(timesRecorded(host.recorder, failure), 1);
    // The syslog target had every line that the recorder has from its configuration on.
    const std::vector<std::string> texts = host.recorder.texts();
    // The expected count is taken from the recorder instead of being fixed. It runs from the line
    // that configures the syslog target up to, but not including, "flows": two configuration
    // lines, the failure report and the two lost lines make 5.
    size_t first = 0;
    while (first < texts.size() && texts[first].rfind("Configuring log target 'syslog'", 0) != 0)
        ++first;
    size_t flows = first;
    while (flows < texts.size() && texts[flows] != "flows")
        ++flows;
    ASSERT_LT(flows, texts.size());
    int32_t priority = 0;
    // Facility daemon (3): the notice a warning (4), then the lines as they are.
    EXPECT_EQ(syslogText(daemon.receive(), priority),
              std::to_string(flows - first) + " log lines were not sent to the system log.");
    // Facility 3 gives 3 * 8 + 4 = 28 for the notice and for the warning "flows", and 3 * 8 + 3 =
    // 27 for the error "flows on".
    EXPECT_EQ(priority, 28);
    EXPECT_EQ(syslogText(daemon.receive(), priority), "flows");
    EXPECT_EQ(priority, 28);
    EXPECT_EQ(syslogText(daemon.receive(), priority), "flows on");
    EXPECT_EQ(priority, 27);
}

// A target's failure that no other target can show (the others failed too, or discard their lines) goes
// to standard error, once, as a log line of the logger thread; it is not logged back to the target that
// lost it, so the count that the syslog target gives at its return holds only the lines logged.
TEST(AsyncLog, AFailureThatNoOtherTargetShowsGoesToStandardError) {
    hlx::test::CTempDir dir;
    const std::string socket = dir.file("log");
    const std::string file = dir.file("missing/kestreld.log");
    // The third case adds a null target, which takes each line without complaint but shows it to
    // nobody, so it must not count as a place where the failure was reported.
    const struct {
        const char* targets;
        std::string failure;
        const char* module;
    } cases[] = {
        {"syslog", "Cannot send to the system log '" + socket + "'. (" + CException::errorText(ENOENT) + ")",
         "extended"},
        {"file", "Cannot open log file '" + file + "'. (" + CException::errorText(ENOENT) + ")", "standard"},
        {"file,null", "Cannot open log file '" + file + "'. (" + CException::errorText(ENOENT) + ")", "standard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.targets);
        // A plain CLogHost, because the recorder of a CQuietHost would show the failure and
        // nothing would go to standard error.
        CLogHost host;
        host.set(hlx::CConfigNames::systemLogTargets(), c.targets);
        host.set("system.log.target.syslog", socket);
        host.set(hlx::CConfigNames::systemLogTargetFile(), file);
        testing::internal::CaptureStderr();
        host.asyncLog.configure();
        host.asyncLog.log(CException::error, message("lost"), 0);
        host.asyncLog.log(CException::error, message("lost again"), 0);
        host.sync();
        const std::string err = testing::internal::GetCapturedStderr();
        // The expression has to match the whole capture and allows one line feed, at its end. A
        // second report, for "lost again" for instance, would make it fail.
        EXPECT_TRUE(std::regex_match(err, std::regex("\\[error\\] \\[[^\\]]+\\] \\[async-log\\] \\[0x[0-9a-f]+\\] \\[" +
                                                     std::string(c.module) + "\\] [^\n]*\n")))
            << err;
        EXPECT_NE(err.find("] " + c.failure + "\n"), std::string::npos) << err;
        // Only the syslog target counts the lines it lost and tells the number on its return, so
        // the file cases end here.
        if (std::string(c.targets) != "syslog")
            continue;
        hlx::test::CDatagramReceiver daemon(socket);
        host.asyncLog.log(CException::error, message("flows"), 0);
        host.sync();
        int32_t priority = 0;
        // "Configuring log target ...", "The system is logging ...", "lost" and "lost again".
        EXPECT_EQ(syslogText(daemon.receive(), priority), "4 log lines were not sent to the system log.");
        EXPECT_EQ(syslogText(daemon.receive(), priority), "flows");
    }
}

// While held, the logger keeps a copy of each error line that no standard-output target shows, also
// of those that the levels leave out of the log, in the common form; the release gives them and ends
// the holding. A target on standard output already shows them, so nothing is kept then.
TEST(AsyncLog, HeldErrorsAreTheErrorLinesNoStandardOutputShows) {
    // Joins the lines without a separator, as each held line already ends with its own line feed.
    const auto held = [](const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += line;
        return text;
    };
    const std::string stamp = "\\[[^\\]]+\\] \\[unregistered-task\\] \\[0x[0-9a-f]+\\] ";
    CQuietHost host;
    // The second round leaves errors out of the log. The held text has to be the same in both
    // rounds, as holding does not depend on the levels.
    for (const char* levels : {"error,warning,info", "info"}) {
        SCOPED_TRACE(levels);
        host.set(hlx::CConfigNames::systemLogLevels(), levels);
        host.asyncLog.configure();
        const std::string logged = "one (" + CException::errorText(ENOENT) + ")";
        // The recorder keeps its lines over both rounds, so the check below uses the difference: 1
        // when errors are logged and 0 for "info".
        const int before = timesRecorded(host.recorder, logged);
        host.asyncLog.holdErrors();
        host.asyncLog.log(CException::error, message("one"), ENOENT);
        host.asyncLog.log(CException::warning, message("a warning is no error"), 0);
        CExceptionFacade* facade = host.exceptionFacade();
        // The chain mixes two errors with an information. Flushing it holds the two errors, inner
        // one first, and leaves the information out, so three lines are expected together with
        // "one".
        facade->push(hlx::test::makePointer("inner cause", "why"));
        facade->push(hlx::test::makePointer("just information", "", CException::info));
        facade->push(hlx::test::makePointer("outer failure"));
        facade->flush();
        // No sync comes before this call, so the held lines and the line in the recorder both have
        // to be complete when it returns.
        const std::string text = held(host.asyncLog.releaseHeldErrors());
        EXPECT_TRUE(std::regex_match(text, std::regex("\\[error\\] " + stamp + "\\[extended\\] one \\(" +
                                                      CException::errorText(ENOENT) + "\\)\n\\[error\\] " + stamp +
                                                      "\\[\\] inner cause \\(why\\)\n\\[error\\] " + stamp +
                                                      "\\[\\] outer failure\n")))
            << text;
        EXPECT_EQ(timesRecorded(host.recorder, logged) - before, std::string(levels) == "info" ? 0 : 1);
        // Released, nothing more is held.
        host.asyncLog.log(CException::error, message("after the release"), 0);
        EXPECT_TRUE(host.asyncLog.releaseHeldErrors().empty());
    }

    host.asyncLog.holdErrors();
    // Five lines more than may be held. The release gives the permitted number and one closing
    // line with the count of the rest, hence the expected size of the limit plus one.
    for (size_t i = 0; i < CLogTLS::kMaxHeldLines + 5; ++i)
        host.asyncLog.log(CException::error, message("many"), 0);
    const std::vector<std::string> many = host.asyncLog.releaseHeldErrors();
    ASSERT_EQ(many.size(), CLogTLS::kMaxHeldLines + 1);
    EXPECT_EQ(many.back(), "5 more error lines were logged.\n");

    host.set(hlx::CConfigNames::systemLogLevels(), "error");
    host.set(hlx::CConfigNames::systemLogTargets(), "stdout");
    testing::internal::CaptureStdout();
    host.asyncLog.configure();
    // Holding is asked for as before, but the configured stdout target already shows the error, so
    // the release has nothing to give and the line is found in the capture instead.
    host.asyncLog.holdErrors();
    host.asyncLog.log(CException::error, message("shown on standard output"), 0);
    EXPECT_EQ(held(host.asyncLog.releaseHeldErrors()), "");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("] shown on standard output\n"), std::string::npos) << out;
}

TEST(AsyncLog, FailingTargetIsDisabledAndReported) {
    hlx::test::CTempDir dir;
    CQuietHost host;
    host.set(hlx::CConfigNames::systemLogTargets(), "file");
    host.set(hlx::CConfigNames::systemLogTargetFile(), dir.file("missing/kestreld.log"));
    host.asyncLog.configure();
    // Set before the target is registered, so that the first line it is given already fails.
    host.second.fail = true;
    host.asyncLog.registerTarget(&host.second);

    host.asyncLog.log(CException::error, message("first"), 0);
    host.asyncLog.log(CException::error, message("second"), 0);
    host.sync();
    // One call for two lines: the failure switched the target off, and the second line was no
    // longer offered to it. The recorder still has both lines and the failure itself.
    EXPECT_EQ(host.second.calls(), 1);
    EXPECT_FALSE(host.second.enabled());
    EXPECT_TRUE(host.recorder.has("first"));
    EXPECT_TRUE(host.recorder.has("second"));
    EXPECT_TRUE(host.recorder.has("Test target failure. (On purpose.)"));
    CRecorder::CRecord record{};
    ASSERT_TRUE(host.recorder.find("Cannot open log file '" + dir.file("missing/kestreld.log") + "'. (" +
                                       CException::errorText(ENOENT) + ")",
                                   record));
    EXPECT_EQ(record.module, "standard");

    // The next configuration tries a configured target again; a registered one stays off.
    dir.mkdir("missing");
    // The directory exists now, and the file target made by this configure can open its file. The
    // failed recorder is not made anew and stays off, so its count of calls is still 1 after
    // "third".
    host.asyncLog.configure();
    host.asyncLog.log(CException::error, message("third"), 0);
    host.sync();
    EXPECT_NE(readFile(dir.file("missing/kestreld.log")).find("] third\n"), std::string::npos);
    EXPECT_EQ(host.second.calls(), 1);
}

// A moment without a free descriptor when the file target needs to open its file (here the lines
// after the logger read its settings again, which makes a new target): those lines are lost from the
// file, the failure is reported once to the other targets, and the file target writes the lines after
// it. Run in a child process, whose limit of open files is lowered.
TEST(AsyncLog, AFileTargetWithoutAFreeDescriptorWritesAgainOnceOneIsFree) {
    HLX_SKIP_WITHOUT_FREE_DESCRIPTORS_UNDER_UBSAN();
    hlx::test::CTempDir dir;
    const std::string path = dir.file("kestreld.log");
    // The child's exit code tells which step failed: 1 when the shortage could not be set up, 2
    // when the failure was not reported exactly once, 3 when the recorder lacks one of the lines,
    // and 0 when all is well.
    const int code = hlx::test::runInChild([&] {
        CQuietHost host;
        host.set(hlx::CConfigNames::systemLogTargets(), "file");
        host.set(hlx::CConfigNames::systemLogTargetFile(), path);
        {
            // The shortage lasts as long as this object. The sync inside the block makes the
            // logger try both lines before the descriptors are free again; without it they could
            // be written afterwards and the test would prove nothing.
            hlx::test::CNoFreeDescriptor drought;
            if (!drought.held())
                return 1;
            host.asyncLog.configure();
            host.asyncLog.log(CException::error, message("lost"), 0);
            host.asyncLog.log(CException::error, message("lost as well"), 0);
            host.sync();
        }
        // No configure comes in between: the target that failed has to open its file by itself
        // once a descriptor is free.
        host.asyncLog.log(CException::error, message("written"), 0);
        host.sync();
        const std::string failure =
            "Cannot open log file '" + path + "'. (" + CException::errorText(EMFILE) + ")";
        int reported = 0;
        for (const std::string& text : host.recorder.texts())
            reported += text == failure ? 1 : 0;
        if (reported != 1)
            return 2;
        return host.recorder.has("lost") && host.recorder.has("lost as well") && host.recorder.has("written") ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
    const std::string text = readFile(path);
    // Both lines from the shortage contain "lost", so this one search covers them.
    EXPECT_EQ(text.find("lost"), std::string::npos) << text;
    EXPECT_NE(text.find("] written\n"), std::string::npos) << text;
}

TEST(AsyncLog, ExceptionChains) {
    CQuietHost host;
    host.set(hlx::CConfigNames::systemLogLevels(), "error,warning");
    host.asyncLog.configure();
    // Four exceptions are pushed from the innermost to the outermost and written by one flush. The
    // levels let errors and warnings through, so the information drops out of the middle and the
    // others keep their order.
    CExceptionFacade* facade = host.exceptionFacade();
    facade->push(hlx::test::makePointer("inner cause", "why"));
    facade->push(hlx::test::makePointer("just information", "", CException::info));
    hlx::CException coded = hlx::test::makeException("with a code", "", CException::warning);
    coded.setErrorCode(2);
    facade->push(CExceptionFacade::pointer_t(coded.clone()));
    facade->push(hlx::test::makePointer("outer failure"));
    facade->flush();
    host.sync();
    std::vector<std::string> chain;
    // Leaves out the line in which the logger names its levels and targets, so that the chain
    // alone is compared.
    for (const std::string& text : host.recorder.texts())
        if (text.find("The system") == std::string::npos)
            chain.push_back(text);
    // A reason is added in parentheses after the message, and so is the text of an error code; the
    // last exception has neither and is written bare.
    const std::vector<std::string> expected = {"inner cause (why)", "with a code (" + CException::errorText(2) + ")",
                                               "outer failure"};
    EXPECT_EQ(chain, expected);
}

// A task that logs and leaves the registry before the logger thread writes its lines still has them
// under its name, for log lines and exception chains alike.
TEST(AsyncLog, LinesKeepTheTaskNameOfAThreadThatHasEnded) {
    CQuietHost host;
    host.asyncLog.configure();
    std::promise<void> released;
    // A shared future can be copied into the callback, which a plain one cannot.
    std::shared_future<void> release = released.get_future().share();
    // The callback runs on the logger thread, so waiting in it stops the writing of all lines that
    // are queued behind "hold".
    host.second.onOutput = [release](const std::string& text) {
        if (text == "hold")
            release.wait();
    };
    host.asyncLog.registerTarget(&host.second);
    host.asyncLog.log(CException::info, message("hold"), 0);
    // The thread has logged, left the registry and been joined before the logger is released. The
    // name "short-task" can then only come from what was stored with the lines when they were
    // logged.
    std::thread([&host] {
        host.taskRegistry()->registerTask("short-task");
        host.asyncLog.log(CException::audit, message("from the short task"), 0);
        CExceptionFacade* facade = host.exceptionFacade();
        facade->push(hlx::test::makePointer("failure of the short task"));
        facade->flush();
        host.taskRegistry()->deregisterTask();
    }).join();
    // Has to come before the sync, which would otherwise wait for a logger thread that is itself
    // waiting.
    released.set_value();
    host.sync();
    for (const char* text : {"from the short task", "failure of the short task"}) {
        CRecorder::CRecord record{};
        ASSERT_NE(host.recorder.find(text, record), nullptr) << text;
        EXPECT_EQ(record.taskName, "short-task") << text;
    }
}

TEST(AsyncLog, SynchronousMode) {
    CQuietHost host;
    host.set(hlx::CConfigNames::systemLogSynchronous(), "true");
    host.asyncLog.configure();
    EXPECT_TRUE(host.asyncLog.synchronous());
    // Written by the time the call returns, without a sync.
    for (int i = 0; i < 20; ++i) {
        // Repeated twenty times, since a single line could be written in time by chance even if
        // the call did not wait for it.
        host.asyncLog.log(CException::error, message("synchronous " + std::to_string(i)), 0);
        ASSERT_TRUE(host.recorder.has("synchronous " + std::to_string(i)));
    }
    EXPECT_TRUE(host.recorder.has("The system logger is in synchronous mode."));
    // The logger thread's own messages of a second configuration do not wait for themselves.
    host.asyncLog.configure();
    host.sync();
    EXPECT_EQ(host.asyncLog.dropped(), 0u);
}

// Four threads log 2000 lines each, and stop has to write all of them without a sync. The recorder
// lives outside the block, so it can be asked once more after the host is gone.
TEST(AsyncLog, StopWritesEverythingQueuedBefore) {
    CRecorder recorder;
    constexpr int kThreads = 4;
    constexpr int kMessages = 2000;
    {
        CLogHost host;
        host.set(hlx::CConfigNames::systemLogTargets(), "null");
        host.asyncLog.configure();
        // Registered after configure, so that the lines about the configuration do not reach it
        // and the total below is exact.
        host.asyncLog.registerTarget(&recorder);
        std::vector<std::thread> senders;
        for (int t = 0; t < kThreads; ++t)
            senders.emplace_back([&host, t] {
                for (int i = 0; i < kMessages; ++i)
                    host.asyncLog.log(CException::info, message("burst").push(t).push(i), 0);
            });
        // All senders are joined before stop, so each of their lines was logged before it. The
        // number of records must then be 4 * 2000 = 8000, with nothing dropped on the way.
        for (std::thread& sender : senders)
            sender.join();
        host.asyncLog.stop();
        host.asyncLog.log(CException::error, message("after stop"), 0);
        EXPECT_EQ(recorder.records().size(), static_cast<size_t>(kThreads * kMessages));
        EXPECT_EQ(host.asyncLog.dropped(), 0u);
    }
    EXPECT_FALSE(recorder.has("after stop"));
}

TEST(AsyncLog, LoggerThreadNeverWaitsForItsOwnFullQueue) {
    CQuietHost host;
    host.asyncLog.configure();
    constexpr int kOwnMessages = 3000;
    // On the logger thread: far more messages than its queue holds.
    host.second.onOutput = [&host](const std::string& text) {
        if (text != "trigger")
            return;
        for (int i = 0; i < kOwnMessages; ++i)
            host.asyncLog.log(CException::info, message("own"), 0);
    };
    host.asyncLog.registerTarget(&host.second);
    host.asyncLog.log(CException::info, message("trigger"), 0);
    // The first sync can be queued before the callback has logged its lines and so return ahead of
    // them; the second one comes behind them.
    host.sync();
    host.sync();
    int own = 0;
    for (const std::string& text : host.second.texts())
        own += text == "own" ? 1 : 0;
    // The sum shows that no line vanished without being counted, and the check after it that none
    // was dropped at all.
    EXPECT_EQ(own + static_cast<int>(host.asyncLog.dropped()), kOwnMessages);
    EXPECT_EQ(host.asyncLog.dropped(), 0u);
}

// A thread that never waits logs a flood while the logger thread is held (a slow disk, a stalled system
// log), and goes on at its own pace: its lines wait in the queue up to the limit of their memory, in order,
// and those beyond it are dropped and counted, which the logger tells once it writes again. Long texts count:
// fewer lines that carry a hostile name fit. Another thread's line waits for room instead, and is written.
TEST(AsyncLog, AHeldLoggerNeverHoldsAThreadThatNeverWaits) {
    const std::string longName(60000, 'n');
    for (const bool carriesName : {false, true}) {
        SCOPED_TRACE(carriesName ? "lines with a 60000-byte name" : "short lines");
        // Builds the same line for the same number each time, so that it serves both for sending
        // and for comparing afterwards.
        const auto line = [&](size_t i) {
            hlx::CMessage text(carriesName ? "line %1 %2" : "line %1");
            text.push(static_cast<unsigned int>(i));
            if (carriesName)
                text.push(longName);
            return text;
        };
        const size_t cost = CAsyncLog::queuedCost(line(0));
        ASSERT_GT(cost, carriesName ? longName.size() : 0u);
        const size_t fit = CAsyncLog::kMaxQueuedBytes / cost;
        ASSERT_GT(fit, 1u);

        CQuietHost host;
        host.asyncLog.configure();
        std::atomic<bool> holding{false};
        std::promise<void> released;
        std::shared_future<void> release = released.get_future().share();
        host.second.onOutput = [&holding, release](const std::string& text) {
            if (text != "hold")
                return;
            holding = true;
            release.wait();
        };
        host.asyncLog.registerTarget(&host.second);
        host.asyncLog.log(CException::info, message("hold"), 0);
        // Waits until the logger thread is inside the callback. Only then is "hold" out of the
        // queue and nothing else being taken from it, which the exact count of fitting lines
        // depends on.
        ASSERT_TRUE(hlx::test::waitUntil([&holding] { return holding.load(); }, 10000));

        constexpr size_t kBeyond = 100;
        const size_t total = fit + kBeyond;
        std::promise<void> sent;
        std::future<void> allSent = sent.get_future();
        std::thread sender([&host, &sent, &line, total] {
            // The setting applies to the thread that calls it, so it has to be made inside the
            // sender; the patient thread below goes without it.
            host.asyncLog.neverWaitOnThisThread();
            for (size_t i = 0; i < total; ++i)
                host.asyncLog.log(CException::debug, line(i), 0);
            sent.set_value();
        });
        // The result is kept and checked only after the release and the joins. An assertion that
        // left the test here would destroy running threads, which ends the program, and leave the
        // logger held.
        const bool onItsOwn = allSent.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        std::atomic<bool> patientDone{false};
        // As long as a line of the flood, so that it does not fit in what room is left.
        hlx::CMessage patientLine(carriesName ? "patient %1" : "patient");
        if (carriesName)
            patientLine.push(longName);
        const std::string patientText = patientLine.formatted();
        std::thread patient([&host, &patientDone, &patientLine] {
            host.asyncLog.log(CException::info, patientLine, 0);
            patientDone = true;
        });
        // Gives the patient thread time to reach its log call. If it is not done after that, it is
        // waiting for room in the full queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const bool patientWaited = !patientDone.load();
        // The release comes before the joins, as the patient thread can finish only when the
        // logger makes room again.
        released.set_value();
        sender.join();
        patient.join();
        ASSERT_TRUE(onItsOwn) << "a log call waited for the held logger";
        EXPECT_TRUE(patientWaited) << "a line was taken beyond the queue's limit";
        host.sync();

        std::vector<std::string> lines;
        for (const std::string& text : host.second.texts())
            if (text.rfind("line ", 0) == 0)
                lines.push_back(text);
        // The number and the order together show that the first lines up to the limit were kept,
        // and that the 100 after them were the ones dropped.
        ASSERT_EQ(lines.size(), fit);
        for (size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines[i], line(i).formatted());
        EXPECT_EQ(host.asyncLog.dropped(), kBeyond);
        const std::vector<std::string> texts = host.second.texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), patientText), texts.end());
        const auto notice =
            std::find(texts.begin(), texts.end(), "100 log lines were dropped while the logger's queue was full.");
        ASSERT_NE(notice, texts.end());
        // The notice was written after the last line of the flood that was kept, so the log shows
        // the gap at the place where the lines are missing.
        EXPECT_GT(notice, std::find(texts.begin(), texts.end(), lines.back()));

        // Caught up, the logger queues every line again.
        host.asyncLog.log(CException::debug, message("after"), 0);
        host.sync();
        EXPECT_EQ(host.second.texts().back(), "after");
        // The counter is a running total: it stays at 100 once lines are taken again, and is not
        // set back by the notice.
        EXPECT_EQ(host.asyncLog.dropped(), kBeyond);
    }
}

TEST(AsyncLog, RegisterAndDeregisterAtRunTime) {
    CQuietHost host;
    host.asyncLog.configure();
    host.asyncLog.log(CException::error, message("before"), 0);
    host.asyncLog.registerTarget(&host.second);
    host.asyncLog.log(CException::error, message("during"), 0);
    host.asyncLog.deregisterTarget(&host.second);
    host.asyncLog.log(CException::error, message("after"), 0);
    host.sync();
    // There is no sync between the calls, so this also checks their order: registering and
    // deregistering take effect between the lines logged before and after them, and the target
    // gets exactly the one in the middle.
    EXPECT_EQ(host.second.texts(), std::vector<std::string>{"during"});
    EXPECT_TRUE(host.recorder.has("after"));

    // A null target is refused. The exception thrown to the caller is the general one; the one
    // that the command left in the facade differs in its wording and is checked separately.
    CException e = caught([&] { host.asyncLog.registerTarget(nullptr); });
    EXPECT_EQ(e.message().formatted(), "Failed to register a log target.");
    EXPECT_EQ(e.reason().formatted(), "Registration command failed.");
    ASSERT_EQ(host.exceptionFacade()->size(), 1u);
    EXPECT_EQ(host.exceptionFacade()->outer().message().formatted(), "Failed to register log target.");
    // Cleared so that the deregistration below again finds exactly one exception.
    host.exceptionFacade()->clear();

    e = caught([&] { host.asyncLog.deregisterTarget(nullptr); });
    EXPECT_EQ(e.message().formatted(), "Failed to deregister a log target.");
    EXPECT_EQ(e.reason().formatted(), "Deregistration command failed.");
    EXPECT_EQ(e.where(), "CAsyncLog::deregisterTarget");
    ASSERT_EQ(host.exceptionFacade()->size(), 1u);
    EXPECT_EQ(host.exceptionFacade()->outer().reason().formatted(), "Invalid or unmanaged target.");
    host.exceptionFacade()->clear();
}

TEST(AsyncLog, FailuresDuringTheLastFlushAreStillWritten) {
    // Both recorders are declared before the host and so outlive it, including the last writes of
    // its logger thread.
    CRecorder recorder;
    CRecorder failing("failing");
    failing.setOwned(false);
    failing.fail = true;
    {
        CLogHost host;
        host.set(hlx::CConfigNames::systemLogTargets(), "null");
        host.asyncLog.configure();
        host.asyncLog.registerTarget(&recorder);
        host.asyncLog.registerTarget(&failing);
        host.asyncLog.log(CException::error, message("last words"), 0);
        // The failing target reports its error only while stop is writing the queue. That report
        // is a new line which arises during the flush, and it still has to reach the other
        // recorder before the logger ends.
        host.asyncLog.stop();
    }
    EXPECT_TRUE(recorder.has("last words"));
    EXPECT_TRUE(recorder.has("Test target failure. (On purpose.)"));
}
