#pragma once

#include <cstdint>
#include <map>
#include <string>

// What a caller asks a table interface proxy for: the kind of transaction, the access mode, the
// database transaction to continue and the statements to bind by cursor number.
class CDBTransParam {
public:
    using statements_t = std::map<int32_t, std::string>;

    // Type 10 (never set), access mode 0, identifier 0, both flags false, no statements.
    CDBTransParam() = default;
    CDBTransParam(const CDBTransParam& other) = default;
    // Takes the source's request and identifier; the target keeps its quiet flag.
    CDBTransParam& operator=(const CDBTransParam& other);
    virtual int32_t type() const { return m_type; }
    virtual ~CDBTransParam();

    // The same exchange for the request only: type, access mode, verify flag and statements.
    void copyRequest(const CDBTransParam& other);

    void setType(int32_t type) { m_type = type; }
    int32_t accessMode() const { return m_accessMode; }
    void setAccessMode(int32_t mode) { m_accessMode = mode; }
    int32_t transactionId() const { return m_transactionId; }
    void setTransactionId(int32_t id) { m_transactionId = id; }
    bool verify() const { return m_verify; }
    void setVerify(bool verify) { m_verify = verify; }
    bool quiet() const { return m_quiet; }
    void setQuiet(bool quiet) { m_quiet = quiet; }
    // The statement name of a cursor number, inserted empty when the number is new.
    std::string& statement(int32_t cursor) { return m_statements[cursor]; }
    const statements_t& statements() const { return m_statements; }

private:
    // Exchanges type, access mode, verify flag and statements with the copy.
    void _takeRequest(CDBTransParam& copy) noexcept;

    bool m_verify = false;
    statements_t m_statements;
    int32_t m_type = 10;
    int32_t m_accessMode = 0;
    int32_t m_transactionId = 0;
    bool m_quiet = false;
};
