/*
 * Runs CConfig against real files in a temporary folder: settings are read from text, old names
 * are renamed, and the result is written back or merged with a second file. Tests on the
 * ConfigFile fixture share one folder and one config object, and check both the pairs in memory
 * and the bytes on disk. SeamReplacer, handed over with setFileReplacer, passes each file call on
 * to the real replacer or refuses it with an errno, which drives the failure paths. Notices
 * gathers the warnings that a write raises on its way.
 */
#include "extended/CConfig.h"
#include "test_support/hlx_test.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using hlx::CConfig;
using hlx::test::readFile;

using hlx::test::CTempDir;

namespace {
using pairs_t = std::vector<std::pair<std::string, std::string>>;

// The map iterates in key order with equal keys in the order they were added, so expected lists
// are sorted by key and not by their place in the file.
pairs_t pairsOf(const hlx::CStringMap& map) {
    return pairs_t(map.begin(), map.end());
}

// The names in the folder, sorted, each followed by a blank.
std::string listing(const CTempDir& dir) {
    // A directory iterator gives names in no fixed order; the set sorts them so that the result
    // can be compared with a literal. Folders are named but not entered, and a temporary file left
    // behind would show up as an extra name.
    std::set<std::string> sorted;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        sorted.insert(entry.path().filename().string());
    std::string names;
    for (const std::string& name : sorted)
        names += name + " ";
    return names;
}

// Makes chosen file calls fail, and writes at most a few bytes per call so partial writes are exercised.
class SeamReplacer : public hlx::CFileReplacer {
public:
    // Each value is its own bit, so that failures can be combined: kTempDenied | kInPlace refuses
    // both the new file and the rewrite of the old one.
    enum fail_t : unsigned { kNone = 0, kTempDenied = 1, kWrite = 2, kFsync = 4, kRename = 8, kInPlace = 16 };
    // Read at each call, so a test that keeps its pointer to the seam can switch failures on or
    // off after the config has received it.
    unsigned fail = kNone;
    int renames = 0;

protected:
    // Refusing here, before the base class runs, means that no temporary file comes into being at
    // all.
    int _createTemp(std::string& pathTemplate) override {
        if (fail & kTempDenied) {
            errno = EACCES;
            return -1;
        }
        return CFileReplacer::_createTemp(pathTemplate);
    }
    int _openInPlace(const std::string& path) override {
        if (fail & kInPlace) {
            errno = EACCES;
            return -1;
        }
        return CFileReplacer::_openInPlace(path);
    }
    ssize_t _write(int fd, const char* data, size_t size) override {
        if (fail & kWrite) {
            errno = ENOSPC;
            return -1;
        }
        // The cap forces the caller to loop on short counts: "a=2" and its newline are 4 bytes and
        // need at least two calls, 3 and then 1. A caller that took the first count for the whole
        // would leave a truncated file.
        return CFileReplacer::_write(fd, data, std::min<size_t>(size, 3));
    }
    int _fsync(int fd) override {
        if (fail & kFsync) {
            errno = EIO;
            return -1;
        }
        return CFileReplacer::_fsync(fd);
    }
    int _rename(const std::string& from, const std::string& to) override {
        // Counted before the failure check, so refused renames count too; zero means that no
        // rename was even tried.
        ++renames;
        if (fail & kRename) {
            errno = EXDEV;
            return -1;
        }
        return CFileReplacer::_rename(from, to);
    }
};

// The handler captures this object by pointer, so it must stay in place and outlive every write
// that may raise a notice.
struct Notices {
    std::vector<std::string> texts;
    CConfig::notice_t handler() {
        return [this](hlx::CException::severity_t severity, const hlx::CMessage& message) {
            // The severity is checked here, inside the callback, so tests need only compare the
            // texts.
            EXPECT_EQ(severity, hlx::CException::warning);
            texts.push_back(message.formatted());
        };
    }
};

class ConfigFile : public ::testing::Test {
protected:
    // The null path leaves the config without a file; the first read or write that is given a path
    // supplies it.
    ConfigFile() : config("1.0", "b42", nullptr) {}

