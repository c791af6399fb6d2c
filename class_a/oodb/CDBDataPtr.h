#pragma once

class CDBAccessorI;
class CDBTableInterfaceProxy;

// How a record or a prototype reaches its table: the table's accessor and the proxy through which
// the current thread works on it. The flag is carried for the records that read it.
class CDBDataPtr {
public:
    CDBDataPtr() = default;
    // The proxy is kept as given.
    CDBDataPtr(CDBAccessorI* accessor, bool flag, CDBTableInterfaceProxy* proxy)
        : m_accessor(accessor), m_proxy(proxy), m_flag(flag) {}
    CDBDataPtr(const CDBDataPtr& other) = default;
    CDBDataPtr& operator=(const CDBDataPtr& other) = default;
    virtual ~CDBDataPtr();

    CDBAccessorI* accessor() const { return m_accessor; }
    CDBTableInterfaceProxy* proxy() const { return m_proxy; }
    void setProxy(CDBTableInterfaceProxy* proxy) { m_proxy = proxy; }
    bool flag() const { return m_flag; }

private:
    CDBAccessorI* m_accessor = nullptr;
    CDBTableInterfaceProxy* m_proxy = nullptr;
    bool m_flag = true;
};
