#include "kestrel_sqlite/CSQLiteFacadeFactory.h"

#include "kestrel_sqlite/CSQLiteFacade.h"
#include "tftp_interfaces/CITFTPController.h"

CSQLiteFacadeFactory::~CSQLiteFacadeFactory() = default;

int32_t CSQLiteFacadeFactory::init() {
    return 0;
}

void CSQLiteFacadeFactory::fini() {}

void CSQLiteFacadeFactory::reservedA() {}

void CSQLiteFacadeFactory::reservedB() {}

std::string CSQLiteFacadeFactory::name() {
    return "SQLite DB";
}

int32_t CSQLiteFacadeFactory::reservedValue() {
    return 0;
}

std::string CSQLiteFacadeFactory::interfaces() {
    return "CIDBFacadeFactory";
}

CIDBFacade* CSQLiteFacadeFactory::createFacade() {
    return new CSQLiteFacade(controller());
}

std::vector<std::string> CSQLiteFacadeFactory::databaseFiles(const std::string& database, const std::string& path) {
    // Named as the facade's open names the file.
    const std::string file =
        (path.empty() ? "" : path + (path.back() == '/' ? "" : "/")) + (database.empty() ? "kestrel" : database) + ".db";
    return {file, file + "-wal", file + "-shm", file + "-journal"};
}
