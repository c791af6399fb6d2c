/*
 * Opens, reads, writes and closes the local file behind one transfer. open checks that the state's
 * file lies under its root, resolves the rest beneath a descriptor of that root and returns a
 * heap-allocated descriptor, which close later deletes and uncounts. A download reads the opened
 * file directly. An upload fills a temporary file in the target's folder, and close either gives
 * it the target name by link or rename, or discards it. _createTemporary, _linkUnnamed and
 * _publish report failures as negative errno values, which open turns into exceptions and close
 * only logs.
 */
#include "tftp_base/CTFTPFDManager.h"

#include "extended/CLog.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"
#include "tftp_base/CDescriptor.h"
#include "tftp_base/CVirtualRoot.h"
#include "tftp_interfaces/CITFTPController.h"
#include "tftp_interfaces/CState.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const kOpen = "CTFTPFDManager::open";
const char* const kRead = "CTFTPFDManager::read";
const char* const kWrite = "CTFTPFDManager::write";
const char* const kMassage = "CTFTPFDManager::massageReqFileName";

// Bounds the search for a free temporary name as well as the link-then-rename loop in _publish.
constexpr int kTemporaryAttempts = 16;

// Names come from clients; their control characters must not reach a log line as they are.
std::string shown(const std::string& name) {
    return hlx::escape_control_chars(name);
}

// Adds a slash only where the folder does not end in one: "/srv" and "a" give "/srv/a", and "/"
// and "a" give "/a".
std::string joined(const std::string& folder, const std::string& name) {
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

// The backslash counts as well, in step with CVirtualRoot::split, so the root check in open and
// the later split agree on where a component ends.
bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// Unpredictable enough that no client guesses the name of an upload that is under way.
std::string temporaryName() {
    static std::atomic<uint64_t> serial{0};
    uint64_t value = 0;
    // The call does not block; if it cannot deliver all eight bytes, the clock and the process id
    // take the place of the random value.
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value))
        value = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<uint64_t>(::getpid()) << 40);
    // The multiplier is odd, so different serials give different products modulo 2^64. Two calls
    // that read the same clock value therefore still get different names within this process.
    value ^= serial.fetch_add(1) * 0x9E3779B97F4A7C15ULL;
    // The longest result is 8 + 16 + 4 = 28 characters and a terminator, which fits.
    char name[40];
    std::snprintf(name, sizeof name, ".upload-%016llx.tmp", static_cast<unsigned long long>(value));
    return name;
}
} // namespace

CTFTPFDManager::CTFTPFDManager(CITFTPController* host) : CTFTPFDManager(host, CSettings()) {}

CTFTPFDManager::CTFTPFDManager(CITFTPController* host, const CSettings& settings)
    : m_createDirs(settings.createDirs), m_permissions(static_cast<uint16_t>(settings.permissions)), m_host(host),
      m_deletePartial(settings.deletePartial) {}

CTFTPFDManager::~CTFTPFDManager() = default;

void CTFTPFDManager::reserved() {}

void CTFTPFDManager::attached() {}

void CTFTPFDManager::detaching() {}

std::vector<std::string> CTFTPFDManager::protocols() {
    return {"", "file"};
}

bool CTFTPFDManager::usesVirtualRoot() {
    return true;
}

bool CTFTPFDManager::usesPreprocessor() {
    return true;
}

bool CTFTPFDManager::usesAccessRule() {
    return true;
}

bool CTFTPFDManager::usesOverwriteRule() {
    return true;
}

bool CTFTPFDManager::createDirs() {
    return m_createDirs;
}

void CTFTPFDManager::setCreateDirs(bool createDirs) {
    m_createDirs = createDirs;
}

void CTFTPFDManager::setPermissions(int32_t mode) {
    m_permissions = static_cast<uint16_t>(mode);
}

CITFTPController* CTFTPFDManager::controller() {
    return m_host;
}

int64_t CTFTPFDManager::openCount() {
    return m_openCount;
}

