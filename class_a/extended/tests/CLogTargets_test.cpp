/*
 * Checks the log targets: null, standard output, file, file with a computed name, local syslog and
 * remote syslog. Each gets its setting through reconfigure and then one message per output call,
 * and the tests read back the stream, file or datagram that results. A failing output throws, and
 * keepsEnabledAfter tells from that exception whether the target stays on. For the file and local
 * syslog targets, a lasting failure is an episode: the first loss throws, later ones are counted
 * in silence, and the next success first writes the count.
 */
#include "exp_eval/CExpEval.h"
#include "extended/CExtFileTarget.h"
#include "extended/CFileTarget.h"
#include "extended/CLocalSyslogTarget.h"
#include "extended/CLogFacility.h"
#include "extended/CNullTarget.h"
#include "extended/CRemoteSyslogTarget.h"
#include "extended/CStdOutTarget.h"
#include "log_test_support.h"
#include "test_support/FakeResolver.h"
#include "test_support/hlx_test.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using hlx::CException;
using hlx::test::caught;
using hlx::test::readFile;

namespace {

// One message with the fields that the lines show.
void write(hlx::CLogTarget& target, uint32_t severity, const std::string& text, uint32_t facility = 3) {
    // The fixed thread number and thread name are what linePattern expects. Facility 3 by default
    // gives the priorities checked below, for instance 3 * 8 + 3 = 27 for an error.
    target.output("host", "kestrel-test", 0x1a2c, "async-log", "extended", facility, severity, -1, 0, text);
}

std::string streamText(std::FILE* stream) {
    // Flushed first so that buffered text is in the file, then read from the start. The position
    // ends up behind the last byte.
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, n);
    return text;
}

// "[sev] [mm/dd/yy hh:mm:ss] [async-log] [0x1a2c] [extended] text"
std::string linePattern(const std::string& severity, const std::string& text, const std::string& module = "extended") {
    // The text goes into the pattern as it is, so callers must escape characters that mean
    // something in a regex, as the notices below do with their final dot.
    return "\\[" + severity +
           "\\] \\[\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\] \\[async-log\\] "
           "\\[0x1a2c\\] \\[" +
           module + "\\] " + text + "\n";
}

// Meant for regex_match, which has to use up its whole input: a match against a complete file also
// proves that the file holds nothing but this line.
std::regex commonLine(const std::string& severity, const std::string& text) {
    return std::regex(linePattern(severity, text));
}

} // namespace

