#pragma once

#include <cstdint>
#include <string>

// Process-wide facilities that the service framework needs from the system: where the program lives,
// what the host is, the open-file limit and the process's account.
namespace hlx::platform {

// The full path of the running executable (from /proc/self/exe); empty when it cannot be read.
std::string executablePath();
// The running executable's file name, without its folder; empty when it cannot be read.
std::string executableName();

// The operating system's name and release, such as "Linux 6.1.0-13-amd64" (uname).
std::string systemDescription();

// False when the host name cannot be read.
bool localHostName(std::string& name);

// Raises the soft limit of open descriptors to the wanted number, capped at the hard limit; a soft limit
// that is already as high or higher stays. Returns 0, or the error code of the failed call.
int32_t raiseOpenFileLimit(uint64_t wanted);
// The current soft and hard limits; false when they cannot be read.
bool openFileLimits(uint64_t& soft, uint64_t& hard);

// The primary group of the account that has the user id, from the account database. Returns 0 with the
// group id and the account's name, ENOENT when no account has the id, or the error code of the lookup.
int32_t accountPrimaryGroup(int64_t uid, int64_t& gid, std::string& name);

// Which steps a privilege drop failed at.
enum class CPrivilegeStep { none, groups, gid, uid };

// Drops the supplementary groups (root only: any other process keeps them), then takes the group id
// (when given), then the user id (when given), in that order, so that no step needs a privilege that an
// earlier one gave up. Returns 0, or the error code of the failed step, which `failed` names. An
// unprivileged process that has the ids already is left as it is.
int32_t dropPrivileges(const int64_t* uid, const int64_t* gid, CPrivilegeStep& failed);

// The rights to a folder that the process's effective account lacks.
struct CFolderRights {
    bool search = false;
    bool read = false;
    bool write = false;
    bool any() const { return search || read || write; }
};
// Asks the system what the effective user and group ids may do with the folder, as an open by this process
// would be judged. Returns 0 with the refused rights set, or the error code when the path is no folder that
// the account reaches (missing, not a folder, a folder above it that may not be searched) or when the
// folder cannot be written for another cause (a read-only file system).
int32_t refusedFolderRights(const std::string& path, CFolderRights& refused);
// The same for a file, of which only reading and writing are judged, and whether the effective user owns
// it: ENOENT when it is not there, EISDIR when it is a folder.
int32_t refusedFileRights(const std::string& path, CFolderRights& refused, bool& owned);

} // namespace hlx::platform
