#pragma once

#include <cstdint>
#include <map>
#include <string>

class CDBFieldCollection;
class CDBPrecompiledStatement;
class CDBTableInterfaceProxy;
class CDBTransNotify;
class CDBTransParam;

// The base of the transaction objects that a table interface proxy works in: the statements of its
// table bound to cursor numbers, one of them current, and the access mode.
class CDBTransaction {
public:
    using statements_t = std::map<int32_t, CDBPrecompiledStatement*>;

    CDBTransaction();
    CDBTransaction(CDBTableInterfaceProxy* owner, const CDBTransParam& param);
    CDBTransaction(const CDBTransaction&) = delete;
    CDBTransaction& operator=(const CDBTransaction&) = delete;

    virtual int32_t backEndOperation1() { return 0; }
    virtual int32_t backEndOperation2() { return 0; }
    virtual int32_t backEndOperation3() { return 0; }
    virtual int32_t backEndOperation4() { return 0; }
    virtual int32_t backEndOperation5() { return 0; }
    virtual int32_t backEndOperation6() { return 0; }
    virtual int32_t backEndOperation7() = 0;
    virtual int32_t backEndOperation8() { return 0; }
    virtual void start(int32_t accessMode, int32_t startArgument) {}
    // True when the database transaction had to be restarted or upgraded.
    virtual bool adjust(const CDBTransParam& param, int32_t cursorFlag, CDBTransNotify* notification) {
        return false;
    }
    virtual int32_t backEndOperation9() { return 0; }
    virtual int32_t backEndOperation10() { return 0; }
    virtual int32_t backEndOperation11() { return 0; }
    virtual int32_t backEndOperation12() { return 0; }
    virtual int32_t backEndOperation13() = 0;
    virtual int32_t backEndOperation14() { return 0; }
    virtual ~CDBTransaction();
    virtual bool backEndOperation15() { return false; }
    virtual void reset(const CDBTransParam& param);
    virtual void attach(int32_t transactionId) = 0;
    // 0 when there is no database transaction or it ended.
    virtual int32_t id() = 0;
    virtual void finish() = 0;
    virtual bool canServe(const CDBTransParam& param) = 0;
    virtual int32_t backEndOperation16() { return 0; }

    void setStatement(int32_t cursor, CDBPrecompiledStatement* statement);
    // Null for a cursor without a binding.
    CDBPrecompiledStatement* statementAt(int32_t cursor) const;
    statements_t::const_iterator begin() const { return m_statements.begin(); }
    statements_t::const_iterator end() const { return m_statements.end(); }

    CDBPrecompiledStatement* currentStatement() const { return m_currentStatement; }
    void setCurrentStatement(CDBPrecompiledStatement* statement) { m_currentStatement = statement; }
    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    CDBTableInterfaceProxy* owner() const { return m_owner; }
    int32_t startArgument() const { return m_startArgument; }
    void setStartArgument(int32_t argument) { m_startArgument = argument; }
    int32_t accessMode() const { return m_accessMode; }
    // 3 is a request only; it leaves the mode unchanged.
    void setAccessMode(int32_t mode);
    bool verify() const { return m_verify; }
    void setVerify(bool verify) { m_verify = verify; }
    bool isCompatible(int32_t requested) const;
    bool atMost(int32_t level) const;

protected:
    void _setTransaction(const CDBTransParam& param);
    bool _setTransaction(const std::string& name, bool start);

private:
    CDBPrecompiledStatement* m_currentStatement = nullptr;
    std::string m_name;
    CDBTableInterfaceProxy* m_owner = nullptr;
    statements_t m_statements;
    int32_t m_startArgument = 0;
    int32_t m_accessMode = 0;
    bool m_verify = true;
};
