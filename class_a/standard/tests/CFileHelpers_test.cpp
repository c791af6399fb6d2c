/*
 * Checks directory searches, path queries, a record-based text reader and a 64-bit file offset
 * against real files in a temporary directory. Searches fill a caller's vector, which is replaced
 * on success and left alone on failure. The reader is driven through a subclass that collects what
 * execute() hands to _processRecord(), together with the line number. The offset tests need no
 * files and cover parsing, splitting into halves and arithmetic at the limits.
 */
#include "standard/CException.h"
#include "standard/CFileOffset.h"
#include "standard/CFileReader.h"
#include "standard/CStat.h"
#include "test_support/hlx_test.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace hlx;
using hlx::test::caught;
using hlx::test::CTempDir;

namespace {

// Sorted, because the system returns directory entries in no particular order.
std::vector<std::string> names(const std::vector<CDirEnt>& entries) {
    std::vector<std::string> result;
    for (const CDirEnt& e : entries)
        result.push_back(e.name());
    std::sort(result.begin(), result.end());
    return result;
}

// Stores each record as it arrives, so a test can see which ones were delivered before a failure.
class CCollector : public CFileReader {
public:
    std::vector<std::pair<std::string, unsigned>> records;
    bool failOnSecond = false;

protected:
    void _processRecord(const std::string& record, unsigned line) override {
        // Throws before storing, so the vector still holds exactly one record after the second
        // call.
        if (failOnSecond && records.size() == 1)
            throw CException();
        records.emplace_back(record, line);
    }
};
} // namespace

TEST(CStat, FindFilesByModeAndCaseSensitivePattern) {
    CTempDir dir;
    dir.write("a.dll", "");
    dir.write("b.DLL", "");
    dir.write("c.txt", "");
    dir.mkdir("d.dll");
    // The link's target doesn't exist, so its type can't be determined by following it. It appears
    // in none of the results below, not even for "*".
    symlink("/nonexistent/target", (dir.path() + "/e.dll").c_str());

    // The old entry shows that a search replaces the vector's content instead of appending to it.
    std::vector<CDirEnt> entries{CDirEnt("old", "old", false)};
    CStat::findFiles(dir.path(), "*.dll", entries);
    // "b.DLL" fails on case, "d.dll" is a directory and "e.dll" a dangling link, which leaves one
    // match.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path(), dir.path() + "/a.dll");
    EXPECT_EQ(entries[0].name(), "a.dll");
    EXPECT_FALSE(entries[0].isDirectory());

    CStat::findDirectories(dir.path(), "*.dll", entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name(), "d.dll");
    EXPECT_TRUE(entries[0].isDirectory());

    CStat::findAll(dir.path(), "*", entries);
    // "." and ".." are reported too, so a caller that walks down the tree has to skip them.
    EXPECT_EQ(names(entries), (std::vector<std::string>{".", "..", "a.dll", "b.DLL", "c.txt", "d.dll"}));
    CStat::findAll(dir.path(), "[a-c].*", entries);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"a.dll", "b.DLL", "c.txt"}));
    CStat::findEntries(dir.path(), "*.dll", entries);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"a.dll", "d.dll"}));
    // With 3 as the last argument nothing matches, even for "*", and the entries of the previous
    // search are still removed.
    CStat::findFiles(dir.path(), "*", entries, 3);
    EXPECT_TRUE(entries.empty());
    // A trailing slash doubles in the paths, which the system accepts.
    CStat::findFiles(dir.path() + "/", "c.txt", entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path(), dir.path() + "//c.txt");
}

TEST(CStat, FindFilesRefusesWhatIsNotADirectory) {
    CTempDir dir;
    std::string file = dir.write("plain", "x");
    // A regular file, an empty path and a missing one all give the same reason.
    for (const std::string& path : {file, std::string(), dir.path() + "/missing"}) {
        std::vector<CDirEnt> entries{CDirEnt("kept", "kept", false)};
        CException e = caught([&] { CStat::findFiles(path, "*", entries); });
        EXPECT_EQ(e.text(), "Cannot stat '" + path + "'. (Not a directory.)");
        EXPECT_EQ(e.where(), "CStat::findFiles");
        EXPECT_EQ(e.className(), "static");
        // The directory is checked before the vector is touched, so the caller's entries survive
        // the exception.
        EXPECT_EQ(entries.size(), 1u);
    }
}

