#pragma once

#include <cstddef>

namespace hlx {
class CConfig;
}

// The flat key names of older configuration files and the dotted names that replaced them. The
// controller registers them on the configuration before the first read, so such files still work.
class CTFTPOldKeyNames {
public:
    struct CAlias {
        const char* oldName;
        const char* newName;
    };

    static const CAlias* begin();
    static const CAlias* end();
    static size_t size() { return static_cast<size_t>(end() - begin()); }

    // Every alias, in table order.
    static void registerOn(hlx::CConfig& config);
};