    // The name is the same every time, so a second call in one test overwrites the earlier text;
    // the full path is returned.
    std::string file(const std::string& text) { return dir.write("kestreld.conf", text); }

    // Declared before the config, so the folder object is built first and destroyed last.
    CTempDir dir;
    CConfig config;
};
} // namespace

// Null arguments must become empty strings, since building a std::string straight from a null
// pointer is undefined.
TEST(CConfig, ConstructionKeepsTextsAndNullLeavesThemEmpty) {
    const CConfig config("1.2", "b7", "/etc/k.conf");
    EXPECT_EQ(config.version(), "1.2");
    EXPECT_EQ(config.build(), "b7");
    EXPECT_EQ(config.path(), "/etc/k.conf");
    EXPECT_TRUE(config.empty());
    const CConfig none(nullptr, nullptr, nullptr);
    EXPECT_EQ(none.version(), "");
    EXPECT_EQ(none.build(), "");
    EXPECT_EQ(none.path(), "");
}

// Only the first '=' separates, so "a=b=c" gives the key "a" and the value "b=c". A '#' has no
// special meaning, keys differ by case, a line without '=' is a key with an empty value, and the
// last line needs no newline.
TEST_F(ConfigFile, ReadSplitsEachLineAtTheFirstEqualsSign) {
    const struct {
        const char* text;
        pairs_t expected;
    } cases[] = {
        {"  key  =  value  \n", {{"key", "value"}}},
        {"\tkey\t=\tvalue\t\n", {{"key", "value"}}},
        {"a=b=c\n", {{"a", "b=c"}}},
        {"rule = [ $IP() == '10.0.0.1' ]\n", {{"rule", "[ $IP() == '10.0.0.1' ]"}}},
        {"lonely line\n", {{"lonely line", ""}}},
        {"k=\n", {{"k", ""}}},
        {"\n\n\n", {}},
        {"a=1\r\nb=2\r\n\r\n", {{"a", "1"}, {"b", "2"}}},
        {"last=line without end", {{"last", "line without end"}}},
        {"# no comments=here\n", {{"# no comments", "here"}}},
        {"Port=1\nport=2\n", {{"Port", "1"}, {"port", "2"}}},
    };
    // Each case rewrites the same file and reads it into the same config, which works because a
    // read drops the pairs of the case before.
    for (const auto& c : cases) {
        ASSERT_TRUE(config.read(file(c.text))) << c.text;
        EXPECT_EQ(pairsOf(config), c.expected) << c.text;
    }
}

