/*
 * Takes the file manager through whole transfers on real files below a temporary root: open, reads
 * or writes at given offsets, close. An upload is collected in a temporary file and gets its name
 * only at close, provided the request was marked as ended; tests that leave the mark out stand for
 * a transfer that broke off. Errors of open, read and write arrive as exceptions, while an error
 * at close can only be found in the log. Several tests give files to other owners and so need a
 * privileged process.
 */
#include "local_files.h"
#include "tftp_interfaces/CTFTPError.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using hlx::test::caught;

namespace {

// One combination of facilities: path resolution by the kernel, temporary files without a name,
// and linking such a file by its descriptor instead of through /proc. The last one has no effect
// where temporary files are named.
struct CWays {
    bool kernel;
    bool unnamed;
    bool descriptorLinks;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of CWays.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const CWays& ways, std::ostream* out) {
    *out << ways.name;
}

// Every case runs with openat2 and unnamed temporary files, once more with those files linked through
// /proc, and with the portable walk and named temporary files.
class LocalFiles : public hlx::test::CLocalFilesTest, public ::testing::WithParamInterface<CWays> {
protected:
    // The facilities are chosen before the test body opens its first file.
    LocalFiles() { useFacilities(GetParam().kernel, GetParam().unnamed, GetParam().descriptorLinks); }

    // The TFTP error that the open's failure gives the client.
    uint32_t openError(const CStatePtr& state) {
        // Goes through the same conversion from system error to TFTP error as the exception's code
        // is meant for, so the tests compare what the client is told and not the errno.
        const hlx::CException e = caught([&] { manager->open(state); });
        return CTFTPError::fromSystemError(e.errorCode()).code();
    }

    // Keeps the set-id and sticky bits besides the permissions, so that a bit passed on by mistake
    // is seen.
    static mode_t modeOf(const std::string& file) {
        struct stat st {};
        ::stat(file.c_str(), &st);
        return st.st_mode & 07777;
    }
};

// The name becomes part of the test's name, where GoogleTest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Ways, LocalFiles,
                         ::testing::Values(CWays{true, true, true, "Kernel"}, CWays{true, true, false, "ProcLinks"},
                                           CWays{false, false, true, "Portable"}),
                         [](const ::testing::TestParamInfo<CWays>& info) { return std::string(info.param.name); });

