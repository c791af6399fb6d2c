#pragma once

#include "oodb/CDBFieldCollection.h"
#include "oodb/CDBTransNotify.h"
#include "oodb/CDBTypeStringMap.h"

#include <cstdint>
#include <map>
#include <string>

class CDBAbstractFactoryThreadFacade;
class CDBAccessorI;
class CDBBaseSession;
class CDBFieldInterface;
class CDBTableInterface;
class CDBTransParam;
class CDBTransaction;
class CDBTransactionFactory;

// How one thread works on one table: it owns the thread's table interface, the table's transaction
// factory and the transaction object, and decides how a requested transaction is obtained.
class CDBTableInterfaceProxy {
public:
    using position_t = CDBFieldCollection::iterator;

    CDBTableInterfaceProxy(const std::string& tableName, const CDBTypeStringMap& fieldsA,
                           const CDBTypeStringMap& fieldsB, CDBAccessorI* accessor, CDBBaseSession* session);
    CDBTableInterfaceProxy(const CDBTableInterfaceProxy&) = delete;
    CDBTableInterfaceProxy& operator=(const CDBTableInterfaceProxy&) = delete;

    virtual position_t begin() const;
    virtual void begin(position_t& out);
    virtual position_t end() const;
    virtual void end(position_t& out);
    virtual void endTransaction();
    virtual CDBFieldCollection* currentFields() const;
    virtual ~CDBTableInterfaceProxy();

    int32_t createTransaction(const CDBTransParam& param);
    void notifyTransaction(int32_t transactionId, int32_t accessMode);
    void onTransNotify(const CDBTransNotify& notification);
    void receiveNotification(const CDBTransNotify& notification) { onTransNotify(notification); }
    void closeTransaction(int32_t limit, int32_t code);
    bool checkFirst();
    bool checkSecond();

    CDBTableInterface* tableInterface() const { return m_tableInterface; }
    CDBTransaction* transaction() const { return m_transaction; }
    bool hasTransaction() const { return m_transaction != nullptr; }
    const std::string& tableName() const { return m_tableName; }
    CDBAccessorI* accessor() const { return m_accessor; }
    CDBAbstractFactoryThreadFacade* facade() const { return m_facade; }
    CDBBaseSession* session() const { return m_session; }

    void lock();
    void unlock();
    CDBFieldInterface* fieldNamed(const std::string& name);
    position_t findField(const std::string& name);
    std::string accessModeName(int32_t mode) const;
    int32_t cursorFlag(int32_t type);

private:
    CDBTableInterface* m_tableInterface = nullptr;
    CDBTransaction* m_transaction = nullptr;
    CDBTransactionFactory* m_transactionFactory = nullptr;
    std::string m_tableName;
    CDBAccessorI* m_accessor;
    std::map<int32_t, int32_t> m_cursorFlags;
    CDBAbstractFactoryThreadFacade* m_facade = nullptr;
    CDBBaseSession* m_session;
    CDBTransNotify m_notification;
    std::map<int32_t, std::string> m_accessModeNames;
};