// Blanks, tabs and carriage returns in any order leave both ends of a key and of a value, so that a pair
// that a line gives, written back, reads as the same pair: the request of a console and the next start
// see one key and one value.
TEST_F(ConfigFile, ALineReadsAsItsPairWrittenBackReads) {
    // Trimming covers blank, tab and carriage return and nothing else: "\v" and "\f" stay at the
    // ends, and a "\r" inside a key or value stays too. Replacing the trim with an isspace test
    // would break the "\vkey=value\f" row. An empty key is still a pair, while a line of nothing
    // but trimmed characters is not.
    const struct {
        const char* line;
        bool pair;
        const char* key;
        const char* value;
    } cases[] = {
        {"\t system.plugins=nosuch", true, "system.plugins", "nosuch"},
        {"tftp.transfer_port \t=70000", true, "tftp.transfer_port", "70000"},
        {" \t key \t = \t value \t ", true, "key", "value"},
        {"rule=[$SRC.IP( ==]\r", true, "rule", "[$SRC.IP( ==]"},
        {"rule=[x]\t \t", true, "rule", "[x]"},
        {"file=/var/log/k.log\r \t\r", true, "file", "/var/log/k.log"},
        {"a\rb=c\rd", true, "a\rb", "c\rd"},
        {"\r\tlonely \t", true, "lonely", ""},
        {" = nothing", true, "", "nothing"},
        {"=", true, "", ""},
        {"a==b", true, "a", "=b"},
        {"\vkey=value\f", true, "\vkey", "value\f"},
        {"   ", false, "", ""},
        {" \t\r\t", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        // The filler shows that readLine assigns both outputs: for "\r\tlonely \t" the value must
        // become empty and not stay "unset".
        std::string key = "unset";
        std::string value = "unset";
        EXPECT_EQ(CConfig::readLine(c.line, key, value), c.pair) << c.line;
        if (!c.pair)
            continue;
        EXPECT_EQ(key, c.key) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
        std::string again;
        std::string valueAgain;
        // Joining with a bare '=' is unambiguous because a key from readLine cannot contain one; a
        // value may, as "a" and "=b" join to "a==b" and split back the same way.
        EXPECT_TRUE(CConfig::readLine(key + "=" + value, again, valueAgain)) << c.line;
        EXPECT_EQ(again, key) << c.line;
        EXPECT_EQ(valueAgain, value) << c.line;

        // The file gives the same pair, and so does the file written back.
        ASSERT_TRUE(config.read(file(std::string(c.line) + "\n"))) << c.line;
        // The parentheses around pairs_t{...} are needed: the preprocessor does not group by
        // braces and would take the commas inside as separators of macro arguments.
        EXPECT_EQ(pairsOf(config), (pairs_t{{c.key, c.value}})) << c.line;
        // Without an argument, write and read both use the path remembered from the read above.
        ASSERT_TRUE(config.write());
        ASSERT_TRUE(config.read());
        EXPECT_EQ(pairsOf(config), (pairs_t{{c.key, c.value}})) << c.line;
    }
    ASSERT_TRUE(config.read(file(" \t \n\t\r\n")));
    EXPECT_TRUE(config.empty());
}

TEST_F(ConfigFile, DuplicatesAreKeptAndTheFirstWins) {
    ASSERT_TRUE(config.read(file("k=1\nother=x\nk=2\n")));
    EXPECT_EQ(config.get("k"), "1");
    EXPECT_EQ(config.count("k"), 2u);
    // The file is written in key order, so "k=2" moves up beside "k=1" and ahead of "other=x"; the
    // two equal keys keep their order, which keeps the first one winning at the next read.
    ASSERT_TRUE(config.write());
    EXPECT_EQ(readFile(config.path()), "k=1\nk=2\nother=x\n");
}

// Nothing of the first file survives the second read, not even keys that the second file lacks.
TEST_F(ConfigFile, ReadReplacesTheSettingsWholeAndRemembersThePath) {
    const std::string first = dir.write("first.conf", "a=1\nb=2\n");
    const std::string second = dir.write("second.conf", "c=3\n");
    ASSERT_TRUE(config.read(first));
    ASSERT_TRUE(config.read(second));
    EXPECT_EQ(pairsOf(config), (pairs_t{{"c", "3"}}));
    EXPECT_EQ(config.path(), second);
    // Changing the file behind the config shows that a read without a path goes back to the disk.
    dir.write("second.conf", "d=4\n");
    ASSERT_TRUE(config.read());
    EXPECT_EQ(pairsOf(config), (pairs_t{{"d", "4"}}));
}

// A missing file and a folder both give false, and the pairs read earlier stay as they were.
TEST_F(ConfigFile, AFileThatCannotBeReadLeavesTheSettings) {
    ASSERT_TRUE(config.read(file("a=1\n")));
    EXPECT_FALSE(config.read(dir.file("missing.conf")));
    EXPECT_FALSE(config.read(dir.path()));
    EXPECT_EQ(pairsOf(config), (pairs_t{{"a", "1"}}));

    // An empty path is a plain failure, not an attempt to open something by default.
    CConfig pathless("1", "1", "");
    EXPECT_FALSE(pathless.read());
}

TEST_F(ConfigFile, OldNamesAreRenamedAfterReading) {
    config.addKeyMapping("timeout", "tftp.timeout");
    config.addAlias("virtual_root", "tftp.virtual_root");
    // The two aliases form a chain, so "old" has to be followed through "middle" until it ends at
    // "new".
    config.addAlias("old", "middle");
    config.addAlias("middle", "new");

    // Both orders are tried because the old name's value must win wherever its line stands; the
    // new name's own value 3 is replaced, not kept as a duplicate.
    for (const char* text : {"timeout=7\ntftp.timeout=3\n", "tftp.timeout=3\ntimeout=7\n"}) {
        ASSERT_TRUE(config.read(file(text)));
        EXPECT_EQ(config.get("tftp.timeout"), "7") << text;
        EXPECT_EQ(config.count("tftp.timeout"), 1u) << text;
        EXPECT_FALSE(config.exists("timeout")) << text;
    }

    // Of two lines under the same old name the first value, "/srv", is kept, and only one pair
    // remains under the new name.
    ASSERT_TRUE(config.read(file("virtual_root=/srv\nvirtual_root=/other\nold=1\nkeep=me\n")));
    EXPECT_EQ(pairsOf(config), (pairs_t{{"keep", "me"}, {"new", "1"}, {"tftp.virtual_root", "/srv"}}));
}

// The second mapping of "a" replaces the first, leaving a->c. Then c->a would close a circle and
// d->d is one by itself, so both are refused. b->a is accepted only because a->b is gone by then.
TEST(CConfig, KeyMappingsReplaceAndRefuseCircles) {
    CConfig config("1", "1", "");
    config.addKeyMapping("a", "b");
    config.addKeyMapping("a", "c");
    config.addKeyMapping("c", "a");
    config.addKeyMapping("d", "d");
    config.addKeyMapping("b", "a");
    EXPECT_EQ(pairsOf(config.keyMappings()), (pairs_t{{"a", "c"}, {"b", "a"}}));
    // "b" goes to "a" and on to "c" in one applyAliases call, with no read involved.
    config.add("b", "1");
    config.applyAliases();
    EXPECT_EQ(pairsOf(config), (pairs_t{{"c", "1"}}));
}

// A write replaces a file that is there and never creates one; the empty listing shows that the
// refused write left nothing behind.
TEST_F(ConfigFile, WriteNeedsAnExistingFile) {
    EXPECT_FALSE(config.write(dir.file("absent.conf")));
    EXPECT_EQ(listing(dir), "");
    CConfig pathless("1", "1", "");
    EXPECT_FALSE(pathless.write());
}

TEST_F(ConfigFile, WriteReplacesTheFileAndKeepsItsMode) {
    const std::string path = file("old=1\n\nb=2\n");
    ::chmod(path.c_str(), 0640);
    // The config has not read the file, so it holds just these two pairs. The old lines vanish, as
    // a write puts out the settings and does not blend them with the file's text.
    config.set("z", "last");
    config.set("a", "b=c");
    ASSERT_TRUE(config.write(path));
    EXPECT_EQ(config.path(), path);
    EXPECT_EQ(readFile(path), "a=b=c\nz=last\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permission bits, including
    // setuid, setgid and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(listing(dir), "kestreld.conf ");
}

// A file newly made by root would belong to root, so the owner and group have to be carried over
// to the replacement. Only root can set up this case, hence the skip.
TEST_F(ConfigFile, WriteKeepsTheOwnerWhenRunningAsRoot) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file away";
    const std::string path = file("a=1\n");
    ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
    config.set("a", "2");
    ASSERT_TRUE(config.write(path));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4343u);
}

