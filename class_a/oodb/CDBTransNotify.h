#pragma once

#include <cstdint>

class CDBTableInterfaceProxy;
class CDBTransParam;

// What the table interface proxies of one session tell each other about the running database
// transaction.
class CDBTransNotify {
public:
    CDBTransNotify() = default;
    CDBTransNotify(int32_t transactionId, CDBTableInterfaceProxy* source, int32_t accessMode)
        : m_transactionId(transactionId), m_accessMode(accessMode), m_source(source) {}
    CDBTransNotify(const CDBTransNotify& other) = default;
    CDBTransNotify& operator=(const CDBTransNotify& other) = default;
    virtual ~CDBTransNotify();

    int32_t transactionId() const { return m_transactionId; }
    void setTransactionId(int32_t id) { m_transactionId = id; }
    int32_t accessMode() const { return m_accessMode; }
    void setAccessMode(int32_t mode) { m_accessMode = mode; }
    CDBTableInterfaceProxy* source() const { return m_source; }
    void setSource(CDBTableInterfaceProxy* source) { m_source = source; }
    // Writes the identifier and the access mode into the parameter set.
    void fill(CDBTransParam& param) const;

private:
    int32_t m_transactionId = 0;
    int32_t m_accessMode = 2;
    CDBTableInterfaceProxy* m_source = nullptr;
};
