// The entry of the kestrel_admin plug-in: the remote console.
#include "kestrel_admin/CRConsole.h"
#include "kestrel_admin/CTFTPRConsoleHandler.h"

#include <ace/Init_ACE.h>
#include <new>

HLX_PLUGIN_EXPORT CPlugin* pluginCreator() {
    ACE::init();
    return new (std::nothrow) CRConsole<CTFTPRConsoleHandler>();
}

HLX_PLUGIN_EXPORT void pluginDestroyer(CPlugin* plugin) {
    delete plugin;
    ACE::fini();
}