TEST_F(ConfigFile, ASymlinkedConfigurationStaysASymlink) {
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    const std::string real = dir.write("real/kestreld.conf", "a=1\n");
    const std::string link = dir.file("kestreld.conf");
    // The target is relative to the link's own folder, so the write has to resolve it from there
    // and not from the working directory.
    ASSERT_EQ(::symlink("real/kestreld.conf", link.c_str()), 0);
    ASSERT_TRUE(config.read(link));
    config.set("a", "2");
    ASSERT_TRUE(config.write());
    struct stat info {};
    // lstat looks at the link itself; stat would follow it and could not tell a kept link from a
    // regular file put in its place.
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readFile(real), "a=2\n");
    EXPECT_EQ(listing(dir), "kestreld.conf real ");
}

TEST_F(ConfigFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    const std::string path = file("a=1\n");
    // These are the steps after the temporary file exists, so each failure must also remove it.
    // With kRename the new content is already complete, and the old file must still be untouched.
    for (unsigned fail : {SeamReplacer::kWrite, SeamReplacer::kFsync, SeamReplacer::kRename}) {
        auto seam = std::make_shared<SeamReplacer>();
        seam->fail = fail;
        config.setFileReplacer(seam);
        config.set("a", "2");
        EXPECT_FALSE(config.write(path)) << fail;
        EXPECT_EQ(readFile(path), "a=1\n") << fail;
        EXPECT_EQ(listing(dir), "kestreld.conf ") << fail;
    }
}