TEST(CStat, QueriesAndLocateDirectory) {
    CTempDir dir;
    std::string file = dir.write("f", "");
    EXPECT_FALSE(exists(""));
    EXPECT_TRUE(exists(file));
    EXPECT_TRUE(exists(dir.path()));
    EXPECT_FALSE(exists(dir.path() + "/none"));
    EXPECT_TRUE(isDirectory(dir.path()));
    EXPECT_FALSE(isDirectory(file));
    EXPECT_TRUE(isFile(file));
    EXPECT_FALSE(isFile(dir.path()));
    EXPECT_FALSE(isFile(""));

    dir.mkdir("conf");
    dir.mkdir("a");
    std::string deep = dir.mkdir("a/b");
    // With a null buffer getcwd() allocates the result, which is why it is freed at the end. The
    // working directory belongs to the whole process and must be restored for the tests that
    // follow.
    char* saved = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    std::string path = "conf";
    // From a/b the directory lies two levels up, at ../../conf. A limit of 2 isn't enough to reach
    // it, 3 is. The path is rewritten on success and left as it was on failure.
    EXPECT_FALSE(locateDirectory(path, 2));
    EXPECT_EQ(path, "conf");
    EXPECT_TRUE(locateDirectory(path, 3));
    EXPECT_EQ(path, "../../conf");
    std::string here = ".";
    // A path that exists as given is found even with a limit of 0.
    EXPECT_TRUE(locateDirectory(here, 0));
    EXPECT_EQ(here, ".");
    ASSERT_EQ(chdir(saved), 0);
    free(saved);
}

TEST(CDirEnt, ComparesByPath) {
    CDirEnt a("/x/a", "a", false);
    CDirEnt b("/x/ab", "other", true);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a != b);
    // Name and directory flag take no part in the comparison; both differ here and the entries are
    // still equal.
    EXPECT_TRUE(a == CDirEnt("/x/a", "different", true));
    CDirEnt empty;
    EXPECT_EQ(empty.path(), "");
    EXPECT_FALSE(empty.isDirectory());
}

TEST(CFileReader, JoinPath) {
    struct Row {
        const char* directory;
        const char* file;
        const char* joined;
    };
    // Blanks and slashes at the seam are trimmed and one slash is put in. If the directory is
    // empty or blank, the file is returned untouched, so "/abs/name" stays absolute and " name"
    // keeps its blank. The root directory keeps its slash.
    for (Row row : std::initializer_list<Row>{
             {"dir/ ", " /file", "dir/file"},
             {"conf/", "/msg.txt", "conf/msg.txt"},
             {"conf", "msg.txt", "conf/msg.txt"},
             {"", "name", "name"},
             {"", "/abs/name", "/abs/name"},
             {"  ", " name", " name"},
             {"/", "etc", "/etc"},
             {"/srv//", "//x", "/srv/x"},
         })
        EXPECT_EQ(CFileReader::joinPath(row.directory, row.file), row.joined) << row.directory << "|" << row.file;
}

TEST(CFileReader, RecordsAndTheirLineNumbers) {
    CTempDir dir;
    struct Row {
        const char* content;
        std::vector<std::pair<std::string, unsigned>> records;
    };
    for (const Row& row : std::vector<Row>{
             {"a=1\n# note\nb=2\n\n\nc=3", {{"a=1\nb=2\n", 4}, {"c=3\n", 6}}},
             {"# only\n\n  # comments\n\n", {}},
             {"", {}},
             {"a=1\r\nb = 2 \t\r\n\r\nc=3\r\n", {{"a=1\nb = 2\n", 3}, {"c=3\n", 4}}},
             {"  \t# indented comment\nx # y\n", {{"x # y\n", 2}}},
             {"\n\n  k=v\t\n", {{"k=v\n", 3}}},
         }) {
        dir.write("f.txt", row.content);
        // A new reader for each row, because the collected records would otherwise add up.
        CCollector reader;
        reader.execute(dir.path() + "/", "f.txt");
        EXPECT_EQ(reader.records, row.records) << row.content;
        EXPECT_EQ(reader.path(), dir.path() + "/f.txt");
        // directory() returns the argument as passed, trailing slash included, while path() has
        // the joined form with a single slash.
        EXPECT_EQ(reader.directory(), dir.path() + "/");
    }
}

