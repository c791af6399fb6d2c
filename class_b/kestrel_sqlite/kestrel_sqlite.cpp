// The entry of the kestrel_sqlite plug-in: the factory of its database facades.
#include "kestrel_sqlite/CSQLiteFacadeFactory.h"

#include <new>

HLX_PLUGIN_EXPORT CPlugin* pluginCreator() {
    return new (std::nothrow) CSQLiteFacadeFactory;
}

HLX_PLUGIN_EXPORT void pluginDestroyer(CPlugin* plugin) {
    delete plugin;
}
