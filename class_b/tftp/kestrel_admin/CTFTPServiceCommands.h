#pragma once

#include "standard/CStringMap.h"

class CTFTPRConsoleHandler;

// The console commands that act on the running TFTP service: each sends its own reply.
namespace kestrel_admin::service {

void help(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
void info(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
void getProperties(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
void setProperties(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
void getPlugins(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
void fdCount(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
// Also "subscribe_udp".
void subscribe(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
// Also "unsubscribe_udp".
void unsubscribe(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
void archiveCount(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
void clearArchive(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
void abort(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
void disableEncryption(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);

} // namespace kestrel_admin::service
