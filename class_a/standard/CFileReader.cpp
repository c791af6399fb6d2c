#include "standard/CFileReader.h"

#include "platform/system_error.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <cerrno>
#include <fstream>

std::string CFileReader::joinPath(std::string directory, std::string file) {
    hlx::rtrimSet(directory, " ");
    if (directory.empty())
        return file;
    hlx::rtrimSet(directory, " /");
    hlx::ltrimSet(file, " /");
    // A directory of slashes only is the root.
    return directory + "/" + file;
}

void CFileReader::execute(std::string directory, std::string file) {
    m_directory = directory;
    m_path = joinPath(directory, file);
    std::ifstream in(m_path);
    if (!in.is_open())
        HLX_THROW_SYS("CFileReader::execute", HLX_MSG("Cannot open file '%1'.").push(m_path),
                      uint32_t(hlx::platform::lastError()));
    unsigned lines = 0;
    std::string record;
    while (in.good()) {
        errno = 0;
        lines += _readRecord(in, record);
        if (in.bad()) {
            int code = errno != 0 ? errno : EIO;
            HLX_THROW_SYS("CFileReader::execute", HLX_MSG("Cannot read file '%1'.").push(m_path), uint32_t(code));
        }
        if (!record.empty())
            _processRecord(record, lines);
    }
}

unsigned CFileReader::_readRecord(std::istream& in, std::string& record) {
    record.clear();
    unsigned lines = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++lines;
        hlx::ltrimSet(line, " \t");
        if (!line.empty() && line[0] == '#')
            continue;
        hlx::rtrimSet(line, " \r\n\t");
        if (line.empty())
            break;
        record += line;
        record += '\n';
    }
    return lines;
}
