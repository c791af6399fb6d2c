// The writer that the crash tests kill: it loads the plug-in as the host does and commits transactions
// of five device accounts in a loop, writing each transaction's keys as one line to standard output
// once its commit has returned. With "hold" it writes "open" and the keys of its first transaction
// before the commit instead, and waits to be killed. With "spill" it commits two transactions, then
// opens one of 1000 accounts with long descriptions, larger than SQLite's page cache, so that its pages
// go into the write-ahead log before any commit; it writes "open", the size of the log before that
// transaction and the size after it, and waits to be killed.
#include "../sqlite_test_host.h"

#include "oodb/CDBResultClone.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool writeAll(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

int64_t sizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string folder = argv[1];
    const std::string mode = argc > 2 ? argv[2] : "loop";
    const bool hold = mode == "hold";
    const bool spill = mode == "spill";
    sqlite_test::CHost host;
    host.loadPlugins(host.config());
    const CMasterController::plugin_list_t found = host.pluginsWithInterface("CIDBFacadeFactory");
    auto* factory = found.empty() ? nullptr : dynamic_cast<CIDBFacadeFactory*>(found.front());
    if (factory == nullptr)
        return 3;
    std::unique_ptr<CIDBFacade> db(factory->createFacade());
    if (!db->open("", folder, 23, true))
        return 4;
    for (int round = 0;; ++round) {
        const bool large = spill && round == 2;
        const int64_t logBefore = sizeOf(folder + "/kestrel.db-wal");
        db->setAccess("hlx_accounts", 0, false);
        std::string keys;
        for (int i = 0; i < (large ? 1000 : 5); ++i) {
            std::unique_ptr<CDBResultPtr> record(db->newRecord(false, "hlx_accounts", 0));
            (*record)->set("NAME", "device " + std::to_string(round) + "." + std::to_string(i));
            if (large)
                (*record)->set("DESCRIPTION", std::string(8000, 'd'));
            (*record)->setModified(true);
            (*record)->setHasData(true);
            if (!db->commitRecord(*record, 6))
                return 5;
            keys += (keys.empty() ? "" : " ") + (*record)->get("PK");
        }
        if (large) {
            writeAll("open " + std::to_string(logBefore) + " " + std::to_string(sizeOf(folder + "/kestrel.db-wal")) +
                     "\n");
            for (;;)
                ::pause();
        }
        if (hold) {
            writeAll("open " + keys + "\n");
            for (;;)
                ::pause();
        }
        db->setAccessMode("hlx_accounts", 2);
        if (!writeAll(keys + "\n"))
            return 6;
    }
}
