#pragma once

#include "oodb/CDBDatabaseProxyI.h"

#include <type_traits>

// The native database classes of the two known back ends; neither is part of this system.
class CDBFbDatabase;
class Code4;

// A database proxy seen through the back end that made it. The wrapper never owns the proxy.
class CDBDatabaseProxyPtrI {
public:
    explicit CDBDatabaseProxyPtrI(CDBDatabaseProxyI* proxy) : m_proxy(proxy) {}
    virtual ~CDBDatabaseProxyPtrI();

    CDBDatabaseProxyI* get() const { return m_proxy; }

private:
    CDBDatabaseProxyI* m_proxy;
};

// N is the implementation number (0 Firebird, 1 CodeBase), T the native class behind the proxy.
template <int N, class T>
class CDBDatabaseProxyPtr : public CDBDatabaseProxyPtrI {
public:
    explicit CDBDatabaseProxyPtr(CDBDatabaseProxyI* proxy) : CDBDatabaseProxyPtrI(proxy) {}
    ~CDBDatabaseProxyPtr() override = default;

    // The proxy itself for T = CDBDatabaseProxyI; the proxy's native database for the Firebird
    // back end; null for CodeBase, whose native object the proxy does not hand out.
    T* native() const {
        if constexpr (std::is_same_v<T, CDBDatabaseProxyI>) {
            return get();
        } else if constexpr (N == 0 && std::is_same_v<T, CDBFbDatabase>) {
            return get() != nullptr ? static_cast<T*>(get()->nativeDatabase()) : nullptr;
        } else {
            return nullptr;
        }
    }
};
