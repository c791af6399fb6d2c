/*
 * Separates the choice of a concrete database class from the code that needs one: a derived class
 * supplies create, and callers see only the abstract result. The fields outlive a creation, so the
 * next one sees the earlier values unless they are set again, and two creations with different
 * parameters must not overlap on one factory. Where instance has a default, it answers null, which
 * callers have to expect.
 */
#pragma once

#include "oodb/CDBTypeStringMap.h"

#include <cstdint>
#include <string>

// The product factories of the facade: parameter holders that a back end derives from. The facade
// stores a creation's parameters into the factory, then calls its create operation, which reads them
// back. No pointer field is owned.

class CDBAccessorI;
class CDBController;
class CDBDatabaseProxyI;
class CDBErrorCodeMap;
class CDBExpressionEvaluator;
class CDBFieldInterface;
class CDBInternalTransaction;
class CDBPrecompiledStatement;
class CDBRecoverer;
class CDBResultPrototype;
class CDBTableInterface;
class CDBTableInterfaceProxy;
class CDBTransactionFactory;
class CDBTransactionVisitor;

class CDBAccessorFactory {
public:
    explicit CDBAccessorFactory(void* value = nullptr) : m_value(value) {}
    virtual CDBAccessorI* instance() { return nullptr; }
    virtual CDBAccessorI* create() = 0;
    virtual ~CDBAccessorFactory();

    const std::string& tableName() const { return m_tableName; }
    void setTableName(const std::string& name) { m_tableName = name; }
    void* value() const { return m_value; }
    // The address is kept untyped, so code that casts it back has to use the type it was set from.
    void setValue(void* value) { m_value = value; }

private:
    std::string m_tableName;
    void* m_value;
};

class CDBDatabaseProxyFactory {
public:
    virtual CDBDatabaseProxyI* instance() { return nullptr; }
    virtual CDBDatabaseProxyI* create() = 0;
    virtual ~CDBDatabaseProxyFactory();

    CDBController* controller() const { return m_controller; }
    // Kept as a bare pointer, so the controller has to live until create has used it.
    void setController(CDBController* controller) { m_controller = controller; }

private:
    CDBController* m_controller = nullptr;
};

class CDBTransMetaFactory {
public:
    virtual CDBTransactionFactory* instance() { return nullptr; }
    virtual CDBTransactionFactory* create() = 0;
    virtual ~CDBTransMetaFactory();

    CDBTableInterfaceProxy* proxy() const { return m_proxy; }
    void setProxy(CDBTableInterfaceProxy* proxy) { m_proxy = proxy; }

private:
    CDBTableInterfaceProxy* m_proxy = nullptr;
};

class CDBFieldFactory {
public:
    // Pure here, unlike in the other factories with an instance operation, so a concrete field
    // factory has to give its own answer, even if that is null.
    virtual CDBFieldInterface* instance() = 0;
    virtual CDBFieldInterface* create() = 0;
    virtual ~CDBFieldFactory();

    const std::string& firstName() const { return m_firstName; }
    void setFirstName(const std::string& name) { m_firstName = name; }
    const std::string& secondName() const { return m_secondName; }
    void setSecondName(const std::string& name) { m_secondName = name; }
    void* value() const { return m_value; }
    void setValue(void* value) { m_value = value; }

private:
    std::string m_firstName;
    std::string m_secondName;
    void* m_value = nullptr;
};

class CDBTableFactory {
public:
    virtual CDBTableInterface* instance() { return nullptr; }
    virtual CDBTableInterface* create() = 0;
    virtual ~CDBTableFactory();

