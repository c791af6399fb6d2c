#pragma once

#include "standard/CFileReader.h"
#include "standard/CStringMap.h"

#include <string>
#include <vector>

class CMasterController;

// Reads a spec file of the persistence layer and the files its header includes, handing every record
// after a file's header to the subclass. The first record of every file is its header, even when it is
// empty; the main file's header must hold "spec_name" and may name, in "include", files and folders
// whose files matching the include pattern are read in name order before the rest of the file. An
// include of a file that is being read already is logged and skipped, so include cycles end.
class CSpecFileReader : public CFileReader {
public:
    // The controller logs and holds the thread's exception stack; it must outlive the reader.
    CSpecFileReader(CMasterController* masterController, const std::string& includePattern);
    ~CSpecFileReader() override;

    // Reads the main file. A record that the subclass refuses ends the read: its exception goes to the
    // thread's exception stack and "Error processing spec file ..." is thrown. Records processed before
    // a failure stay with the subclass.
    void execute(std::string folder, std::string fileName) override;
    // The same from the folder when the file is there (a copy there overrides the other), else from the
    // other folder; missing from both, the failure names both paths.
    void executeFromEither(const std::string& folder, const std::string& otherFolder, const std::string& fileName);

    CMasterController* masterController() const { return m_masterController; }
    // The main file's header, after a read that reached its end.
    const hlx::CStringMap& header() const { return m_header; }
    const std::string& includePattern() const { return m_includePattern; }

protected:
    void _processRecord(const std::string& record, unsigned line) override = 0;
    virtual void _readFile(const std::string& folder, const std::string& fileName, bool isInclude);

private:
    // Reads the files that one name of an include list stands for.
    void _include(const std::string& folder, const std::string& name, const std::string& includer);
    // Whether the file is one of those being read; canonical paths, so that any spelling of a name counts.
    bool _isBeingRead(const std::string& path) const;

    CMasterController* m_masterController;
    hlx::CStringMap m_header;
    std::string m_includePattern;
    // The canonical paths of the files open now, the main file first.
    std::vector<std::string> m_reading;
};
