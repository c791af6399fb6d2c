/*
 * Writes small spec files into a temporary folder, reads them through a collecting subclass, and
 * compares the records, header, log lines and exceptions that come out. The reader hands each
 * record to the subclass's hook together with a line number; the hook either stores it or throws,
 * which ends the read. The fixture gives a test one folder, one controller and one reader, so
 * records and log lines add up over several reads within a test. Tests that count records afresh
 * build their own collector on the same controller. The account test does its reads in child
 * processes, because it gives up root there.
 */
#include "extended/CSpecFileReader.h"
#include "test_support.h"

#include <cerrno>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using hlx::test::caught;
using hlx::test::CTempDir;
using hlx::test::CTestController;

namespace {

// Keeps every record it is given; refuses those that hold the key "bad".
class CCollector : public CSpecFileReader {
public:
    // The pattern picks the files read when an include names a folder: dir/notes.txt is left out
    // by it in the folder test below.
    explicit CCollector(CMasterController* controller) : CSpecFileReader(controller, "*.inc") {}

    // The number is the line on which the record ended: the blank line after it, or the last line
    // of the file if no blank line follows.
    std::vector<std::pair<std::string, unsigned>> records;

protected:
    void _processRecord(const std::string& record, unsigned line) override {
        // The throw comes before the record is stored, so a refused record leaves no trace in the
        // list.
        if (hlx::CStringMap(record).exists("bad"))
            HLX_THROW("CCollector::_processRecord", HLX_MSG("Refused record."), HLX_MSG("Test."));
        records.emplace_back(record, line);
    }
};

class SpecFileReader : public ::testing::Test {
protected:
    // Drops the line numbers, for tests that care about the order of records alone.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& [record, line] : reader.records)
            out.push_back(record);
        return out;
    }
    // Checks the module of every line logged so far, also of those whose severity does not match
    // and which are left out of the result.
    std::vector<std::string> logged(hlx::CException::severity_t severity) {
        std::vector<std::string> out;
        for (const hlx::test::CTestLog::CLine& l : controller.log.lines()) {
            EXPECT_EQ(l.module, "extended");
            if (l.severity == severity)
                out.push_back(l.text);
        }
        return out;
    }
    // The path is that of the file holding the include directive, also when the name was found by
    // reading an included folder.
    std::string including(const std::string& name, const std::string& path) {
        return "Including file " + name + " in spec file " + path + ".";
    }
    std::string recursive(const std::string& name, const std::string& path) {
        return "Include directive for file " + name + " in spec file " + path + " is recursive.";
    }

    CTempDir dir;
    CTestController controller;
    // Declared after the controller, since it is built with the controller's address and has to be
    // destroyed before it.
    CCollector reader{&controller};
};

} // namespace

// The first block of a file is its header. No blank line ends it here, so the whole file is header
// and the record hook is not called.
TEST_F(SpecFileReader, HeaderOnlyGivesNoRecords) {
    dir.write("main.spec", "# statements\nspec_name = main\ndescription=x\n");
    reader.execute(dir.path(), "main.spec");
    EXPECT_TRUE(reader.records.empty());
    EXPECT_EQ(reader.header().get("spec_name"), "main");
    EXPECT_EQ(reader.directory(), dir.path());
    EXPECT_EQ(controller.exceptionFacade()->size(), 0u);
}

// A blank line at the very start ends the header while it is still empty, and a comment does not
// fill it. The line spec_name=main then counts as a record, which with key=value makes two. Both
// are delivered before the missing key is reported.
TEST_F(SpecFileReader, EmptyHeaderIsReportedAfterTheRecords) {
    for (const char* leading : {"\n", "# only a comment\n\n"}) {
        CCollector fresh(&controller);
        dir.write("main.spec", std::string(leading) + "spec_name=main\n\nkey=value\n");
        hlx::CException e = caught([&] { fresh.execute(dir.path(), "main.spec"); });
        EXPECT_EQ(e.message().formatted(), "File " + dir.file("main.spec") + " is not a valid spec file.") << leading;
        EXPECT_EQ(e.reason().formatted(), "Missing header key 'spec_name'.");
        EXPECT_EQ(e.where(), "CSpecFileReader::execute");
        EXPECT_EQ(e.module(), "extended");
        EXPECT_EQ(e.errorCode(), 0u);
        EXPECT_EQ(fresh.records.size(), 2u) << leading;
        EXPECT_TRUE(fresh.header().empty());
    }
}

TEST_F(SpecFileReader, CommentsKeepARecordWholeAndCrLfEndsLines) {
    dir.write("main.spec", "spec_name=main\r\n\r\na=1\r\n  # between\r\n\tb = 2 \r\n\r\n\r\nc=3\r\n");
    reader.execute(dir.path(), "main.spec");
    ASSERT_EQ(reader.records.size(), 2u);
    EXPECT_EQ(reader.records[0], std::make_pair(std::string("a=1\nb = 2\n"), 6u));
    EXPECT_EQ(reader.records[1], std::make_pair(std::string("c=3\n"), 8u));
    EXPECT_EQ(reader.header().get("spec_name"), "main");
}

