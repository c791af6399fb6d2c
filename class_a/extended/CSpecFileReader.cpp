#include "extended/CSpecFileReader.h"

#include "extended/CLog.h"
#include "extended/CMasterController.h"
#include "platform/process.h"
#include "platform/regular_file.h"
#include "platform/system_error.h"
#include "standard/CException.h"
#include "standard/CStat.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string canonicalPath(const std::string& path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical.string();
}

// Appends the whole content of the descriptor and closes it; false with the error in errno.
bool readAndClose(int fd, std::string& content) {
    struct CCloser {
        int fd;
        ~CCloser() {
            const int32_t error = hlx::platform::lastError();
            ::close(fd);
            hlx::platform::setLastError(error);
        }
    } closer{fd};
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n > 0)
            content.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            return false;
    }
}

// Whether a file of the name is there: anything but a missing file or folder counts, so that a file
// that cannot be read is reported as it is and never passed over for another.
bool isThere(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// Whether the account may not search the folder that holds the file (or a folder above it), which is then
// given.
bool specFolderRefusesSearch(const std::string& path, std::string& folder) {
    const std::filesystem::path file(path);
    folder = file.has_parent_path() ? file.parent_path().string() : std::string(".");
    hlx::platform::CFolderRights refused;
    const int32_t error = hlx::platform::refusedFolderRights(folder, refused);
    return error == EACCES || (error == 0 && refused.search);
}

// Keeps a file on the list of those being read while its _readFile runs, also when it throws.
class CReadingEntry {
public:
    CReadingEntry(std::vector<std::string>& reading, const std::string& path) : m_reading(reading) {
        m_reading.push_back(path);
    }
    ~CReadingEntry() { m_reading.pop_back(); }
    CReadingEntry(const CReadingEntry&) = delete;
    CReadingEntry& operator=(const CReadingEntry&) = delete;

private:
    std::vector<std::string>& m_reading;
};

} // namespace

CSpecFileReader::CSpecFileReader(CMasterController* masterController, const std::string& includePattern)
    : m_masterController(masterController), m_includePattern(includePattern) {}

CSpecFileReader::~CSpecFileReader() = default;

void CSpecFileReader::execute(std::string folder, std::string fileName) {
    setDirectory(folder);
    m_reading.clear();
    _readFile(folder, fileName, false);
}

void CSpecFileReader::executeFromEither(const std::string& folder, const std::string& otherFolder,
                                        const std::string& fileName) {
    const std::string path = joinPath(folder, fileName);
    const std::string otherPath = joinPath(otherFolder, fileName);
    if (otherFolder.empty() || otherPath == path || isThere(path)) {
        execute(folder, fileName);
        return;
    }
    if (!isThere(otherPath))
        HLX_THROW_SYS("CSpecFileReader::executeFromEither",
                      HLX_MSG("Cannot open spec file '%1' or '%2'.").push(path).push(otherPath), uint32_t(ENOENT));
    execute(otherFolder, fileName);
}

void CSpecFileReader::_readFile(const std::string& folder, const std::string& fileName, bool isInclude) {
    if (!isInclude)
        m_header.clear();
    const std::string path = joinPath(folder, fileName);
    // Only a regular file: a FIFO named in the configuration would stall the start for good.
    const int fd = hlx::platform::openRegularFile(path);
    if (fd < 0) {
        const int32_t error = hlx::platform::lastError();
        // Refused by its folder, the file may not even be there: the folder is the one to blame.
        std::string parent;
        if (error == EACCES && specFolderRefusesSearch(path, parent))
            HLX_THROW_SYS("CSpecFileReader::_readFile",
                          HLX_MSG("Cannot search the folder '%1' for spec file '%2'.")
                              .push(parent)
                              .push(std::filesystem::path(path).filename().string()),
                          uint32_t(error));
        HLX_THROW_SYS("CSpecFileReader::_readFile", HLX_MSG("Cannot open spec file '%1'.").push(path), uint32_t(error));
    }
    std::string content;
    if (!readAndClose(fd, content))
        HLX_THROW_SYS("CSpecFileReader::_readFile", HLX_MSG("Cannot read spec file '%1'.").push(path),
                      uint32_t(hlx::platform::lastError()));
    CReadingEntry entry(m_reading, canonicalPath(path));

    std::istringstream in(content);
    std::string record;
    unsigned line = _readRecord(in, record);
    const hlx::CStringMap header(record, "\n", 0, false);
    if (header.exists("include")) {
        std::vector<std::string> names;
        hlx::split(header.get("include"), names, ',');
        for (std::string& name : names) {
            hlx::ltrimSet(name, " \t\"");
            hlx::rtrimSet(name, " \t\"");
            // An empty name would stand for the folder itself and read all of it.
            if (!name.empty())
                _include(folder, name, path);
        }
    }

    while (in.good()) {
        line += _readRecord(in, record);
        if (record.empty())
            continue;
        try {
            _processRecord(record, line);
        } catch (hlx::CException& e) {
            e.addToStack(m_masterController->exceptionFacade());
            HLX_THROW("CSpecFileReader::execute",
                      HLX_MSG("Error processing spec file %1 at line %2.").push(path).push(line),
                      HLX_MSG("Invalid record format."));
        }
    }

    if (isInclude)
        return;
    m_header = header;
    if (!m_header.exists("spec_name"))
        HLX_THROW("CSpecFileReader::execute", HLX_MSG("File %1 is not a valid spec file.").push(path),
                  HLX_MSG("Missing header key 'spec_name'."));
}

void CSpecFileReader::_include(const std::string& folder, const std::string& name, const std::string& includer) {
    std::vector<std::pair<std::string, std::string>> files;
    const std::string target = joinPath(folder, name);
    if (hlx::isDirectory(target)) {
        std::vector<hlx::CDirEnt> entries;
        hlx::CStat::findFiles(target, m_includePattern, entries);
        // A later record may replace an earlier one, so the order must not be the listing's.
        std::sort(entries.begin(), entries.end(),
                  [](const hlx::CDirEnt& a, const hlx::CDirEnt& b) { return a.name() < b.name(); });
        for (const hlx::CDirEnt& e : entries)
            files.emplace_back(target, e.name());
    } else {
        files.emplace_back(folder, name);
    }

    // A host may have no logger yet: the files are read all the same.
    CLog* log = m_masterController->logger();
    for (const auto& [itsFolder, itsName] : files) {
        if (_isBeingRead(joinPath(itsFolder, itsName))) {
            if (log != nullptr)
                log->log(hlx::CException::warning,
                         HLX_MSG("Include directive for file %1 in spec file %2 is recursive.")
                             .push(itsName)
                             .push(includer),
                         0);
            continue;
        }
        if (log != nullptr)
            log->log(hlx::CException::debug,
                     HLX_MSG("Including file %1 in spec file %2.").push(itsName).push(includer), 0);
        _readFile(itsFolder, itsName, true);
    }
}

bool CSpecFileReader::_isBeingRead(const std::string& path) const {
    return std::find(m_reading.begin(), m_reading.end(), canonicalPath(path)) != m_reading.end();
}
