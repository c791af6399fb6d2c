/*
 * Makes SQLite facades for the host and keeps one log settler alive while the plug-in is up. init
 * takes the logger and the task registry from the host, picks the tick and creates the settler;
 * fini drops it, so that a later init makes a new one. The facades and the list of database files
 * do not depend on the settler.
 */
#include "kestrel_sqlite/CSQLiteFacadeFactory.h"

#include "extended/CLog.h"
#include "kestrel_sqlite/CSQLiteFacade.h"
#include "kestrel_sqlite/CSQLiteLogLines.h"
#include "tftp_interfaces/CITFTPController.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {
// The settler's tick. The tests' build of the plug-in reads KESTREL_SQLITE_SETTLE_TICK_MS, the tick in
// milliseconds, so that a test can reach the moments between a swap and the settling that follows it;
// the shipped plug-in reads nothing.
std::chrono::milliseconds settlerTick() {
#ifdef KESTREL_SQLITE_TEST_SEAMS
    const char* text = std::getenv("KESTREL_SQLITE_SETTLE_TICK_MS");
    if (text == nullptr || *text == '\0')
        return CSQLiteLogSettler::kTick;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // The whole text must be a number above 0: "250" gives 250 ms, while "250ms" stops strtoll at
    // the "m" and falls back to kTick, as "0" and "-5" do.
    if (*end != '\0' || value <= 0)
        return CSQLiteLogSettler::kTick;
    // strtoll returns its largest value for a number too big for it, so this cap of one day,
    // 86400000 ms, also covers an overflow.
    return std::chrono::milliseconds(std::min<long long>(value, 24LL * 3600 * 1000));
#else
    return CSQLiteLogSettler::kTick;
#endif
}
} // namespace

CSQLiteFacadeFactory::~CSQLiteFacadeFactory() = default;

int32_t CSQLiteFacadeFactory::init() {
    // A second init with no fini between them keeps the settler that is there, with its tick.
    if (!m_settler) {
        CMasterController* host = controller();
        CLog* log = host != nullptr ? host->logger() : nullptr;
        const std::chrono::milliseconds tick = settlerTick();
        if (tick != CSQLiteLogSettler::kTick && log != nullptr)
            log->log(hlx::CException::warning,
                     HLX_MSG("The database plug-in settles the log files of moved database files every %1 ms, "
                             "not every %2 ms (KESTREL_SQLITE_SETTLE_TICK_MS of its tests' build).")
                         .push(static_cast<int64_t>(tick.count()))
                         .push(static_cast<int64_t>(CSQLiteLogSettler::kTick.count())),
                     0);
        // Without a host the settler is still made, with a null log and an empty task registry.
        m_settler = std::make_unique<CSQLiteLogSettler>(logLinesInto(log), tick,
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
    // The suffixes go after the whole file name, extension included: "a.db" gives "a.db-wal", not
    // "a-wal".
    return {file, file + "-wal", file + "-shm", file + "-journal"};
}
