#pragma once

class CDBAccessorI;
class CDBTableInterfaceProxy;

// How a record or a prototype reaches its table: the table's accessor and the proxy through which
// the current thread works on it. The flag is carried for the records that read it.
class CDBDataPtr {
public:
    CDBDataPtr() = default;
    // Without a proxy, the accessor's proxy of the calling thread; a null accessor keeps none.
    CDBDataPtr(CDBAccessorI* accessor, bool flag, CDBTableInterfaceProxy* proxy);
    CDBDataPtr(const CDBDataPtr& other) = default;
    CDBDataPtr& operator=(const CDBDataPtr& other) = default;
    virtual ~CDBDataPtr();

    CDBAccessorI* accessor() const { return m_accessor; }
    CDBTableInterfaceProxy* proxy() const { return m_proxy; }
    void setProxy(CDBTableInterfaceProxy* proxy) { m_proxy = proxy; }
    bool flag() const { return m_flag; }
    // The proxy of the data pointer; a null data pointer, or one without a proxy, throws
    // "Cannot dereference pointer.".
    static CDBTableInterfaceProxy& proxyOf(const CDBDataPtr* data);

    // The accessors' sameTable; two data pointers without accessors are equal, one with and one
    // without are not.
    bool operator==(const CDBDataPtr& other) const;
    bool operator!=(const CDBDataPtr& other) const { return !(*this == other); }

private:
    CDBAccessorI* m_accessor = nullptr;
    CDBTableInterfaceProxy* m_proxy = nullptr;
    bool m_flag = true;
};