TEST(CFileReader, Failures) {
    CTempDir dir;
    CCollector reader;
    CException e = caught([&] { reader.execute(dir.path(), "missing.txt"); });
    EXPECT_EQ(e.where(), "CFileReader::execute");
    EXPECT_EQ(e.text(), "Cannot open file '" + dir.path() + "/missing.txt'. (No such file or directory)");
    EXPECT_EQ(e.errorCode(), uint32_t(ENOENT));
    // Path and directory are set before the file is opened, so they can be reported after a
    // failure.
    EXPECT_EQ(reader.path(), dir.path() + "/missing.txt");
    EXPECT_EQ(reader.directory(), dir.path());

    // A read error is reported, not taken for the end of the file.
    dir.mkdir("sub");
    // Opening a directory for reading succeeds on Linux and only the read fails, which makes it a
    // simple way to provoke a read error.
    e = caught([&] { reader.execute(dir.path(), "sub"); });
    EXPECT_EQ(e.text(), "Cannot read file '" + dir.path() + "/sub'. (Is a directory)");
    EXPECT_EQ(e.errorCode(), uint32_t(EISDIR));

    dir.write("two.txt", "a=1\n\nb=2\n");
    CCollector failing;
    failing.failOnSecond = true;
    // An exception from _processRecord() leaves execute() unchanged, and reading stops there.
    EXPECT_THROW(failing.execute(dir.path(), "two.txt"), CException);
    EXPECT_EQ(failing.records.size(), 1u);
}

TEST(CFileOffset, TextAndArithmetic) {
    EXPECT_EQ(CFileOffset(-5).string(), "-5");
    // Parsing skips leading blanks, accepts a sign and stops at the first character that isn't a
    // digit. No digits give 0, and values out of range stick to the nearest limit.
    EXPECT_EQ(CFileOffset(std::string("12abc")).value(), 12);
    EXPECT_EQ(CFileOffset(std::string("abc")).value(), 0);
    EXPECT_EQ(CFileOffset(std::string(" \t-42")).value(), -42);
    EXPECT_EQ(CFileOffset(std::string("+7")).value(), 7);
    EXPECT_EQ(CFileOffset(std::string("-9223372036854775808")).value(), INT64_MIN);
    EXPECT_EQ(CFileOffset(std::string("99999999999999999999")).value(), INT64_MAX);
    EXPECT_EQ(CFileOffset(std::string("-99999999999999999999")).value(), INT64_MIN);
    CFileOffset parsed;
    // fromString() returns true even for "x", so its result can't be used to detect bad text.
    EXPECT_TRUE(parsed.fromString("x"));
    EXPECT_EQ(parsed.value(), 0);
    EXPECT_TRUE(parsed.assign("123"));
    EXPECT_EQ(parsed.toString(), "123");
    parsed = std::string("8");
    EXPECT_EQ(parsed, 8);

    const int64_t two31 = int64_t{1} << 31;
    EXPECT_EQ(CFileOffset(two31 + 5).low31(), 5);
    // low31() keeps the sign: -(2^31 + 3) gives -3, the remainder after dividing by 2^31.
    EXPECT_EQ(CFileOffset(-(two31 + 3)).low31(), -3);
    EXPECT_EQ(CFileOffset(-1).high(), -1);
    // -1 has all 64 bits set, so the signed upper half is -1 and the unsigned lower half
    // 4294967295.
    EXPECT_EQ(CFileOffset(-1).low(), 4294967295u);
    EXPECT_EQ(CFileOffset((int64_t{5} << 32) + 7).high(), 5);
    EXPECT_EQ(CFileOffset((int64_t{5} << 32) + 7).low(), 7u);

    CFileOffset seven(7);
    // The postfix forms return the old value and the prefix forms the new one. The value runs 7,
    // 8, 7, 6, then 6 + 10 - 1 = 15.
    EXPECT_EQ(seven++, 7);
    EXPECT_EQ(seven, 8);
    EXPECT_EQ(--seven, 7);
    EXPECT_EQ(seven--, 7);
    EXPECT_EQ(seven, 6);
    seven += 10;
    seven -= CFileOffset(1);
    EXPECT_EQ(seven, 15);
    EXPECT_EQ((seven + CFileOffset(5)).value(), 20);
    EXPECT_EQ((seven - CFileOffset(20)).value(), -5);
    EXPECT_TRUE(CFileOffset(1) < CFileOffset(2));
    EXPECT_TRUE(CFileOffset(-1) < CFileOffset(0));
    EXPECT_TRUE(CFileOffset(2) >= CFileOffset(2));
    EXPECT_TRUE(CFileOffset(3) != 4);
    CFileOffset max(INT64_MAX);
    // Incrementing wraps around to the smallest value, unlike text parsing, which stops at the
    // limit.
    EXPECT_EQ(++max, INT64_MIN);
}
