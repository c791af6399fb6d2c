#include "kestrel_admin/CTFTPServiceCommands.h"

#include "extended/CTextCommand.h"
#include "kestrel_admin/CTFTPRConsoleHandler.h"

namespace kestrel_admin::service {

namespace {
void notBuilt(CTFTPRConsoleHandler& handler) {
    CTextCommand nak(CTextCommand::kNak);
    nak.errorMsg("Not built yet.");
    handler.reply(nak, true);
}
} // namespace

void help(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    notBuilt(handler);
}

void info(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    notBuilt(handler);
}

void getProperties(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    notBuilt(handler);
}

void setProperties(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    notBuilt(handler);
}

void getPlugins(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    notBuilt(handler);
}

void fdCount(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    notBuilt(handler);
}

void subscribe(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    notBuilt(handler);
}

void unsubscribe(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    notBuilt(handler);
}

void archiveCount(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    notBuilt(handler);
}

void clearArchive(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    notBuilt(handler);
}

void abort(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    notBuilt(handler);
}

void disableEncryption(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    notBuilt(handler);
}

} // namespace kestrel_admin::service
