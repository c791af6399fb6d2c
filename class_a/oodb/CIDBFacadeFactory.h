#pragma once

#include "extended/CPlugin.h"

#include <string>
#include <vector>

class CIDBFacade;

// The plug-in object of a database plug-in, found by the interface name "CIDBFacadeFactory". Its
// operations follow CPlugin's in the virtual table.
class CIDBFacadeFactory : public CPlugin {
public:
    ~CIDBFacadeFactory() override;

    // A new facade, owned by the caller and deleted through its virtual destructor while the
    // plug-in is still loaded.
    virtual CIDBFacade* createFacade() = 0;
    // The files that a facade would open for the database of that name (empty: the plug-in's default) in
    // the folder, whether they are there yet or not; none when the plug-in keeps no files of its own.
    // The host, which knows no file names, checks with them that the account it runs as may use them.
    virtual std::vector<std::string> databaseFiles(const std::string& database, const std::string& path) = 0;
};