TEST_P(LocalFiles, ReadsBlocksAtTheEnginesOffsets) {
    std::string text(1500, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i * 7);
    put("f.bin", text);

    CIDescriptor* d = manager->open(request("f.bin", true));
    EXPECT_EQ(manager->openCount(), 1);
    EXPECT_EQ(d->fileName(), path("f.bin"));
    EXPECT_EQ(manager->size(d), 1500);
    char block[512];
    EXPECT_EQ(manager->read(block, 0, 512, d), 512);
    EXPECT_EQ(std::string(block, 512), text.substr(0, 512));
    EXPECT_EQ(manager->read(block, 512, 512, d), 512);
    // 1500 - 1024 leaves 476 bytes, and a block shorter than asked for is what ends a TFTP
    // transfer.
    EXPECT_EQ(manager->read(block, 1024, 512, d), 476);
    EXPECT_EQ(std::string(block, 476), text.substr(1024));
    // Reading at the end or far beyond it gives 0 bytes, not an error.
    EXPECT_EQ(manager->read(block, 1500, 512, d), 0);
    EXPECT_EQ(manager->read(block, 9000, 512, d), 0);
    // A retransmission reads an earlier block again.
    EXPECT_EQ(manager->read(block, 512, 512, d), 512);
    EXPECT_EQ(std::string(block, 512), text.substr(512, 512));
    manager->close(d);
    EXPECT_EQ(manager->openCount(), 0);
    // Closing nothing is allowed and must not bring the count below zero.
    manager->close(nullptr);
    EXPECT_EQ(manager->openCount(), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_P(LocalFiles, AMissingFileIsNotFound) {
    const hlx::CException e = caught([&] { manager->open(request("missing.bin", true)); });
    EXPECT_EQ(e.message().formatted(), "Cannot open file '" + path("missing.bin") + "'.");
    // The errno is kept in the exception, since the TFTP error is derived from it.
    EXPECT_EQ(e.errorCode(), uint32_t(ENOENT));
    EXPECT_EQ(e.where(), "CTFTPFDManager::open");
    EXPECT_EQ(e.module(), "tftp_base");
    EXPECT_EQ(CTFTPError::fromSystemError(e.errorCode()), CTFTPError::fileNotFound);
    // An open that throws hands out no descriptor to close, so it must not be counted.
    EXPECT_EQ(manager->openCount(), 0);
}

TEST_P(LocalFiles, UploadsANewFileWithTheConfiguredPermissions) {
    const std::string text(1300, 'u');
    upload("new.bin", text);
    EXPECT_EQ(content("new.bin"), text);
    EXPECT_EQ(modeOf(path("new.bin")), mode_t(0660));
    EXPECT_EQ(entries(), (std::vector<std::string>{"new.bin"}));
    EXPECT_EQ(manager->openCount(), 0);

    // Only the permission bits count, whatever the process's umask.
    const mode_t mask = ::umask(0077);
    // The umask of 0077 would cut a mode given at creation from 0644 to 0600; the full 0644 shows
    // that the mode is set apart from creation.
    manager->setPermissions(0644);
    upload("other.bin", "x");
    // The set-id and sticky bits are dropped, which leaves 0777.
    manager->setPermissions(07777);
    upload("third.bin", "x");
    ::umask(mask);
    EXPECT_EQ(modeOf(path("other.bin")), mode_t(0644));
    EXPECT_EQ(modeOf(path("third.bin")), mode_t(0777));
}

TEST_P(LocalFiles, AnEmptyUploadMakesAnEmptyFile) {
    // No data but a proper end counts as a complete upload. A request that ends without either
    // publishes nothing, as a test below shows.
    upload("empty.bin", "");
    EXPECT_EQ(entries(), (std::vector<std::string>{"empty.bin"}));
    EXPECT_EQ(content("empty.bin"), "");
}

TEST_P(LocalFiles, ARefusedOverwriteLeavesTheFile) {
    put("old.bin", "old");
    // Refused at open, before the client has sent any data and before a temporary file is made.
    EXPECT_EQ(openError(request("old.bin", false, true, false)), CTFTPError::fileExists);
    EXPECT_EQ(content("old.bin"), "old");
    EXPECT_EQ(entries(), (std::vector<std::string>{"old.bin"}));
    EXPECT_EQ(manager->openCount(), 0);
}

TEST_P(LocalFiles, AFileCreatedDuringARefusedOverwriteIsNotReplaced) {
    CStatePtr state = request("late.bin", false);
    CIDescriptor* d = manager->open(state);
    manager->write("mine", 0, 4, d);
    // The name was free at open and is taken before close, so the check at open can't notice it.
    // Publishing must itself refuse an existing name, or the other file would be lost.
    put("late.bin", "theirs");
    state->setEof(true);
    manager->close(d);
    EXPECT_EQ(content("late.bin"), "theirs");
    EXPECT_EQ(entries(), (std::vector<std::string>{"late.bin"}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, "Cannot write to file '" + path("late.bin") + "'.");
    // The client's transfer is over at this point, so the failure goes to the log and close
    // doesn't throw.
    EXPECT_EQ(log.lines()[0].code, uint32_t(EEXIST));
}

TEST_P(LocalFiles, AnOverwriteReplacesTheContentAndKeepsModeAndOwner) {
    // Much longer than the upload, so that any leftover of the old content would show.
    put("cfg.txt", std::string(3000, 'o'));
    // Owner first, then mode: changing the owner can clear the set-id bit, which the check further
    // down relies on having been there. Giving a file away takes a privileged process.
    ASSERT_EQ(::chown(path("cfg.txt").c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod(path("cfg.txt").c_str(), 04604), 0);

    CStatePtr state = request("cfg.txt", false, true, true);
    CIDescriptor* d = manager->open(state);
    manager->write("new", 0, 3, d);
    // Readers see the old file until the upload is complete; an unnamed temporary file is not even listed.
    EXPECT_EQ(content("cfg.txt"), std::string(3000, 'o'));
    // A named temporary file lies in the same folder as its target and is the second entry.
    EXPECT_EQ(entries().size(), GetParam().unnamed ? 1u : 2u);
    state->setEof(true);
    manager->close(d);

    EXPECT_EQ(content("cfg.txt"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path("cfg.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_t(1234));
    EXPECT_EQ(st.st_gid, gid_t(5678));
    // The set-id bit does not pass to what a client sent.
    EXPECT_EQ(st.st_mode & 07777, mode_t(0604));
    EXPECT_EQ(entries(), (std::vector<std::string>{"cfg.txt"}));
}

TEST_P(LocalFiles, AnUploadCutOffHalfWayLeavesTheOldFile) {
    const std::string old(2000, 'o');
    put("cfg.txt", old);
    // Two full blocks and no end: the last argument leaves the request unmarked when it is closed.
    upload("cfg.txt", std::string(1024, 'n'), true, false);
    EXPECT_EQ(content("cfg.txt"), old);
    EXPECT_EQ(entries(), (std::vector<std::string>{"cfg.txt"}));

    upload("fresh.txt", std::string(1024, 'n'), false, false);
    EXPECT_EQ(entries(), (std::vector<std::string>{"cfg.txt"}));
    EXPECT_EQ(manager->openCount(), 0);
}

TEST_P(LocalFiles, PartialDataIsPublishedWhenPartialUploadsAreKept) {
    manager->setDeletePartial(false);
    put("cfg.txt", std::string(2000, 'o'));
    upload("cfg.txt", std::string(1024, 'n'), true, false);
    // The partial file replaces the old one as a whole; written over it, the 1024 new bytes would
    // be followed by 976 old ones.
    EXPECT_EQ(content("cfg.txt"), std::string(1024, 'n'));

    // A write request that never sent data changes nothing.
    CStatePtr state = request("cfg.txt", false, true, true);
    // Opened and closed with no write between. Even when partial uploads are kept, publishing
    // needs at least one write or a proper end, or a stray request would empty the file.
    manager->close(manager->open(state));
    EXPECT_EQ(content("cfg.txt"), std::string(1024, 'n'));
    EXPECT_EQ(entries(), (std::vector<std::string>{"cfg.txt"}));
}

TEST_P(LocalFiles, ARepeatedBlockOverwritesTheSameBytes) {
    CStatePtr state = request("r.bin", false);
    CIDescriptor* d = manager->open(state);
    const std::string a(512, 'a'), b(512, 'b');
    manager->write(a.data(), 0, 512, d);
    manager->write(b.data(), 512, 512, d);
    // Sent again after a later block, as when an acknowledgement was lost. Data is placed by
    // offset and not appended, so the file stays at 1024 bytes.
    manager->write(a.data(), 0, 512, d);
    // A file whose size is a multiple of the block size ends with an empty block, which has to be
    // accepted and adds nothing.
    manager->write("", 1024, 0, d);
    state->setEof(true);
    manager->close(d);
    EXPECT_EQ(content("r.bin"), a + b);
}

TEST_P(LocalFiles, CreatesTheMissingFoldersOfAnUpload) {
    manager->setCreateDirs(true);
    EXPECT_TRUE(manager->createDirs());
    const mode_t mask = ::umask(0077);
    upload("a/b/f.bin", "data");
    ::umask(mask);
    EXPECT_EQ(content("a/b/f.bin"), "data");
    // The umask in force would have left 0700, so the folders' mode is set regardless of it too.
    EXPECT_EQ(modeOf(path("a")), mode_t(0755));
    EXPECT_EQ(modeOf(path("a/b")), mode_t(0755));
    // One line for both new folders, naming the deepest.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].severity, hlx::CException::debug);
    EXPECT_EQ(log.lines()[0].text, "Created directory '" + path("a/b") + "' for receiving upload.");

    // Backslashes separate too; nothing is logged when every folder exists.
    upload("a\\b\\g.bin", "more");
    EXPECT_EQ(content("a/b/g.bin"), "more");
    upload("bare.bin", "x");
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_P(LocalFiles, AFileInThePathOfAnUploadIsNoFolder) {
    manager->setCreateDirs(true);
    put("a", "file");
    const hlx::CException e = caught([&] { manager->open(request("a/b/f.bin", false)); });
    // The message names the component that is a file, not the whole path asked for.
    EXPECT_EQ(e.text(), "Cannot create directory '" + path("a") +
                            "'. (Part of this path specification already exists and refers to a file.)");
    EXPECT_EQ(e.where(), "CTFTPFDManager::write");
    EXPECT_EQ(e.errorCode(), 0u);
    EXPECT_EQ(entries(), (std::vector<std::string>{"a"}));
}

TEST_P(LocalFiles, WithoutCreatingFoldersAMissingFolderFailsTheOpen) {
    const hlx::CException e = caught([&] { manager->open(request("a/b/f.bin", false)); });
    EXPECT_EQ(e.message().formatted(), "Cannot open file '" + path("a/b/f.bin") + "'.");
    EXPECT_EQ(e.errorCode(), uint32_t(ENOENT));
    // Neither a folder nor a temporary file is left behind.
    EXPECT_TRUE(entries().empty());
}

TEST_P(LocalFiles, AFolderLinkedOutOfTheRootIsNotFollowed) {
    manager->setCreateDirs(true);
    const std::string outside = temp.mkdir("outside");
    ASSERT_EQ(::symlink(outside.c_str(), path("abs").c_str()), 0);
    ASSERT_EQ(::symlink("../outside", path("rel").c_str()), 0);
    // The names with "new" ask for a folder to be created behind the link. The refusal has to come
    // before that, which the empty outside folder proves.
    for (const char* name : {"abs/f.bin", "rel/f.bin", "abs/new/f.bin", "rel/new/f.bin", "../outside/f.bin"}) {
        EXPECT_EQ(openError(request(name, false)), CTFTPError::accessDenied) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    // One line for each of the five refusals.
    EXPECT_EQ(logged().size(), 5u);
}

TEST_P(LocalFiles, LinksOutOfTheRootAreRefused) {
    temp.write("outside.txt", "secret");
    ::mkdir(path("sub").c_str(), 0755);
    put("sub/file.txt", "inside");
    ASSERT_EQ(::symlink(temp.file("outside.txt").c_str(), path("abs").c_str()), 0);
    ASSERT_EQ(::symlink("../outside.txt", path("rel").c_str()), 0);
    // Goes down into "sub" and then up twice, so it leaves the root only at its second "..".
    ASSERT_EQ(::symlink("sub/../../outside.txt", path("deep").c_str()), 0);
    // An absolute target is refused even when it points inside the root.
    ASSERT_EQ(::symlink(path("sub/file.txt").c_str(), path("absin").c_str()), 0);
    ASSERT_EQ(::symlink("sub/file.txt", path("in").c_str()), 0);
    // Climbs from "sub" to the root and down again without leaving it, so it has to work.
    ASSERT_EQ(::symlink("../sub", path("sub/up").c_str()), 0);

    for (const char* name : {"abs", "rel", "deep", "absin", "../outside.txt", "sub/../../outside.txt"}) {
        const hlx::CException e = caught([&] { manager->open(request(name, true)); });
        EXPECT_EQ(e.text(),
                  "Refusing connection from 192.0.2.1:1234. (File name '" + std::string(name) + "' looks suspicious.)")
            << name;
        // The exception carries an access error for the client, whatever error the path resolution
        // itself ended with.
        EXPECT_EQ(e.errorCode(), uint32_t(EACCES)) << name;
        EXPECT_EQ(e.severity(), hlx::CException::warning) << name;
    }
    EXPECT_EQ(logged().size(), 6u);
    EXPECT_EQ(logged()[0], "Refusing connection from 192.0.2.1:1234. (File name 'abs' looks suspicious.)");

    // A ".." is no reason to refuse by itself; what counts is whether the path stays below the
    // root at every step.
    for (const char* name : {"in", "sub/file.txt", "sub\\file.txt", "sub/../sub/file.txt", "sub/up/file.txt"})
        EXPECT_EQ(download(name), "inside") << name;
    EXPECT_EQ(manager->openCount(), 0);
}

TEST_P(LocalFiles, AFileOutsideItsOwnRootIsRefused) {
    temp.write("rootless.txt", "x");
    CStatePtr state = request("x", true);
    // Sets the full path directly, to one that doesn't lie below the request's root.
    state->setFile(temp.file("rootless.txt"));
    EXPECT_EQ(openError(state), CTFTPError::accessDenied);
    // Begins with the root's own text, so comparing prefixes would accept it; its components still
    // lead out.
    state->setFile(root + "x/../../rootless.txt");
    EXPECT_EQ(openError(state), CTFTPError::accessDenied);
}

TEST_P(LocalFiles, OnlyRegularFilesAreServed) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    ::mkdir(path("dir").c_str(), 0755);
    // Making a device takes privileges that even root may lack in a container, so this case is
    // left out where it fails.
    const bool device = ::mknod(path("zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    ASSERT_EQ(::symlink("fifo", path("tofifo").c_str()), 0);

    // Opening a FIFO normally waits for the other end, and nobody opens it here. The time limit
    // shows that the open doesn't wait.
    const auto started = std::chrono::steady_clock::now();
    // The empty name stands for the root itself, which is a directory.
    for (const char* name : {"fifo", "dir", "tofifo", ""}) {
        EXPECT_EQ(openError(request(name, true)), CTFTPError::accessDenied) << name;
        // Overwriting is allowed here, so the refusal comes from the kind of file and not from the
        // name being taken.
        EXPECT_EQ(openError(request(name, false, true, true)), CTFTPError::accessDenied) << name;
    }
    if (device) {
        EXPECT_EQ(openError(request("zero", true)), CTFTPError::accessDenied);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(manager->openCount(), 0);
    // A link under the upload's name is not replaced either.
    put("plain.txt", "plain");
    ASSERT_EQ(::symlink("plain.txt", path("link.txt").c_str()), 0);
    EXPECT_EQ(openError(request("link.txt", false, true, true)), CTFTPError::accessDenied);
    EXPECT_EQ(content("plain.txt"), "plain");
}

TEST_P(LocalFiles, FilesOfFourGibibytesAndMoreTransfer) {
    // 5368709120, above what 32 bits hold. The constant is 64 bits wide before the shift, which
    // would overflow an int.
    const int64_t size = int64_t{5} << 30;
    {
        const int fd = ::open(path("big.img").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Leaves a hole instead of written blocks, so the file takes hardly any disk space.
        ASSERT_EQ(::ftruncate(fd, size - 4), 0);
        ASSERT_EQ(::pwrite(fd, "tail", 4, size - 4), 4);
        ::close(fd);
    }
    CIDescriptor* d = manager->open(request("big.img", true));
    EXPECT_EQ(manager->size(d), size);
    char block[512];
    EXPECT_EQ(manager->read(block, size - 4, 512, d), 4);
    EXPECT_EQ(std::string(block, 4), "tail");
    EXPECT_EQ(manager->read(block, size, 512, d), 0);
    manager->close(d);

    CStatePtr state = request("far.img", false);
    d = manager->open(state);
    // The only write lies past the 5 GiB mark; everything before it becomes a hole, and the size
    // counts up to the end of the write.
    manager->write("end", size, 3, d);
    EXPECT_EQ(manager->size(d), size + 3);
    state->setEof(true);
    manager->close(d);
    EXPECT_EQ(std::filesystem::file_size(path("far.img")), uint64_t(size + 3));
    ::unlink(path("big.img").c_str());
    ::unlink(path("far.img").c_str());
}

TEST_P(LocalFiles, AFailedWriteGivesItsTFTPError) {
    // A file size limit makes the write fail as a full disk would, without a seam.
    const int result = hlx::test::runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The first block ends at 512 and fits, while the one at 4096 starts beyond the limit.
        // With SIGXFSZ ignored the write fails with EFBIG instead of ending the process. The limit
        // stays with the process, hence the child.
        const rlimit limit{1024, 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        CStatePtr state = request("limited.bin", false);
        CIDescriptor* d = manager->open(state);
        const std::string block(512, 'x');
        manager->write(block.data(), 0, 512, d);
        try {
            manager->write(block.data(), 4096, 512, d);
        } catch (hlx::CException& e) {
            const bool right = e.message().formatted() == "Cannot write to file '" + path("limited.bin") + "'." &&
                               e.where() == "CTFTPFDManager::write" &&
                               CTFTPError::fromSystemError(e.errorCode()) == CTFTPError::diskFull;
            // Closed without the end mark, so the temporary file is dropped and the parent finds
            // no entries.
            manager->close(d);
            return right ? 0 : 3;
        }
        return 4;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(entries().empty());
}

TEST_P(LocalFiles, AnUnprivilegedServerUploads) {
    // The temporary directory has to be open to other users, or the child couldn't reach the root
    // below it.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
    put("old.txt", "old");
    ASSERT_EQ(::chown(path("old.txt").c_str(), 65534, 65534), 0);
    const int result = hlx::test::runInChild([&] {
        // Group before user: once the user is no longer root, the group can't be changed. There is
        // no way back either, so this runs in a child.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 2;
        upload("new.txt", "fresh");
        upload("old.txt", "replaced", true);
        return content("new.txt") == "fresh" && content("old.txt") == "replaced" ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"new.txt", "old.txt"}));
}

TEST_P(LocalFiles, DescriptorlessCallsAreRefused) {
    char block[16];
    hlx::CException e = caught([&] { manager->read(block, 0, 16, nullptr); });
    EXPECT_EQ(e.text(), "Cannot read from file. (Invalid descriptor.)");
    EXPECT_EQ(e.errorCode(), 0u);
    e = caught([&] { manager->write(block, 0, 16, nullptr); });
    EXPECT_EQ(e.text(), "Cannot write file. (Invalid descriptor.)");
    // Asking for a size without a descriptor gives 0, where reading and writing throw.
    EXPECT_EQ(manager->size(nullptr), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST(LocalManager, AnswersTheHostsQuestions) {
    CTFTPFDManager manager(nullptr);
    EXPECT_EQ(manager.protocols(), (std::vector<std::string>{"", "file"}));
    EXPECT_TRUE(manager.usesVirtualRoot());
    EXPECT_TRUE(manager.usesPreprocessor());
    EXPECT_TRUE(manager.usesAccessRule());
    EXPECT_TRUE(manager.usesOverwriteRule());
    EXPECT_FALSE(manager.createDirs());
    EXPECT_TRUE(manager.massageFileNames());
    EXPECT_EQ(manager.permissions(), 0660);
    EXPECT_TRUE(manager.deletePartial());
    EXPECT_EQ(manager.openCount(), 0);
    EXPECT_EQ(manager.controller(), nullptr);
    // Only the lowest nine bits are kept: 0200640 becomes 0640.
    manager.setPermissions(0200640);
    EXPECT_EQ(manager.permissions(), 0640);
}

TEST(LocalManager, CleansRequestedNames) {
    CTFTPFDManager manager(nullptr);
    const hlx::CEndpoint client("192.0.2.9:69");
    const struct {
        const char* name;
        const char* cleaned;
    } accepted[] = {{"../etc/hosts", "etc/hosts"},
                    {"/boot/cfg.txt", "boot/cfg.txt"},
                    {".profile", "profile"},
                    {"\\\\server\\cfg.txt", "server\\cfg.txt"},
                    {"a/b c.d/e", "a/b c.d/e"}};
    // Dots, slashes and backslashes are stripped from the front only, so "../etc/hosts" becomes
    // "etc/hosts" and ".profile" loses its dot.
    for (const auto& r : accepted) {
        std::string name = r.name;
        EXPECT_TRUE(manager.massageReqFileName(client, name)) << r.name;
        EXPECT_EQ(name, r.cleaned);
    }
    const struct {
        const char* name;
        const char* cleaned;
    } refused[] = {{"dir/../x", "dir/../x"}, {"a..b", "a..b"}, {"..", ""}, {"./", ""}, {"", ""}};
    // What remains is refused when it is empty or has ".." anywhere, even inside a component as in
    // "a..b".
    for (const auto& r : refused) {
        std::string name = r.name;
        const hlx::CException e = caught([&] { manager.massageReqFileName(client, name); });
        EXPECT_EQ(e.text(), "Refusing connection from 192.0.2.9:69. (File name '" + std::string(r.cleaned) +
                                "' looks suspicious.)");
        EXPECT_EQ(e.severity(), hlx::CException::warning);
        EXPECT_EQ(e.where(), "CTFTPFDManager::massageReqFileName");
        // The name is cleaned in place before it is judged, so the caller's string is changed even
        // when the call throws.
        EXPECT_EQ(name, r.cleaned);
    }

    manager.setMassageFileNames(false);
    std::string name = "../x";
    // Switched off, the call neither changes nor refuses the name and returns false; a path that
    // leads out is then stopped when the file is opened.
    EXPECT_FALSE(manager.massageReqFileName(client, name));
    EXPECT_EQ(name, "../x");
}

TEST(LocalManager, ControlCharactersOfANameAreEscaped) {
    CTFTPFDManager manager(nullptr);
    std::string name = "a\n..b";
    hlx::CException e = caught([&] { manager.massageReqFileName(hlx::CEndpoint("192.0.2.9:69"), name); });
    // The ".." causes the refusal, and the line feed appears as a backslash and an "n", so a
    // requested name can't start a new line in the log.
    EXPECT_EQ(e.reason().text(), "File name 'a\\n..b' looks suspicious.");
}

} // namespace