TEST_F(ConfigFile, AFolderThatTakesNoNewFileMeansRewritingInPlace) {
    const std::string path = file("a=1\n");
    Notices notices;
    config.setNoticeHandler(notices.handler());
    auto seam = std::make_shared<SeamReplacer>();
    seam->fail = SeamReplacer::kTempDenied;
    config.setFileReplacer(seam);
    // The new text is longer than the old, and the seam's cap on each write still applies to the
    // calls that pass through it.
    config.set("a", "a much longer value than before");
    ASSERT_TRUE(config.write(path));
    EXPECT_EQ(readFile(path), "a=a much longer value than before\n");
    // With no temporary file there is nothing to rename, so the new content can only have come
    // from writing into the file itself.
    EXPECT_EQ(seam->renames, 0);
    ASSERT_EQ(notices.texts.size(), 1u);
    EXPECT_EQ(notices.texts[0],
              "The configuration file '" + path + "' could not be replaced as a whole; it was rewritten in place.");

    // When the fallback cannot open the file either, the write fails with the content unchanged,
    // and no second notice claims a rewrite that did not happen.
    seam->fail = SeamReplacer::kTempDenied | SeamReplacer::kInPlace;
    config.set("a", "3");
    EXPECT_FALSE(config.write(path));
    EXPECT_EQ(readFile(path), "a=a much longer value than before\n");
    EXPECT_EQ(notices.texts.size(), 1u);
}

// merge takes the folder and looks for merge.conf in it. "add a=2" is passed over because "set
// a=1" has just made the key. The result goes back to the file last read, and the merge file is
// then gone.
TEST_F(ConfigFile, MergeAppliesSetAddAndDel) {
    const std::string path = file("c=gone\nkeep=1\n");
    dir.write("merge.conf", "set a=1\nadd a=2\nadd b=3\ndel c\n");
    ASSERT_TRUE(config.read(path));
    config.merge(dir.path());
    EXPECT_EQ(pairsOf(config), (pairs_t{{"a", "1"}, {"b", "3"}, {"keep", "1"}}));
    EXPECT_EQ(readFile(path), "a=1\nb=3\nkeep=1\n");
    EXPECT_EQ(listing(dir), "kestreld.conf ");
}