CIDescriptor* CTFTPFDManager::open(CStatePtr state) {
    // A null state and an empty root are both turned away before any file system call; without a
    // root there is nothing to confine the name to.
    if (state.isNull())
        HLX_THROW_SYS(kOpen, HLX_MSG("Cannot open file '%1'.").push(""), EINVAL);
    const CState& s = *state.get();
    const std::string& file = s.file();
    if (s.root().empty())
        HLX_THROW_SYS(kOpen, HLX_MSG("Cannot open file '%1'.").push(shown(file)), EACCES);

    // With root "/srv/tftp/" the prefix is "/srv/tftp", and file "/srv/tftp/a/b" leaves "a/b".
    // File "/srv/tftpx/b" also begins with the prefix, but the next character is no separator, so
    // it is refused. A root of "/" trims to an empty prefix, which is why rootPath puts the slash
    // back.
    std::string prefix = s.root();
    hlx::rtrimSet(prefix, "/\\");
    if (file.compare(0, prefix.size(), prefix) != 0 ||
        (file.size() > prefix.size() && !isSeparator(file[prefix.size()])))
        _refuse(s, file, kOpen);
    std::string relative = file.substr(prefix.size());
    hlx::ltrimSet(relative, "/\\");
    const std::string rootPath = prefix.empty() ? "/" : prefix;

    const int directory = CVirtualRoot::openDirectory(rootPath);
    if (directory < 0)
        HLX_THROW_SYS(kOpen, HLX_MSG("Cannot open file '%1'.").push(shown(file)), static_cast<uint32_t>(-directory));
    // The root descriptor is needed only for the lookup and goes away with this local object; the
    // returned descriptor works with handles of its own.
    const CVirtualRoot root(CFileHandle(directory), m_facilities.openat2);
    CDescriptor* descriptor =
        s.transmit() ? _openDownload(state, root, relative) : _openUpload(state, root, relative, rootPath);
    // Counted only once a descriptor exists, so an open that throws leaves the count unchanged and
    // needs no matching close.
    ++m_openCount;
    return descriptor;
}