    CDBTableInterfaceProxy* proxy() const { return m_proxy; }
    void setProxy(CDBTableInterfaceProxy* proxy) { m_proxy = proxy; }
    const CDBTypeStringMap& firstFields() const { return m_firstFields; }
    // Both setters replace the whole map with a copy of the given one.
    void setFirstFields(const CDBTypeStringMap& fields) { m_firstFields = fields; }
    // The reference follows the field: after another setSecondFields it shows the new map. Copy it
    // to keep the earlier one.
    const CDBTypeStringMap& secondFields() const { return m_secondFields; }
    void setSecondFields(const CDBTypeStringMap& fields) { m_secondFields = fields; }

private:
    CDBTableInterfaceProxy* m_proxy = nullptr;
    CDBTypeStringMap m_firstFields;
    CDBTypeStringMap m_secondFields;
};

// Supplied by the back end: the visitor of a number.
class CDBVisitorFactory {
public:
    virtual CDBTransactionVisitor* instance() { return nullptr; }
    // The number travels as an argument and not as a field, so this class keeps nothing of it
    // between two calls.
    virtual CDBTransactionVisitor* create(int32_t number) = 0;
    virtual ~CDBVisitorFactory();
};

class CDBErrorCodeMapFactory {
public:
    virtual CDBErrorCodeMap* create() = 0;
    virtual ~CDBErrorCodeMapFactory();
};

class CDBTableNameFactory {
public:
    // A new table name, owned by the caller.
    virtual std::string* create() = 0;
    virtual ~CDBTableNameFactory();

    const std::string& firstText() const { return m_firstText; }
    void setFirstText(const std::string& text) { m_firstText = text; }
    const std::string& secondText() const { return m_secondText; }
    void setSecondText(const std::string& text) { m_secondText = text; }

private:
    std::string m_firstText;
    std::string m_secondText;
};

class CDBResultPrototypeFactory {
public:
    // A prototype that reaches CDBPrototypeMgr is deleted there, so create has to return a
    // separate object made with new, not a shared one.
    virtual CDBResultPrototype* create() = 0;
    virtual ~CDBResultPrototypeFactory();

    const std::string& prototypeName() const { return m_name; }
    void setPrototypeName(const std::string& name) { m_name = name; }
    void* owner() const { return m_owner; }
    void setOwner(void* owner) { m_owner = owner; }

private:
    std::string m_name;
    void* m_owner = nullptr;
};

class CDBRecovererFactory {
public:
    virtual CDBRecoverer* create() = 0;
    virtual ~CDBRecovererFactory();
};

class CDBExprEvaluatorFactory {
public:
    virtual CDBExpressionEvaluator* create() = 0;
    virtual ~CDBExprEvaluatorFactory();

    // Both values start as null and keep their last setting, so set them to null when the next
    // evaluator must not see them.
    void* firstValue() const { return m_firstValue; }
    void setFirstValue(void* value) { m_firstValue = value; }
    void* secondValue() const { return m_secondValue; }
    void setSecondValue(void* value) { m_secondValue = value; }

private:
    void* m_firstValue = nullptr;
    void* m_secondValue = nullptr;
};

class CDBPrecompiledStmntFactory {
public:
    virtual CDBPrecompiledStatement* create() = 0;
    virtual ~CDBPrecompiledStmntFactory();

    // Number, kind and controller are set one by one. Call create only when all three belong to
    // the same request, because one left out still holds the previous request's value, or 0 or
    // null at first.
    int32_t number() const { return m_number; }
    void setNumber(int32_t number) { m_number = number; }
    int32_t kind() const { return m_kind; }
    void setKind(int32_t kind) { m_kind = kind; }
    CDBController* controller() const { return m_controller; }
    void setController(CDBController* controller) { m_controller = controller; }

private:
    int32_t m_number = 0;
    int32_t m_kind = 0;
    CDBController* m_controller = nullptr;
};

class CDBInternalTransFactory {
public:
    virtual CDBInternalTransaction* create() = 0;
    virtual ~CDBInternalTransFactory();

    CDBController* controller() const { return m_controller; }
    // Sets the pointer of this factory alone; CDBDatabaseProxyFactory and
    // CDBPrecompiledStmntFactory hold controllers of their own.
    void setController(CDBController* controller) { m_controller = controller; }

private:
    CDBController* m_controller = nullptr;
};