// "set x=3" collapses both old values of x into one. Commands are matched by case, so "SET" is
// skipped like "put", and so are lines without a key; an empty key is refused here although a
// plain read accepts it. "set empty" stores an empty value.
TEST_F(ConfigFile, MergeValuesAreTheRestOfTheLine) {
    const std::string path = file("x=1\nx=2\n");
    dir.write("merge.conf", "set a=b=c\r\n"
                            "set x=3\n"
                            "set rule = [ $IP() == '10.0.0.1' ]\n"
                            "\n"
                            "SET upper=1\n"
                            "put other=1\n"
                            "set =nokey\n"
                            "del\n"
                            "set empty\n"
                            "set \ttabbed \t= [v]\t \r\n");
    ASSERT_TRUE(config.read(path));
    config.merge(dir.path());
    EXPECT_EQ(pairsOf(config), (pairs_t{{"a", "b=c"},
                                        {"empty", ""},
                                        {"rule", "[ $IP() == '10.0.0.1' ]"},
                                        {"tabbed", "[v]"},
                                        {"x", "3"}}));
}

// The old name in the merge file must end up as the new one, replacing the 1 that was read, or
// both names would be left in the settings.
TEST_F(ConfigFile, MergeRenamesOldNames) {
    const std::string path = file("tftp.timeout=1\n");
    dir.write("merge.conf", "set timeout=5\n");
    config.addAlias("timeout", "tftp.timeout");
    ASSERT_TRUE(config.read(path));
    config.merge(dir.path());
    EXPECT_EQ(pairsOf(config), (pairs_t{{"tftp.timeout", "5"}}));
}

// The file is out of key order on purpose: any write back would sort it to "a=2" and "b=1".
TEST_F(ConfigFile, WithoutMergeFileNothingHappens) {
    const std::string path = file("b=1\na=2\n");
    ASSERT_TRUE(config.read(path));
    config.merge(dir.path());
    EXPECT_EQ(readFile(path), "b=1\na=2\n");
}

TEST_F(ConfigFile, AFailedWriteBackKeepsTheMergeFileAndTheOldFile) {
    const std::string path = file("a=1\n");
    const std::string merge = dir.write("merge.conf", "set a=2\n");
    auto seam = std::make_shared<SeamReplacer>();
    seam->fail = SeamReplacer::kRename;
    config.setFileReplacer(seam);
    ASSERT_TRUE(config.read(path));
    config.merge(dir.path());
    // The merge stays in effect in memory although it did not reach the disk; keeping merge.conf
    // lets a later run apply it again.
    EXPECT_EQ(config.get("a"), "2");
    EXPECT_EQ(readFile(path), "a=1\n");
    EXPECT_EQ(readFile(merge), "set a=2\n");
    EXPECT_EQ(listing(dir), "kestreld.conf merge.conf ");

    seam->fail = SeamReplacer::kNone;
    // Reading again takes "a" back to 1, so the 2 found on disk afterwards comes from the second
    // merge and not from what was left in memory.
    ASSERT_TRUE(config.read(path));
    config.merge(dir.path());
    EXPECT_EQ(readFile(path), "a=2\n");
    EXPECT_EQ(listing(dir), "kestreld.conf ");
}