CDescriptor* CTFTPFDManager::_openDownload(const CStatePtr& state, const CVirtualRoot& root,
                                           const std::string& relative) {
    const CState& s = *state.get();
    // An empty relative name gives an empty path, which opens the root directory itself and is
    // then refused by the regular-file test below.
    const CVirtualRoot::path_t path = CVirtualRoot::split(relative);
    // Non-blocking, so that a FIFO cannot stall the engine before it is refused.
    const int fd = root.open(path, path.size(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // An error that leadsOut recognises is treated as a suspicious name, logged and refused
        // with EACCES; other errors reach the caller with their own code.
        if (CVirtualRoot::leadsOut(-fd))
            _refuse(s, relative, kOpen);
        HLX_THROW_SYS(kOpen, HLX_MSG("Cannot open file '%1'.").push(shown(s.file())), static_cast<uint32_t>(-fd));
    }
    CFileHandle file(fd);
    struct stat st;
    // The type is taken from the open descriptor, not from the path, so the file that is tested is
    // the very file that will be read, even if the name is moved meanwhile.
    if (::fstat(fd, &st) != 0)
        HLX_THROW_SYS(kOpen, HLX_MSG("Cannot open file '%1'.").push(shown(s.file())), static_cast<uint32_t>(errno));
    // A directory, a device that never ends, a FIFO: nothing a client may read.
    if (!S_ISREG(st.st_mode))
        _refuse(s, relative, kOpen);
    auto* descriptor = new (std::nothrow) CDescriptor(std::move(file), state, &m_openCount);
    if (descriptor == nullptr)
        HLX_THROW(kOpen, HLX_MSG("Cannot open file '%1'.").push(shown(s.file())), HLX_MSG("Not enough memory."));
    return descriptor;
}

CDescriptor* CTFTPFDManager::_openUpload(const CStatePtr& state, const CVirtualRoot& root, const std::string& relative,
                                         const std::string& rootPath) {
    const CState& s = *state.get();
    const CVirtualRoot::path_t path = CVirtualRoot::split(relative);
    // The last component must be a name to create. An empty path means the root itself, and "a/.."
    // names a folder; "a/../b" is accepted, with "b" as target and the components before it as
    // folder.
    if (path.empty() || path.back() == "..")
        _refuse(s, relative, kOpen);
    const std::string& target = path.back();

    // Both ways yield a descriptor of the target's folder or a negative errno. Later steps work
    // relative to it, so renaming a parent directory during the transfer does not redirect the
    // upload.
    const int folderFd = m_createDirs ? _createUploadPath(s, root, path, rootPath)
                                      : root.open(path, path.size() - 1, O_PATH | O_DIRECTORY);
    if (folderFd < 0) {
        if (CVirtualRoot::leadsOut(-folderFd))
            _refuse(s, relative, kOpen);
        HLX_THROW_SYS(kOpen, HLX_MSG("Cannot open file '%1'.").push(shown(s.file())), static_cast<uint32_t>(-folderFd));
    }
    CFileHandle folder(folderFd);

    struct stat existing;
    bool replacing = false;
    // Looking before any data arrives lets a forbidden overwrite fail at open. The name can still
    // appear during the transfer, so _publish enforces the overwrite rule again.
    if (::fstatat(folder.get(), target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!s.overwrite())
            HLX_THROW_SYS(kOpen, HLX_MSG("Cannot open file '%1'.").push(shown(s.file())), EEXIST);
        // A link, a directory or a FIFO under the name is not replaced.
        if (!S_ISREG(existing.st_mode))
            _refuse(s, relative, kOpen);
        replacing = true;
    } else if (errno != ENOENT) {
        HLX_THROW_SYS(kOpen, HLX_MSG("Cannot open file '%1'.").push(shown(s.file())), static_cast<uint32_t>(errno));
    }

    // Stays empty when the file has no name. _publish and _discard use that to tell the two kinds
    // of temporary apart.
    std::string temporary;
    const int fd = _createTemporary(folder.get(), temporary);
    if (fd < 0)
        HLX_THROW_SYS(kOpen, HLX_MSG("Cannot open file '%1'.").push(shown(s.file())), static_cast<uint32_t>(-fd));
    CFileHandle file(fd);
    // The temporary was created with mode 0600, so the final mode is set here with fchmod, which
    // the umask does not affect. An existing mode of 04755 becomes 0755; the default setting of
    // 0660 is applied as it is.
    if (replacing) {
        // Only a privileged server can give the file back to its owner; the mode it can always keep.
        // Set-id bits are not carried over to content that a client sent.
        [[maybe_unused]] const int owned = ::fchown(fd, existing.st_uid, existing.st_gid);
        ::fchmod(fd, existing.st_mode & 0777);
    } else {
        ::fchmod(fd, m_permissions & 0777);
    }
    // When the allocation returns null the constructor does not run and nothing is moved, so
    // folder still owns folderFd and the unlink below can use it.
    auto* descriptor = new (std::nothrow) CDescriptor(std::move(file), state, std::move(folder), target, temporary);
    if (descriptor == nullptr) {
        if (!temporary.empty())
            ::unlinkat(folderFd, temporary.c_str(), 0);
        HLX_THROW(kOpen, HLX_MSG("Cannot open file '%1'.").push(shown(s.file())), HLX_MSG("Not enough memory."));
    }
    return descriptor;
}

int CTFTPFDManager::_createUploadPath(const CState& state, const CVirtualRoot& root,
                                      const std::vector<std::string>& path, const std::string& rootPath) {
    // A count of zero opens the root itself. This is the result for an upload directly in the
    // root, where the loop has no folder to visit.
    CFileHandle current(root.open(path, 0, O_PATH | O_DIRECTORY));
    if (!current.valid())
        return current.release();
    std::string text = rootPath;
    std::string deepest;
    // Each prefix is resolved again from the root, so links and ".." are confined at every step,
    // while current keeps the last folder that was reached. For "a/b/file" with only "a" present,
    // the first round opens "a", and the second gets ENOENT for "a/b" and makes "b" inside
    // current. The last component is the file and is left out.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        text = joined(text, path[i]);
        const int fd = root.open(path, i + 1, O_PATH | O_DIRECTORY);
        if (fd >= 0) {
            current.reset(fd);
            continue;
        }
        const int error = -fd;
        // Returned instead of thrown, so that _openUpload logs and refuses it like any other name
        // that leaves the root.
        if (CVirtualRoot::leadsOut(error))
            return fd;
        if (error == ENOTDIR)
            HLX_THROW(kWrite, HLX_MSG("Cannot create directory '%1'.").push(shown(text)),
                      HLX_MSG("Part of this path specification already exists and refers to a file."));
        // Only a missing, ordinary name can be made; ".." is never passed to mkdirat.
        if (error != ENOENT || path[i] == "..")
            HLX_THROW_SYS(kWrite, HLX_MSG("Failed to create directory '%1'.").push(shown(text)),
                          static_cast<uint32_t>(error));
        // Made where the walk beneath the root stands, so that no link leads the new folder elsewhere.
        if (::mkdirat(current.get(), path[i].c_str(), 0755) != 0)
            HLX_THROW_SYS(kWrite, HLX_MSG("Failed to create directory '%1'.").push(shown(text)),
                          static_cast<uint32_t>(errno));
        // The umask does not decide what the folder allows; a link put in its place meanwhile is not followed.
        ::fchmodat(current.get(), path[i].c_str(), 0755, AT_SYMLINK_NOFOLLOW);
        const int made = ::openat(current.get(), path[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (made < 0)
            HLX_THROW_SYS(kWrite, HLX_MSG("Failed to create directory '%1'.").push(shown(text)),
                          static_cast<uint32_t>(errno));
        current.reset(made);
        // Keeps only the last folder made, so an upload that needs several new levels writes a
        // single log line with the full path.
        deepest = text;
    }
    if (!deepest.empty())
        _log(hlx::CException::debug, HLX_MSG("Created directory '%1' for receiving upload.").push(shown(deepest)), 0);
    return current.release();
}

// Returns a descriptor that is open for writing. Mode 0600 keeps other users out while the upload
// is incomplete; _openUpload sets the final mode.
int CTFTPFDManager::_createTemporary(int folder, std::string& name) {
    name.clear();
    if (m_facilities.unnamedTemporaries) {
        // O_EXCL is left out on purpose of the flags: with O_TMPFILE it would forbid linking the
        // file into a folder later, which is how _publish gives it a name.
        const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        // File systems and kernels without unnamed files.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return -errno;
    }
    // O_EXCL makes the creation fail on a name that is taken, links included, so an existing file
    // is never reused. Only that case tries another name; a full disk or a missing permission ends
    // the search at once.
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        const std::string candidate = temporaryName();
        const int fd = ::openat(folder, candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -errno;
    }
    return -EEXIST;
}

// Gives the unnamed file a name in the folder and never replaces an existing one. An EEXIST from
// the first call is returned directly, since the detour through /proc would meet the same name.
int CTFTPFDManager::_linkUnnamed(int file, int folder, const std::string& name) {
    if (m_facilities.descriptorLinks) {
        if (::linkat(file, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        // Older kernels refuse to link a descriptor without a privilege; the process's own /proc entry works.
        if (errno != ENOENT && errno != EPERM && errno != EACCES)
            return -errno;
    }
    // For descriptor 7 this is "/proc/self/fd/7". AT_SYMLINK_FOLLOW makes linkat link the open
    // file behind that entry and not the entry itself.
    const std::string link = "/proc/self/fd/" + std::to_string(file);
    return ::linkat(AT_FDCWD, link.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : -errno;
}

int CTFTPFDManager::_publish(CDescriptor& descriptor) {
    // The writer is finished before the file gets its name. If that fails, the target is left as
    // it was.
    if (CNetasciiWriter* writer = descriptor.netasciiWriter()) {
        const int finished = writer->finish();
        if (finished < 0)
            return finished;
    }
    const int folder = descriptor.folder().get();
    const std::string& target = descriptor.target();
    const std::string& temporary = descriptor.temporary();
    if (temporary.empty()) {
        // Linking fails when the name exists, which is what a refused overwrite needs.
        if (!descriptor.overwrite())
            return _linkUnnamed(descriptor.file().get(), folder, target);
        // A link cannot replace a file: link under a name of its own, then rename that over the target.
        for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
            // The rename swaps the target in one step, so a reader opening the name gets either
            // the old file or the complete new one. If it fails, the extra name is removed again;
            // the unnamed data then goes when its descriptor closes.
            const std::string name = temporaryName();
            const int linked = _linkUnnamed(descriptor.file().get(), folder, name);
            if (linked == -EEXIST)
                continue;
            if (linked < 0)
                return linked;
            if (::renameat(folder, name.c_str(), folder, target.c_str()) == 0)
                return 0;
            const int error = errno;
            ::unlinkat(folder, name.c_str(), 0);
            return -error;
        }
        return -EEXIST;
    }
    if (descriptor.overwrite())
        return ::renameat(folder, temporary.c_str(), folder, target.c_str()) == 0 ? 0 : -errno;
    // Renames only if the target is still free, in one step. Where the kernel or file system lacks
    // this flag, a hard link gives the same guarantee, because linkat fails on an existing name;
    // the temporary name is dropped afterwards.
    if (::renameat2(folder, temporary.c_str(), folder, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -errno;
    if (::linkat(folder, temporary.c_str(), folder, target.c_str(), 0) != 0)
        return -errno;
    ::unlinkat(folder, temporary.c_str(), 0);
    return 0;
}

// An unnamed temporary needs no step here: the kernel frees it when its last descriptor closes.
void CTFTPFDManager::_discard(CDescriptor& descriptor) {
    if (!descriptor.temporary().empty())
        ::unlinkat(descriptor.folder().get(), descriptor.temporary().c_str(), 0);
}

void CTFTPFDManager::close(CIDescriptor* descriptor) {
    if (descriptor == nullptr)
        return;
    // The cast is unchecked, so the descriptor must come from this manager's open and must not be
    // used again after this call.
    auto* d = static_cast<CDescriptor*>(descriptor);
    if (!d->transmit()) {
        // A transfer cut off before its last block replaces nothing, unless the setting keeps partial data.
        const bool publish = d->state().eof() || (!m_deletePartial && d->written());
        // Publishing failures are logged and not thrown, so the descriptor is still deleted and
        // the count stays right. The caller is not told.
        const int published = publish ? _publish(*d) : 0;
        if (published < 0)
            _log(hlx::CException::error, HLX_MSG("Cannot write to file '%1'.").push(shown(d->fileName())),
                 static_cast<uint32_t>(-published));
        if (!publish || published < 0)
            _discard(*d);
    }
    // Comes after publishing and discarding, which both need the descriptor's folder handle and
    // names.
    delete d;
    --m_openCount;
}

int32_t CTFTPFDManager::read(void* buffer, hlx::CFileOffset offset, int32_t length, CIDescriptor* descriptor) {
    if (descriptor == nullptr)
        HLX_THROW(kRead, HLX_MSG("Cannot read from file."), HLX_MSG("Invalid descriptor."));
    auto& d = *static_cast<CDescriptor*>(descriptor);
    if (offset.value() < 0)
        HLX_THROW_SYS(kRead, HLX_MSG("Cannot seek in file '%1'.").push(shown(d.fileName())), EINVAL);
    if (!d.transmit())
        HLX_THROW_SYS(kRead, HLX_MSG("Cannot read file '%1'.").push(shown(d.fileName())), EBADF);
    // Tested after the descriptor, offset and direction, so a misuse is reported even for an empty
    // request.
    if (length <= 0)
        return 0;
    const int64_t got = d.netasciiReader() != nullptr
                            ? d.netasciiReader()->read(static_cast<char*>(buffer), offset.value(), length)
                            : d.readAhead()->read(buffer, static_cast<size_t>(length), offset.value());
    if (got < 0)
        HLX_THROW_SYS(kRead, HLX_MSG("Cannot read file '%1'.").push(shown(d.fileName())), static_cast<uint32_t>(-got));
    // Moves on by what was actually read: 512 bytes at offset 1024 leave the offset at 1536.
    d.setOffset(offset.value() + got);
    return static_cast<int32_t>(got);
}

void CTFTPFDManager::write(const void* data, hlx::CFileOffset offset, int32_t length, CIDescriptor* descriptor) {
    if (descriptor == nullptr)
        HLX_THROW(kWrite, HLX_MSG("Cannot write file."), HLX_MSG("Invalid descriptor."));
    auto& d = *static_cast<CDescriptor*>(descriptor);
    if (offset.value() < 0)
        HLX_THROW_SYS(kWrite, HLX_MSG("Cannot seek in file '%1'.").push(shown(d.fileName())), EINVAL);
    if (d.transmit() || length < 0)
        HLX_THROW_SYS(kWrite, HLX_MSG("Cannot write to file '%1'.").push(shown(d.fileName())),
                      d.transmit() ? EBADF : EINVAL);
    const int written = d.netasciiWriter() != nullptr
                            ? d.netasciiWriter()->write(static_cast<const char*>(data), offset.value(), length)
                            : d.file().writeAt(data, static_cast<size_t>(length), offset.value());
    if (written == -ESPIPE)
        HLX_THROW_SYS(kWrite, HLX_MSG("Cannot seek in file '%1'.").push(shown(d.fileName())), ESPIPE);
    if (written < 0)
        HLX_THROW_SYS(kWrite, HLX_MSG("Cannot write to file '%1'.").push(shown(d.fileName())),
                      static_cast<uint32_t>(-written));
    // An empty block does not count as data, which matters to close when it decides whether a
    // partial upload is worth keeping.
    if (length > 0)
        d.setWritten();
    // Advances by the length that was passed in, not by the value the writer returned.
    d.setOffset(offset.value() + length);
}

hlx::CFileOffset CTFTPFDManager::size(CIDescriptor* descriptor) {
    if (descriptor == nullptr)
        return 0;
    auto& d = *static_cast<CDescriptor*>(descriptor);
    if (d.netasciiReader() != nullptr)
        return -1;
    struct stat st;
    // For an upload this measures the temporary file as it stands so far. A failed fstat is logged
    // and gives 0, so callers cannot tell it from an empty file.
    if (::fstat(d.file().get(), &st) != 0) {
        _log(hlx::CException::warning, HLX_MSG("Cannot stat file '%1'.").push(shown(d.fileName())),
             static_cast<uint32_t>(errno));
        return 0;
    }
    return static_cast<int64_t>(st.st_size);
}

// False means that cleaning is switched off and the name is untouched. True means that
// cleanFileName accepted the name, which it may have changed in place. A name it rejects ends in
// an exception.
bool CTFTPFDManager::massageReqFileName(const hlx::CEndpoint& client, std::string& name) {
    if (!massageFileNames())
        return false;
    if (hlx::cleanFileName(name))
        return true;
    hlx::raise(HLX_SITE(kMassage), HLX_MSG("Refusing connection from %1.").push(client),
               HLX_MSG("File name '%1' looks suspicious.").push(shown(name)), 0, hlx::CException::warning);
}

void CTFTPFDManager::_refuse(const CState& state, const std::string& name, const char* where) {
    try {
        hlx::raise(HLX_SITE(where), HLX_MSG("Refusing connection from %1.").push(state.peer()),
                   HLX_MSG("File name '%1' looks suspicious.").push(shown(name)), EACCES, hlx::CException::warning);
    } catch (const hlx::CException& e) {
        // Logged here and then rethrown unchanged, so the refusal is on record whatever the caller
        // does with the exception.
        _logException(e);
        throw;
    }
}

void CTFTPFDManager::_log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t code) {
    // Without a host or without a logger the message is dropped silently.
    if (CLog* log = m_host != nullptr ? m_host->logger() : nullptr)
        log->log(severity, message, code);
}

void CTFTPFDManager::_logException(const hlx::CException& e) {
    if (CLog* log = m_host != nullptr ? m_host->logger() : nullptr)
        log->logOne(e);
}
