// The entry of the kestrel_files plug-in: the local descriptor manager's factory.
#include "kestrel_files/CTFTPFDManagerFactory.h"

#include <ace/Init_ACE.h>
#include <new>

HLX_PLUGIN_EXPORT CPlugin* pluginCreator() {
    ACE::init();
    return new (std::nothrow) CTFTPFDManagerFactory;
}

HLX_PLUGIN_EXPORT void pluginDestroyer(CPlugin* plugin) {
    delete plugin;
    ACE::fini();
}