TEST_F(SpecFileReader, IncludesFileThenDirectoryInNameOrderThenTheRest) {
    const std::string main = dir.write("main.spec", "spec_name=main\ninclude= \"a.inc\" ,  \"dir\"\n\nrec=main\n");
    dir.write("a.inc", "# no header\n\nrec=a\n");
    const std::string sub = dir.mkdir("dir");
    // Written out of order on purpose of the check: names sort as text, where the dot comes before
    // the digit 0, giving 1.inc, 10.inc, 2.inc.
    for (const char* name : {"2.inc", "10.inc", "1.inc"})
        dir.write(std::string("dir/") + name, std::string("\nrec=") + name + "\n");
    dir.write("dir/notes.txt", "\nrec=txt\n");
    // A folder whose own name fits the pattern: it is neither read as a file nor searched, so
    // rec=deep must not turn up.
    dir.mkdir("dir/nested.inc");
    dir.write("dir/nested.inc/deep.inc", "\nrec=deep\n");

    reader.execute(dir.path(), "main.spec");
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"rec=a\n", "rec=1.inc\n", "rec=10.inc\n", "rec=2.inc\n", "rec=main\n"}));
    EXPECT_EQ(reader.records.back().second, 4u);
    EXPECT_EQ(logged(hlx::CException::debug),
              (std::vector<std::string>{including("a.inc", main), including("1.inc", main), including("10.inc", main),
                                        including("2.inc", main)}));
    // The header keeps the value as written, with its quotes and inner blanks.
    EXPECT_EQ(reader.header().get("include"), "\"a.inc\" ,  \"dir\"");
}

// A file comes out after its own includes. b.inc first reads c.inc, whose includes of b.inc and
// main.spec are both still being read and so are skipped with a warning; then follow rec=c, rec=b
// and, last of all, rec=main.
TEST_F(SpecFileReader, RecursiveIncludesAreSkippedAndEveryRecordIsReadOnce) {
    const std::string main = dir.write("main.spec", "spec_name=main\ninclude=self.inc, b.inc, dir\n\nrec=main\n");
    const std::string self = dir.write("self.inc", "include=self.inc\n\nrec=self\n");
    const std::string b = dir.write("b.inc", "include=c.inc\n\nrec=b\n");
    const std::string c = dir.write("c.inc", "include=b.inc, main.spec\n\nrec=c\n");
    dir.mkdir("dir");
    // Through the folder that holds it, under another spelling.
    const std::string x = dir.write("dir/x.inc", "include=../dir\n\nrec=x\n");

    reader.execute(dir.path(), "main.spec");
    EXPECT_EQ(texts(), (std::vector<std::string>{"rec=self\n", "rec=c\n", "rec=b\n", "rec=x\n", "rec=main\n"}));
    EXPECT_EQ(logged(hlx::CException::warning),
              (std::vector<std::string>{recursive("self.inc", self), recursive("b.inc", c), recursive("main.spec", c),
                                        recursive("x.inc", x)}));
}

TEST_F(SpecFileReader, RefusedRecordIsReportedWithItsFileAndLine) {
    dir.write("main.spec", "spec_name=main\ninclude=bad.inc\n\nrec=never\n");
    const std::string bad = dir.write("bad.inc", "\n\nbad=1\nk=2\n\nrec=after\n");
    hlx::CException e = caught([&] { reader.execute(dir.path(), "main.spec"); });
    EXPECT_EQ(e.message().formatted(), "Error processing spec file " + bad + " at line 5.");
    EXPECT_EQ(e.reason().formatted(), "Invalid record format.");
    EXPECT_EQ(e.where(), "CSpecFileReader::execute");
    EXPECT_EQ(e.module(), "extended");
    // Neither rec=after nor rec=never arrives: the exception ends the included file and the file
    // that includes it.
    EXPECT_TRUE(reader.records.empty());

    // The thrown exception tells the place in the spec file; the hook's own exception, with the
    // actual cause, is found in the controller's facade.
    CExceptionFacade* facade = controller.exceptionFacade();
    ASSERT_EQ(facade->size(), 1u);
    EXPECT_EQ(facade->outer().message().formatted(), "Refused record.");
    EXPECT_EQ(facade->outer().where(), "CCollector::_processRecord");
}