// The first of equal keys is the one used, and an old name's value replaces its new name's: the
// duplicates name the line used and the lines ignored. A key that a merge set since is one no longer.
TEST_F(ConfigFile, AKeyOnMoreThanOneLineNamesTheLineUsedAndTheLinesIgnored) {
    const std::string path = file("x=1\n"
                                  "y=1\n"
                                  "\n"
                                  "x=2\n"
                                  "old=3\n"
                                  "new=4\n"
                                  " x = 3\n"
                                  "   \n"
                                  "z=1\n"
                                  "z=2\n");
    config.addKeyMapping("old", "new");
    ASSERT_TRUE(config.read(path));
    EXPECT_EQ(config.get("x"), "1");
    EXPECT_EQ(config.get("new"), "3");
    // Entries come in key order, not in the order of the lines: "new", then "x", then "z".
    const std::vector<CConfig::CDuplicate> found = config.duplicates();
    // The assertion ends the test on a wrong size, so the indexing below cannot run past the end.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].key, "new");
    EXPECT_EQ(found[0].used, 5u);
    EXPECT_EQ(found[0].ignored, (std::vector<uint32_t>{6}));
    EXPECT_EQ(found[1].key, "x");
    EXPECT_EQ(found[1].used, 1u);
    EXPECT_EQ(found[1].ignored, (std::vector<uint32_t>{4, 7}));
    std::vector<std::string> texts;
    for (const hlx::CMessage& warning : config.duplicateWarnings())
        texts.push_back(warning.formatted());
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Lines 5, 6 of the configuration file '" + path +
                             "' each set the key 'new'; line 5 is used and the others are ignored.",
                         "Lines 1, 4, 7 of the configuration file '" + path +
                             "' each set the key 'x'; line 1 is used and the others are ignored.",
                         "Lines 9, 10 of the configuration file '" + path +
                             "' each set the key 'z'; line 9 is used and the others are ignored.",
                     }));

    // An add of a key that is there changes nothing; a set and a del leave one line or none.
    dir.write("merge.conf", "set x=9\nadd new=5\ndel z\n");
    config.merge(dir.path());
    // "new" is still listed because its add found the key present and so did not replace the value
    // that came from the two lines.
    ASSERT_EQ(config.duplicates().size(), 1u);
    EXPECT_EQ(config.duplicates()[0].key, "new");
}

// Each line of the merge file with what it did; an add under an old name finds the key under its new
// one and leaves it as it is.
TEST_F(ConfigFile, MergeRecordsWhatEachLineDid) {
    const std::string path = file("tftp.timeout=1\nc=1\n");
    config.addAlias("timeout", "tftp.timeout");
    ASSERT_TRUE(config.read(path));
    EXPECT_TRUE(config.mergeLines().empty());
    const std::string merge = dir.write("merge.conf", "set a=1\n"
                                                      "add a=2\n"
                                                      "\n"
                                                      "add b=3\n"
                                                      "del c\n"
                                                      "SET d=1\n"
                                                      "put e=1\n"
                                                      "set =nokey\n"
                                                      "del\n"
                                                      "add timeout=5\n"
                                                      "set a=7\n");
    config.merge(dir.path());
    using outcome = CConfig::CMergeLine;
    const struct {
        uint32_t number;
        const char* command;
        const char* key;
        CConfig::CMergeLine::outcome_t outcome;
    } expected[] = {
        {1, "set", "a", outcome::applied},        {2, "add", "a", outcome::present},
        {4, "add", "b", outcome::applied},        {5, "del", "c", outcome::applied},
        {6, "SET", "d", outcome::unknownCommand}, {7, "put", "e", outcome::unknownCommand},
        {8, "set", "", outcome::noKey},           {9, "del", "", outcome::noKey},
        {10, "add", "timeout", outcome::present}, {11, "set", "a", outcome::applied},
    };
    const std::vector<CConfig::CMergeLine>& lines = config.mergeLines();
    // The table and the records must be equally long before the loop indexes both with the same
    // counter.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].number, expected[i].number) << i;
        EXPECT_EQ(lines[i].command, expected[i].command) << i;
        EXPECT_EQ(lines[i].key, expected[i].key) << i;
        EXPECT_EQ(lines[i].outcome, expected[i].outcome) << i;
    }
    // The path stays available after the merge has removed the file itself.
    EXPECT_EQ(config.mergePath(), merge);
    EXPECT_EQ(pairsOf(config), (pairs_t{{"a", "7"}, {"b", "3"}, {"tftp.timeout", "1"}}));

    // Without a merge file there is nothing to tell of.
    config.merge(dir.path());
    // The next merge clears the earlier record even when it finds no file, so old outcomes are not
    // reported twice.
    EXPECT_TRUE(config.mergeLines().empty());
    EXPECT_EQ(config.mergePath(), "");
}