TEST(LogFacility, NamesNumbersAndRefusals) {
    struct Case {
        const char* text;
        bool accepted;
        int32_t value;
    };
    const Case cases[] = {
        {"daemon", true, 3}, {"kern", true, 0},    {"USER", true, 1},    {"Mail", true, 2},    {"auth", true, 4},
        {"syslog", true, 5}, {"local0", true, 16}, {"LOCAL3", true, 19}, {"local7", true, 23}, {" local1 ", true, 17},
        {"12", true, 12},    {"0", true, 0},       {"23", true, 23},     {"24", false, 7},     {"-1", false, 7},
        {"3x", false, 7},    {"bogus", false, 7},  {"", false, 7},       {"local8", false, 7}, {"999", false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at 7, a value that no accepted text in the table gives, so 7 after a refusal
        // shows that the facility was left as it was.
        CLogFacility facility(7);
        EXPECT_EQ(facility.fromString(c.text), c.accepted);
        EXPECT_EQ(facility.value(), c.value);
    }
    EXPECT_EQ(CLogFacility().value(), 3);
    // A refused name in the constructor leaves the default, 3.
    EXPECT_EQ(CLogFacility(std::string("bogus")).value(), 3);
    EXPECT_EQ(CLogFacility(std::string("local3")).value(), 19);
    // The value 7 is written as a number, while 23 and 3 come back as names.
    EXPECT_EQ(CLogFacility(7).string(), "7");
    EXPECT_EQ(CLogFacility(23).string(), "local7");
    EXPECT_EQ(CLogFacility(3).string(), "daemon");
}

TEST(LogTarget, ControlCharactersAreEscaped) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // A raw newline would let a message pass for a second log line, so it is shown as \n. Tabs
    // stay, and so do bytes from 0x80 up, which keeps UTF-8 whole. The text with the zero byte
    // needs its length, 3 + 1 + 3 = 7, because a plain literal would end at that byte.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"tab\tstays", "tab\tstays"},
        {"x\n[error] forged", "x\\n[error] forged"},
        {"cr\rlf\n", "cr\\rlf\\n"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x1b[31mred", "\\x1B[31mred"},
        {"del\x7f", "del\\x7F"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hlx::CLogTarget::escapeText(c.text), c.shown);
}

TEST(LogTarget, NamesAndFlags) {
    hlx::CNullTarget null;
    EXPECT_EQ(null.name(), "null");
    EXPECT_TRUE(null.enabled());
    EXPECT_TRUE(null.owned());
    // The null target takes any setting and swallows any message; passing here means that neither
    // call throws.
    null.reconfigure("anything");
    write(null, CException::error, "gone");
    EXPECT_EQ(hlx::CStdOutTarget().name(), "stdout");
    EXPECT_EQ(hlx::CFileTarget().name(), "file");
    EXPECT_EQ(hlx::CLocalSyslogTarget("syslog").name(), "syslog");
    EXPECT_EQ(hlx::CRemoteSyslogTarget().name(), "rsyslog");
}

TEST(StdOutTarget, CommonLineAndRawMode) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    hlx::CStdOutTarget target(stream);
    struct Case {
        const char* setting;
        bool raw;
    };
    // The setting is compared without regard to case but otherwise exactly: a blank before it or
    // around the equals sign turns raw mode off. Each call replaces the mode, so "raw = true"
    // right after "RAW=TRUE" gives false.
    const Case cases[] = {{"", false},           {"raw=true", true},   {"RAW=TRUE", true},
                          {"raw = true", false}, {"raw=false", false}, {" raw=true", false}};
    for (const Case& c : cases) {
        target.reconfigure(c.setting);
        EXPECT_EQ(target.raw(), c.raw) << c.setting;
    }

    target.reconfigure("");
    write(target, CException::error, "first line");
    write(target, CException::audit, "second line");
    target.reconfigure("raw=true");
    write(target, CException::info, "bare text");
    const std::string text = streamText(stream);
    std::fclose(stream);
    // The + 1 keeps the newline with its line, because the pattern ends in one. What lies behind
    // the second newline is the raw output.
    const size_t firstEnd = text.find('\n') + 1;
    const size_t secondEnd = text.find('\n', firstEnd) + 1;
    EXPECT_TRUE(std::regex_match(text.substr(0, firstEnd), commonLine("error", "first line"))) << text;
    EXPECT_TRUE(std::regex_match(text.substr(firstEnd, secondEnd - firstEnd), commonLine("audit", "second line")))
        << text;
    // Raw mode drops the whole prefix and keeps the text and its newline.
    EXPECT_EQ(text.substr(secondEnd), "bare text\n");
}

TEST(StdOutTarget, RefusedWriteThrows) {
    // A stream opened for reading refuses every write, which gives a sure failure without filling
    // a disk.
    std::FILE* stream = std::fopen("/dev/null", "r");
    ASSERT_NE(stream, nullptr);
    hlx::CStdOutTarget target(stream);
    CException e = caught([&] { write(target, CException::error, "text"); });
    std::fclose(stream);
    EXPECT_EQ(e.message().formatted(), "Cannot write to the standard output.");
    EXPECT_EQ(e.where(), "CStdOutTarget::output");
}

TEST(FileTarget, AppendsOneLinePerMessageAndReopensEachTime) {
    hlx::test::CTempDir dir;
    // The mode of a new file depends on the umask, so it is fixed here and put back at the end.
    // With 022, a file made with 0640 keeps 0640, while one made with 0666 would show 0644.
    const mode_t previous = ::umask(022);
    const std::string path = dir.file("kestreld.log");
    hlx::CFileTarget target;
    target.reconfigure(path);
    EXPECT_EQ(target.fileName(), path);
    write(target, CException::warning, "one");
    write(target, CException::error, "two");
    std::string text = readFile(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_TRUE(std::regex_match(text.substr(0, text.find('\n') + 1), commonLine("warning", "one"))) << text;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // Moved away between messages, as log rotation does.
    ASSERT_EQ(::rename(path.c_str(), dir.file("kestreld.log.1").c_str()), 0);
    // Alone in a new file under the old name: the target noticed the move without being configured
    // again.
    write(target, CException::info, "three");
    EXPECT_TRUE(std::regex_match(readFile(path), commonLine("info", "three")));
    ::umask(previous);
}

TEST(FileTarget, Failures) {
    hlx::test::CTempDir dir;
    hlx::CFileTarget target;

    // A target without a name can be built; the missing name shows at the first message.
    CException e = caught([&] { write(target, CException::error, "text"); });
    EXPECT_EQ(e.message().formatted(), "Cannot open log file target.");
    EXPECT_EQ(e.reason().formatted(), "File name must be specified.");
    EXPECT_EQ(e.module(), "standard");
    EXPECT_EQ(e.where(), "CFileTarget::output");
    EXPECT_EQ(e.object(), &target);
    // False means the target should be switched off. A missing name or folder does not mend itself
    // between two messages, unlike the full disk further down.
    EXPECT_FALSE(target.keepsEnabledAfter(e));

    const std::string missing = dir.file("no/such/folder/x.log");
    target.reconfigure(missing);
    e = caught([&] { write(target, CException::error, "text"); });
    EXPECT_EQ(e.message().formatted(), "Cannot open log file '" + missing + "'.");
    // The system's error number travels in the exception, and the reason is the text that belongs
    // to it.
    EXPECT_EQ(e.errorCode(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(e.reason().formatted(), CException::errorText(ENOENT));
    EXPECT_EQ(e.module(), "standard");
    EXPECT_FALSE(target.keepsEnabledAfter(e));

    // A full disk passes: the target stays on.
    target.reconfigure("/dev/full");
    // On Linux every write to /dev/full fails with ENOSPC, though opening it works, so the failure
    // comes from the write and not from the open.
    e = caught([&] { write(target, CException::error, "text"); });
    EXPECT_EQ(e.message().formatted(), "Cannot write to log file '/dev/full'.");
    EXPECT_EQ(e.errorCode(), static_cast<uint32_t>(ENOSPC));
    EXPECT_TRUE(target.keepsEnabledAfter(e));
}

namespace {
// A file target on a disk with room for so many bytes more; a write that does not fit writes what
// fits, and the next one fails with ENOSPC.
class CFullDiskTarget : public hlx::CFileTarget {
public:
    // SIZE_MAX stands for no limit; a test sets a smaller number to fill the disk and puts
    // SIZE_MAX back to free it.
    size_t room = SIZE_MAX;

protected:
    ssize_t _write(int fd, const char* bytes, size_t length) override {
        // Tested before the real write, since writing 0 bytes would not fail. errno is set by hand
        // because no system call takes place, and the exception's error code comes from it.
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        // With room 20 and a line of 60 bytes, 20 are written and room drops to 0; the call for
        // the other 40 then fails. The target thus meets a short write first and the error second.
        const size_t fits = std::min(length, room);
        room -= fits;
        return hlx::CFileTarget::_write(fd, bytes, fits);
    }
};

// What one message does: "written", "reported" (thrown, target kept on) or "dropped".
std::string outcome(CFullDiskTarget& target, const std::string& text) {
    // A line dropped in silence returns normally and so counts as "written" here. The file's text
    // and the later notice tell the two apart.
    try {
        write(target, CException::error, text);
        return "written";
    } catch (const CException& e) {
        // rfind with position 0 looks at the start alone, which makes it a prefix test. Any other
        // failure comes back with its text, so a failed check shows what was thrown.
        return e.message().formatted().rfind("Cannot write to log file '", 0) == 0 &&
                       e.errorCode() == static_cast<uint32_t>(ENOSPC) && target.keepsEnabledAfter(e)
                   ? "reported"
                   : "failed: " + e.text();
    }
}
} // namespace

// A full disk is an episode: its first failed line is reported, the rest are dropped and counted, and
// the first line written after it says how many were lost; a line cut short is cut off the file.
TEST(FileTarget, AFullDiskLosesWholeLinesAndSaysHowMany) {
    hlx::test::CTempDir dir;
    const std::string path = dir.file("kestreld.log");
    CFullDiskTarget target;
    target.reconfigure(path);
    EXPECT_EQ(outcome(target, "one"), "written");
    // Room for part of the next line only.
    target.room = 20;
    // The severity and time alone take 27 characters, so 20 bytes are sure to cut the line short.
    EXPECT_EQ(outcome(target, "two"), "reported");
    // Dropped without a word.
    EXPECT_EQ(outcome(target, "three"), "written");
    EXPECT_EQ(outcome(target, "four"), "written");
    // The 20 bytes of "two" that reached the file are gone again; without that cut, the next line
    // would be glued to a fragment.
    EXPECT_TRUE(std::regex_match(readFile(path), commonLine("error", "one"))) << readFile(path);

    target.room = SIZE_MAX;
    EXPECT_EQ(outcome(target, "five"), "written");
    const std::string text = readFile(path);
    // The count is 3 because the reported line is lost as well: "two", "three" and "four". The
    // notice is a line of its own, a warning from the module "standard", placed before the line
    // that found room again.
    const std::regex lines(linePattern("error", "one") +
                           linePattern("warning", "3 log lines were not written to this file\\.", "standard") +
                           linePattern("error", "five"));
    EXPECT_TRUE(std::regex_match(text, lines)) << text;

    // The next failure begins a new episode, which is reported again.
    target.room = 0;
    // Reported, not dropped, because the successful "five" ended the earlier episode. With no room
    // at all nothing reaches the file, so its text stays the same.
    EXPECT_EQ(outcome(target, "six"), "reported");
    EXPECT_EQ(readFile(path), text);
}

// With no descriptor free (the limit lowered in a child process): the open file takes every line, also
// across a rotation, since the target closes the moved file before it opens the new one; a target that
// needs a new open loses the lines of that moment, reports the first failure only and stays on, and
// writes again once a descriptor is free, first the count of the lines lost; the next moment without
// one is reported again.
TEST(FileTarget, AMomentWithoutAFreeDescriptorLosesOnlyItsLines) {
    HLX_SKIP_WITHOUT_FREE_DESCRIPTORS_UNDER_UBSAN();
    hlx::test::CTempDir dir;
    const std::string path = dir.file("kestreld.log");
    const std::string other = dir.file("other.log");
    const std::string third = dir.file("third.log");
    // Lowering the limit would harm the other tests, hence the child process. Test assertions made
    // there would not reach this process, so each step returns its own number on failure and 0
    // means all passed. The files outlive the child and are checked afterwards.
    const int code = hlx::test::runInChild([&] {
        // EMFILE says that this process has used up its own descriptors. The exception must carry
        // it and must also let the target stay on.
        const auto failsForWantOfADescriptor = [](hlx::CFileTarget& target, const std::string& text) {
            try {
                write(target, CException::error, text);
            } catch (const CException& e) {
                return e.errorCode() == static_cast<uint32_t>(EMFILE) && target.keepsEnabledAfter(e);
            }
            return false;
        };
        // True means that nothing was thrown, so a line dropped in silence gives true as well.
        const auto writes = [](hlx::CFileTarget& target, const std::string& text) {
            try {
                write(target, CException::error, text);
                return true;
            } catch (const CException&) {
                return false;
            }
        };
        hlx::CFileTarget target;
        target.reconfigure(path);
        hlx::CFileTarget later;
        later.reconfigure(other);
        if (!writes(target, "before"))
            return 1;
        {
            // Descriptors run out from here to the end of the block. held() tells whether that
            // worked; if not, the steps below would prove nothing.
            hlx::test::CNoFreeDescriptor drought;
            if (!drought.held())
                return 2;
            // This target opened its file with "before", so it needs no new descriptor now.
            if (!writes(target, "during"))
                return 3;
            // The rename runs first, and the write follows only if it succeeded. Closing the moved
            // file frees the one descriptor that the new file then takes; opening before closing
            // would fail here.
            if (::rename(path.c_str(), (path + ".1").c_str()) != 0 || !writes(target, "rotated"))
                return 4;
            // This target has been configured but has not written yet, so its first message needs
            // an open, which fails.
            if (!failsForWantOfADescriptor(later, "lost"))
                return 5;
            // Same episode, so it is counted and not thrown: true although the line is lost.
            if (!writes(later, "lost again"))
                return 6;
        }
        // Two lines were lost, so this write opens the file, puts the notice with the count 2
        // first and then its own line.
        if (!writes(later, "back"))
            return 7;
        // A new name closes the open file first, which would free its descriptor.
        later.reconfigure(third);
        hlx::test::CNoFreeDescriptor again;
        if (!again.held())
            return 9;
        // Thrown again because "back" was written in between and closed the first episode.
        if (!failsForWantOfADescriptor(later, "lost at the next moment"))
            return 8;
        return 0;
    });
    EXPECT_EQ(code, 0);
    const std::string rotated = readFile(path + ".1");
    EXPECT_NE(rotated.find("] before\n"), std::string::npos) << rotated;
    EXPECT_NE(rotated.find("] during\n"), std::string::npos) << rotated;
    EXPECT_TRUE(std::regex_match(readFile(path), commonLine("error", "rotated"))) << readFile(path);
    EXPECT_TRUE(std::regex_match(readFile(other),
                                 std::regex(linePattern("warning", "2 log lines were not written to this file\\.",
                                                        "standard") +
                                            linePattern("error", "back"))))
        << readFile(other);
    // The open failed, so no file of that name was ever made.
    EXPECT_NE(::access(third.c_str(), F_OK), 0);
}

// The open file is kept, and left for the new one when its name leads elsewhere: moved away, deleted,
// or replaced by another file under the same name.
TEST(FileTarget, TheFileIsOpenedAgainWhenItsNameLeadsElsewhere) {
    hlx::test::CTempDir dir;
    const std::string path = dir.file("kestreld.log");
    hlx::CFileTarget target;
    target.reconfigure(path);
    write(target, CException::info, "one");
    write(target, CException::info, "two");
    std::string text = readFile(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);

    // The descriptor of a deleted file still takes writes, which would vanish without an error.
    // The target therefore has to look at the name, not wait for a failure.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    write(target, CException::info, "after the delete");
    EXPECT_TRUE(std::regex_match(readFile(path), commonLine("info", "after the delete")));

    // Replaced by rename, as a rotation by copy does.
    const std::string fresh = dir.file("fresh.log");
    {
        // The inner block closes the stream, so the text is in the file before it is renamed.
        std::ofstream out(fresh);
        out << "new file\n";
    }
    // The name exists before and after, but leads to a different file. Checking for existence
    // alone would miss this.
    ASSERT_EQ(::rename(fresh.c_str(), path.c_str()), 0);
    write(target, CException::info, "into the new file");
    text = readFile(path);
    // The line is added behind the text already there, so opening must not empty the file.
    EXPECT_EQ(text.rfind("new file\n", 0), 0u) << text;
    EXPECT_NE(text.find("] into the new file\n"), std::string::npos) << text;

    // Emptied in place, the file stays the one written to, at its end.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    // Writing on at the old offset would leave a run of zero bytes in front of the line, and the
    // match below would fail.
    write(target, CException::info, "after truncation");
    EXPECT_TRUE(std::regex_match(readFile(path), commonLine("info", "after truncation")));
}

namespace {
// Global because the evaluator takes a plain function, which cannot capture a counter from the
// test.
std::atomic<int> g_sequence{0};

// "name<n>.log", n counting up with every call.
void sequenceName(hlx::CExpEval*, hlx::CMultiVariant& result, hlx::CMultiVariant&) {
    // Counts up before use, so the first call after a reset to 0 gives name1.log.
    result.push_back(hlx::CVariant(hlx::CVariantType::kString, "name" + std::to_string(++g_sequence) + ".log"));
}
} // namespace

TEST(ExtFileTarget, PlainNamesAndExpressions) {
    hlx::test::CTempDir dir;
    hlx::CExpEval evaluator(nullptr);
    evaluator.registerFunction("TEST.SEQUENCE", &sequenceName);
    CExtFileTarget target(&evaluator);
    EXPECT_EQ(target.name(), "file");

    // Quotes around a name are taken off before the file is opened. The logged text keeps them,
    // which is why the second file is searched for a quote.
    for (const std::string& setting : {dir.file("plain.log"), "\"" + dir.file("quoted.log") + "\""}) {
        target.reconfigure(setting);
        write(target, CException::error, "to " + setting);
    }
    EXPECT_TRUE(std::regex_match(readFile(dir.file("plain.log")), commonLine("error", "to " + dir.file("plain.log"))));
    EXPECT_NE(readFile(dir.file("quoted.log")).find("] to \""), std::string::npos);

    // The name is computed anew for every message.
    target.reconfigure(" ['" + dir.path() + "/' + $TEST.SEQUENCE()] ");
    // Reset after the configuration, so the numbers count the evaluations made by the writes: "a"
    // goes to name1.log and "b" to name2.log.
    g_sequence = 0;
    write(target, CException::info, "a");
    write(target, CException::info, "b");
    EXPECT_TRUE(std::regex_match(readFile(dir.file("name1.log")), commonLine("info", "a")));
    EXPECT_TRUE(std::regex_match(readFile(dir.file("name2.log")), commonLine("info", "b")));

    // A value without text is no file name.
    target.reconfigure("[$UNKNOWN()]");
    CException e = caught([&] { write(target, CException::info, "lost"); });
    EXPECT_EQ(e.message().formatted(), "Cannot open log file target.");

    // Broken syntax, in contrast, is refused at once, while the setting is made.
    e = caught([&] { target.reconfigure("[(1]"); });
    EXPECT_EQ(e.message().formatted(), "Cannot parse expression '[(1]'.");
    EXPECT_EQ(e.object(), &target);
}

TEST(ExtFileTarget, WithoutEvaluatorOnlyPlainNames) {
    hlx::test::CTempDir dir;
    CExtFileTarget target(nullptr);
    target.reconfigure("\"" + dir.file("a.log") + "\"");
    EXPECT_EQ(target.fileName(), dir.file("a.log"));
    write(target, CException::error, "x");
    EXPECT_FALSE(readFile(dir.file("a.log")).empty());
    // "[1]" is well formed, but without an evaluator nothing can parse it, so any bracketed
    // setting fails here.
    CException e = caught([&] { target.reconfigure("[1]"); });
    EXPECT_EQ(e.message().formatted(), "Cannot parse expression '[1]'.");
}

TEST(LocalSyslogTarget, LevelsAndDelivery) {
    // Debug, audit and verbose all become 6 here, and a severity of 0, which is none of the named
    // ones, becomes 3. The remote target maps debug and verbose to 7 instead, so the two tables
    // must not be merged.
    const std::pair<uint32_t, int32_t> levels[] = {
        {CException::info, 6},
        {CException::warning, 4},
        {CException::error, 3},
        {CException::debug, 6},
        {CException::audit, 6},
        {CException::verbose, 6},
        {0, 3},
    };
    for (const auto& level : levels)
        EXPECT_EQ(hlx::CLocalSyslogTarget::level(level.first), level.second) << level.first;

    hlx::test::CTempDir dir;
    // The receiver has to exist before the first message, since sending to a path without a socket
    // fails.
    hlx::test::CDatagramReceiver daemon(dir.file("log"));
    hlx::CLocalSyslogTarget target("eventlog", "kestreld");
    // The default path holds until a setting replaces it.
    EXPECT_EQ(target.client().path(), "/dev/log");
    target.reconfigure(dir.file("log"));
    // The tag is the program's name, one word, not the application's name with its blank.
    target.output("host", "Halcyra Labs", 0x1a2c, "async-log", "extended", 16, CException::warning, -1, 0,
                  "disk almost full");
    const std::string got = daemon.receive();
    // The priority is facility times 8 plus level: 16 * 8 + 4 = 132. A day below 10 is padded with
    // a blank, hence the class of blank or digit.
    EXPECT_TRUE(std::regex_match(got, std::regex("<132>\\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d kestreld\\[" +
                                                 std::to_string(::getpid()) + "\\]: disk almost full")))
        << got;
    // Without one, the executable's file name.
    EXPECT_EQ(hlx::CLocalSyslogTarget("syslog").ident(), "hlx_extended_tests");

    // Without a daemon the message is dropped, the failure reported, and the target stays usable.
    hlx::CLocalSyslogTarget lonely("syslog", "kestrel-test");
    lonely.reconfigure(dir.file("nobody"));
    const CException e = caught([&] { write(lonely, CException::error, "dropped"); });
    EXPECT_TRUE(lonely.keepsEnabledAfter(e));
    EXPECT_EQ(lonely.client().dropped(), 1u);
}

namespace {

// What one message does to a local syslog target: "sent", "reported" (thrown, the target kept on) or
// the failure.
std::string sendOutcome(hlx::CLocalSyslogTarget& target, const std::string& text, uint32_t error) {
    // As with the file target, a line that is dropped and counted returns normally and reads as
    // "sent".
    try {
        write(target, CException::error, text);
        return "sent";
    } catch (const CException& e) {
        // The message must name the path in use, so a failure reported for another socket does not
        // pass as "reported".
        const std::string expected = "Cannot send to the system log '" + target.client().path() + "'.";
        return e.message().formatted() == expected && e.errorCode() == error && e.module() == "extended" &&
                       target.keepsEnabledAfter(e)
                   ? "reported"
                   : "failed: " + e.text();
    }
}

// "<PRI>Mmm dd hh:mm:ss kestrel-test[pid]: text"
bool isDatagram(const std::string& datagram, int32_t priority, const std::string& text) {
    // The start and the end are compared, and the time between them is left open because it
    // changes with every run.
    const std::string tail = " kestrel-test[" + std::to_string(::getpid()) + "]: " + text;
    // The size is tested before the subtraction below, which would wrap around for a datagram
    // shorter than the tail.
    return datagram.rfind("<" + std::to_string(priority) + ">", 0) == 0 && datagram.size() > tail.size() &&
           datagram.compare(datagram.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// A system log that is not there is an episode, under both names of the target: its first line is
// reported, the others are counted, and once the socket is made the lines flow again, led by the count.
// The next failure begins a new episode.
TEST(LocalSyslogTarget, AMissingSocketIsReportedOnceAndTheLinesAfterItAreCounted) {
    for (const char* name : {"syslog", "eventlog"}) {
        SCOPED_TRACE(name);
        hlx::test::CTempDir dir;
        const std::string path = dir.file("log");
        hlx::CLocalSyslogTarget target(name, "kestrel-test");
        target.reconfigure(path);
        // Nothing has made the socket yet, so the send fails with ENOENT. That is reported because
        // it is the first loss of the episode.
        EXPECT_EQ(sendOutcome(target, "one", ENOENT), "reported");
        EXPECT_EQ(sendOutcome(target, "two", ENOENT), "sent");
        EXPECT_EQ(sendOutcome(target, "three", ENOENT), "sent");
        {
            hlx::test::CDatagramReceiver daemon(path);
            // This one call sends two datagrams: the notice, then the line. The count is 3 because
            // "one" was lost too, although it was reported.
            EXPECT_EQ(sendOutcome(target, "four", 0), "sent");
            // Facility 3, the notice a warning (4), the line an error (3).
            EXPECT_TRUE(isDatagram(daemon.receive(), 28, "3 log lines were not sent to the system log."));
            // 3 * 8 + 3 = 27 for the error, against 3 * 8 + 4 = 28 for the notice.
            EXPECT_TRUE(isDatagram(daemon.receive(), 27, "four"));
            // The count is not repeated: the next datagram is the line itself.
            EXPECT_EQ(sendOutcome(target, "five", 0), "sent");
            EXPECT_TRUE(isDatagram(daemon.receive(), 27, "five"));
        }
        // The receiver ended with the block. ENOENT shows that its socket file went with it, and
        // the report shows that "four" had closed the first episode.
        EXPECT_EQ(sendOutcome(target, "six", ENOENT), "reported");
    }
}

// A daemon that does not read fills its socket: that too is an episode, which ends once it reads again.
TEST(LocalSyslogTarget, AFullSocketIsAnEpisodeToo) {
    hlx::test::CTempDir dir;
    hlx::test::CDatagramReceiver daemon(dir.file("log"));
    hlx::CLocalSyslogTarget target("syslog", "kestrel-test");
    target.reconfigure(dir.file("log"));
    int sent = 0;
    std::string outcome;
    // Sends until the first failure, which is not counted in sent. The bound of 10000 ends the
    // loop should the socket never fill. EAGAIN also shows that sending does not wait for the
    // reader; a waiting send would hang this test.
    while (sent < 10000 && (outcome = sendOutcome(target, "filler", EAGAIN)) == "sent")
        ++sent;
    ASSERT_EQ(outcome, "reported");
    ASSERT_GT(sent, 0);
    EXPECT_EQ(sendOutcome(target, "lost", EAGAIN), "sent");
    // Reads exactly as many datagrams as were sent, which empties the socket and shows that none
    // of the accepted lines is missing.
    for (int i = 0; i < sent; ++i)
        ASSERT_TRUE(isDatagram(daemon.receive(), 27, "filler"));
    EXPECT_EQ(sendOutcome(target, "through", 0), "sent");
    // Two lines are lost: the filler that met the full socket and was reported, and "lost", which
    // was dropped in silence.
    EXPECT_TRUE(isDatagram(daemon.receive(), 28, "2 log lines were not sent to the system log."));
    EXPECT_TRUE(isDatagram(daemon.receive(), 27, "through"));
}

TEST(RemoteSyslogTarget, SettingsGiveEndpoints) {
    FakeResolver resolver;
    // This name has two addresses, and the cases below expect the first, 127.0.0.9.
    resolver.forward["loghost"] = {"loghost.example", {"127.0.0.9", "::1"}};
    resolver.forward["v6host"] = {"", {"::1"}};
    struct Case {
        const char* setting;
        const char* endpoint;
    };
    // The port is 514 when none is given and also when it is 0. An IPv6 address stands in
    // brackets, which keeps its colons apart from the one before the port.
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1:514"},     {"127.0.0.1:1514", "127.0.0.1:1514"}, {"127.0.0.1:0", "127.0.0.1:514"},
        {"[::1]:1514", "[::1]:1514"},       {"loghost", "127.0.0.9:514"},         {"v6host", "[::1]:514"},
        {"loghost:1515", "127.0.0.9:1515"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        hlx::CRemoteSyslogTarget target;
        target.reconfigure(c.setting);
        EXPECT_EQ(target.endpoint().string(), c.endpoint);
    }

    hlx::CRemoteSyslogTarget target;
    CException e = caught([&] { target.reconfigure(""); });
    EXPECT_EQ(e.message().formatted(), "Cannot configure remote syslog target.");
    EXPECT_EQ(e.reason().formatted(), "No remote target specified.");
    EXPECT_EQ(e.module(), "standard");
    EXPECT_EQ(e.where(), "CRemoteSyslogTarget::reconfigure");
    // The resolver has no entry for this name, so there is no address to use, and the setting is
    // refused before any message is sent.
    e = caught([&] { target.reconfigure("nowhere.invalid"); });
    EXPECT_EQ(e.reason().formatted(), "Remote syslog target does not evaluate to a valid IP address.");
}

TEST(RemoteSyslogTarget, PriorityAndFormat) {
    const std::pair<uint32_t, int32_t> levels[] = {
        {CException::info, 6},  {CException::warning, 4}, {CException::error, 3},
        {CException::debug, 7}, {CException::audit, 6},   {CException::verbose, 7},
    };
    for (const auto& level : levels)
        EXPECT_EQ(hlx::CRemoteSyslogTarget::level(level.first), level.second) << level.first;

    // Made without a path, this receiver listens on a port, which the test asks for instead of
    // fixing a number that might be taken.
    hlx::test::CDatagramReceiver server;
    hlx::CRemoteSyslogTarget target;
    target.reconfigure("127.0.0.1:" + std::to_string(server.port()));
    write(target, CException::error, "local7 error", 23);
    const std::string got = server.receive();
    // 23 * 8 + 3 = 187. Unlike the local form, this one has a blank after the priority, the
    // weekday, the year and the host, and puts the application's name in brackets without a
    // process number.
    const std::regex shape("<187> \\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4} host \\[kestrel-test\\] "
                           "local7 error");
    EXPECT_TRUE(std::regex_match(got, shape)) << got;
    write(target, CException::verbose, "chatty", 3);
    // Verbose has level 7 here: 3 * 8 + 7 = 31. The audit below has level 6, which gives 30.
    EXPECT_EQ(server.receive().rfind("<31> ", 0), 0u);
    write(target, CException::audit, "audited", 3);
    EXPECT_EQ(server.receive().rfind("<30> ", 0), 0u);
}

namespace {
class CRefusingRemoteTarget : public hlx::CRemoteSyslogTarget {
protected:
    // Acts like a send that the system refused: errno holds the cause and -1 marks the failure, so
    // the test needs no unreachable network.
    ssize_t _send(const std::string&) override {
        errno = ENETUNREACH;
        return -1;
    }
};
} // namespace

TEST(RemoteSyslogTarget, RefusedSendThrows) {
    CRefusingRemoteTarget target;
    // Not configured yet: nothing to send to.
    write(target, CException::error, "ignored");
    // The write before this line did not throw, although _send refuses everything: without an
    // endpoint, output returns before it gets that far.
    target.reconfigure("127.0.0.1:1514");
    CException e = caught([&] { write(target, CException::error, "text"); });
    EXPECT_EQ(e.message().formatted(), "Cannot send to remote syslog target 127.0.0.1:1514.");
    // The errno left by _send arrives in the exception, so nothing in between may overwrite it.
    EXPECT_EQ(e.errorCode(), static_cast<uint32_t>(ENETUNREACH));
    EXPECT_EQ(e.module(), "standard");
    EXPECT_EQ(e.where(), "CRemoteSyslogTarget::output");
}
