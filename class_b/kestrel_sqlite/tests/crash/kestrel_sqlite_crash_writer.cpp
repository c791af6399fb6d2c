// The writer that the crash tests kill: it loads the plug-in as the host does and commits transactions
// of five device accounts in a loop, writing each transaction's keys as one line to standard output
// once its commit has returned. With "hold" it writes "open" and the keys of its first transaction
// before the commit instead, and waits to be killed.
#include "../sqlite_test_host.h"

#include "oodb/CDBResultClone.h"

#include <string>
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
} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string folder = argv[1];
    const bool hold = argc > 2 && std::string(argv[2]) == "hold";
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
        db->setAccess("hlx_accounts", 0, false);
        std::string keys;
        for (int i = 0; i < 5; ++i) {
            std::unique_ptr<CDBResultPtr> record(db->newRecord(false, "hlx_accounts", 0));
            (*record)->set("NAME", "device " + std::to_string(round) + "." + std::to_string(i));
            (*record)->setModified(true);
            (*record)->setHasData(true);
            if (!db->commitRecord(*record, 6))
                return 5;
            keys += (keys.empty() ? "" : " ") + (*record)->get("PK");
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
