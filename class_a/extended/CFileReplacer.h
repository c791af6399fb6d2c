#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace hlx {

// Replaces the whole text of an existing file so that a crash leaves the old text or the new one, never
// a mix: a temporary file beside the real file (symbolic links are followed, so a link stays a link),
// fsync, rename. The new file keeps the old one's mode, and its owner when the process runs as root.
// When the folder takes no new file (privileges dropped) the file is rewritten in place instead.
class CFileReplacer {
public:
    enum result_t {
        kFailed = 0,
        kReplaced = 1,
        kRewrittenInPlace = 2,
    };

    CFileReplacer() = default;
    CFileReplacer(const CFileReplacer&) = delete;
    CFileReplacer& operator=(const CFileReplacer&) = delete;
    virtual ~CFileReplacer();

    // The file must exist; a missing file gives kFailed and creates nothing.
    result_t replace(const std::string& path, const std::string& text);

protected:
    // The system calls that can fail, one each, with the system's results (-1 and errno), so that tests
    // can make a single one fail.
    virtual int _createTemp(std::string& pathTemplate);
    virtual int _openInPlace(const std::string& path);
    virtual ssize_t _write(int fd, const char* data, size_t size);
    virtual int _fsync(int fd);
    virtual int _rename(const std::string& from, const std::string& to);

private:
    bool _writeAll(int fd, const std::string& text);
    result_t _rewriteInPlace(const std::string& path, const std::string& text);
};

} // namespace hlx
