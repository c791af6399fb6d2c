#include "kestrel_sqlite/CSQLiteFacadeFactory.h"

#include "kestrel_sqlite/CSQLiteFacade.h"
#include "kestrel_sqlite/CSQLiteLogLines.h"
#include "tftp_interfaces/CITFTPController.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {
// KESTREL_SQLITE_SETTLE_TICK_MS: a test's seam, the settler's tick in milliseconds, so that a test
// can reach the moments between a swap and the settling that follows it.
std::chrono::milliseconds settlerTick() {
    const char* text = std::getenv("KESTREL_SQLITE_SETTLE_TICK_MS");
    if (text == nullptr || *text == '\0')
        return CSQLiteLogSettler::kTick;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*end != '\0' || value <= 0)
        return CSQLiteLogSettler::kTick;
    return std::chrono::milliseconds(std::min<long long>(value, 24LL * 3600 * 1000));
}
} // namespace

CSQLiteFacadeFactory::~CSQLiteFacadeFactory() = default;

int32_t CSQLiteFacadeFactory::init() {
    if (!m_settler) {
        CMasterController* host = controller();
        m_settler = std::make_unique<CSQLiteLogSettler>(logLinesInto(host != nullptr ? host->logger() : nullptr),
                                                        settlerTick(),
                                                        host != nullptr ? host->taskRegistry() : CTaskRegistryPtr());
    }
    return 0;
}

void CSQLiteFacadeFactory::fini() {
    m_settler.reset();
}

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
    const std::string file = CSQLiteFacade::fileOf(database, path);
    // A name that is no file name opens nothing: the open refuses it.
    if (file.empty())
        return {};
    return {file, file + "-wal", file + "-shm", file + "-journal"};
}
