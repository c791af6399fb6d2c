#pragma once

#include "kestrel_sqlite/CSQLiteLogSettler.h"
#include "oodb/CIDBFacadeFactory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The plug-in object of kestrel_sqlite: it makes the facades through which the persistence framework
// reaches SQLite database files. Its own life from init to fini touches no facade.
class CSQLiteFacadeFactory : public CIDBFacadeFactory {
public:
    ~CSQLiteFacadeFactory() override;

    // Starts the settler of the database paths' log files, which logs through the host; fini and
    // the destruction stop it and join its thread.
    int32_t init() override;
    void fini() override;
    void reservedA() override;
    void reservedB() override;
    std::string name() override;
    int32_t reservedValue() override;
    std::string interfaces() override;
    // A new facade that logs through the host this plug-in was given; it never uses the plug-in object.
    CIDBFacade* createFacade() override;
    // The database file and the write-ahead log, index and rollback journal that SQLite keeps beside it.
    std::vector<std::string> databaseFiles(const std::string& database, const std::string& path) override;

private:
    std::unique_ptr<CSQLiteLogSettler> m_settler;
};
