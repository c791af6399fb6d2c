#pragma once

#include <istream>
#include <string>

// Base of the readers of line-oriented text files. A file is cut into records: blocks of lines
// ended by a blank line or the end of the file, without the comment lines (those whose first
// character after blanks and tabs is "#"), each line stripped of blanks and tabs at its start and of
// blanks, tabs and line ends at its end and followed by "\n". Every record that is not empty goes to
// _processRecord.
class CFileReader {
public:
    CFileReader() = default;
    virtual ~CFileReader() = default;

    std::string path() const { return m_path; }
    std::string directory() const { return m_directory; }
    void setDirectory(const std::string& directory) { m_directory = directory; }

    // The directory without trailing blanks and "/", a "/", and the file without leading blanks and
    // "/". An empty directory gives the file unchanged.
    static std::string joinPath(std::string directory, std::string file);

    // Reads the whole file; the failures of _processRecord pass on unchanged.
    virtual void execute(std::string directory, std::string file);

protected:
    // line: the number of the line that ended the record.
    virtual void _processRecord(const std::string& record, unsigned line) = 0;
    // Reads the next record (empty when blank lines follow each other, or at the end) and returns
    // the number of lines it consumed, comment and blank lines included.
    virtual unsigned _readRecord(std::istream& in, std::string& record);

private:
    std::string m_path;
    std::string m_directory;
};
