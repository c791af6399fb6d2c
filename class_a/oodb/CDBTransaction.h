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

    // No owner, name, statements or current statement; a deriving class gives the other fields
    // their values.
    CDBTransaction();
    // Binds the parameter set's statements; access mode 3 is held as 2.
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
    virtual bool adjust(const CDBTransParam& param, int32_t cursorFlag, CDBTransNotify* notification) { return false; }
    virtual int32_t backEndOperation9() { return 0; }
    virtual int32_t backEndOperation10() { return 0; }
    virtual int32_t backEndOperation11() { return 0; }
    virtual int32_t backEndOperation12() { return 0; }
    virtual int32_t backEndOperation13() = 0;
    virtual int32_t backEndOperation14() { return 0; }
    virtual ~CDBTransaction();
    virtual bool backEndOperation15() { return false; }
    // The parameter set's statements replace the bindings; access mode, start argument and name stay.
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
    // A read-only transaction serves only read-only and adapting requests.
    bool isCompatible(int32_t requested) const;
    bool atMost(int32_t level) const;

    // The current statement's field collection, and its back end's sixth operation after prepare.
    // Without a current statement they throw CDBException<14>.
    CDBFieldCollection* fields();
    CDBFieldCollection* fields() const;
    int32_t statementBackEndOperation8();

protected:
    // Binds the statements in ascending cursor number. The first must be known to the owner's table
    // and becomes current (CDBException<5> otherwise, with nothing bound); a later unknown one is
    // bound as absent. Takes the parameter set's verify flag.
    void _setTransaction(const CDBTransParam& param);
    // Makes the first bound statement of the name current (absent bindings are passed over), tells it
    // its transaction and, when asked, starts; an unknown name throws CDBException<5>.
    bool _setTransaction(const std::string& name, bool start);
    void _setOwner(CDBTableInterfaceProxy* owner) { m_owner = owner; }

private:
    CDBPrecompiledStatement* _requireStatement(const char* where) const;

    CDBPrecompiledStatement* m_currentStatement = nullptr;
    std::string m_name;
    CDBTableInterfaceProxy* m_owner = nullptr;
    statements_t m_statements;
    int32_t m_startArgument = 0;
    int32_t m_accessMode = 0;
    bool m_verify = true;
};