TEST_F(SpecFileReader, RefusedLastRecordNamesItsLastLine) {
    for (const char* end : {"", "\n"}) {
        CCollector fresh(&controller);
        const std::string main = dir.write("main.spec", std::string("spec_name=main\n\nok=1\n\nbad=1\nmore=2") + end);
        hlx::CException e = caught([&] { fresh.execute(dir.path(), "main.spec"); });
        EXPECT_EQ(e.message().formatted(), "Error processing spec file " + main + " at line 6.") << "end: " << end;
        EXPECT_EQ(fresh.records.size(), 1u);
    }
}

TEST_F(SpecFileReader, FileThatCannotBeOpened) {
    dir.write("main.spec", "spec_name=main\ninclude=missing.inc\n\nrec=main\n");
    dir.mkdir("folder.spec");
    // The second row opens main.spec well and fails on its include, so the path blamed differs
    // from the file asked for. The third names a folder, which is refused with EISDIR.
    struct {
        const char* file;
        const char* path;
        uint32_t code;
    } const cases[] = {
        {"absent.spec", "absent.spec", ENOENT},
        {"main.spec", "missing.inc", ENOENT},
        {"folder.spec", "folder.spec", EISDIR},
    };
    for (const auto& c : cases) {
        // The folder is passed with a trailing slash here and without one elsewhere; the reported
        // path has the same form either way.
        hlx::CException e = caught([&] { reader.execute(dir.path() + "/", c.file); });
        EXPECT_EQ(e.message().formatted(), "Cannot open spec file '" + dir.file(c.path) + "'.") << c.file;
        EXPECT_EQ(e.errorCode(), c.code) << c.file;
        EXPECT_EQ(e.where(), "CSpecFileReader::_readFile");
        EXPECT_EQ(e.module(), "extended");
    }
    // Holds for main.spec too, because includes are read before the file's own records.
    EXPECT_TRUE(reader.records.empty());
}

// Root's folder closed to the account: whether the file is there or not, the folder is what refuses it,
// also when a copy elsewhere could have been read; a file that the account may not read is blamed itself.
TEST_F(SpecFileReader, AFolderThatCannotBeSearchedIsBlamedForItsFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to take on another account";
    // The folders above the closed one must let the other account through, or they would be the
    // ones to refuse it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string closed = dir.mkdir("closed");
    dir.write("closed/main.spec", "spec_name=main\n\nrec=main\n");
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    const std::string other = dir.mkdir("other");
    dir.write("other/copy.spec", "spec_name=copy\n\nrec=copy\n");
    const std::string secret = dir.write("other/secret.spec", "spec_name=secret\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::function<void(CCollector&)> read;
        std::string message;
    };
    const std::string blamed = "Cannot search the folder '" + closed + "' for spec file ";
    const std::vector<Case> cases{
        {"a file that is there", [&](CCollector& r) { r.execute(closed, "main.spec"); }, blamed + "'main.spec'."},
        {"a file that is not", [&](CCollector& r) { r.execute(closed, "sql_statements.spec"); },
         blamed + "'sql_statements.spec'."},
        {"a copy in the other folder", [&](CCollector& r) { r.executeFromEither(closed, other, "copy.spec"); },
         blamed + "'copy.spec'."},
        {"a file it may not read", [&](CCollector& r) { r.execute(other, "secret.spec"); },
         "Cannot open spec file '" + secret + "'."},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The change of account cannot be undone, so each case gets its own process. The number
        // returned names the step that failed: 10 the account, 11 the message, 12 the full text or
        // error code, 13 the origin or a stray record, 14 no exception.
        const int result = hlx::test::runInChild([&] {
            // Groups go first and the user last: once the user is no longer root, the process may
            // not change its groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                return 10;
            CCollector child(&controller);
            try {
                cases[i].read(child);
            } catch (hlx::CException& e) {
                std::cerr << e.text() << std::endl;
                if (e.message().formatted() != cases[i].message)
                    return 11;
                if (e.text() != cases[i].message + " (Permission denied)" || e.errorCode() != EACCES)
                    return 12;
                return e.where() == "CSpecFileReader::_readFile" && child.records.empty() ? 0 : 13;
            }
            return 14;
        });
        EXPECT_EQ(result, 0);
    }
}

TEST_F(SpecFileReader, IncludesAreReadAndSkippedWithoutALogger) {
    // A controller without a log, so both the debug line for a.inc and the warning for the
    // recursive main.spec have nowhere to go.
    class CSilentController : public CTestController {
    public:
        CLog* logger() override { return nullptr; }
    } silent;
    CCollector quiet(&silent);
    dir.write("main.spec", "spec_name=main\ninclude=a.inc, main.spec\n\nrec=main\n");
    dir.write("a.inc", "\nrec=a\n");
    quiet.execute(dir.path(), "main.spec");
    // One record from a.inc and one from main.spec, read once although a.inc's neighbour in the
    // list is main.spec itself.
    EXPECT_EQ(quiet.records.size(), 2u);
}
