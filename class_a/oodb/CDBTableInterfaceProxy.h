#pragma once

#include "oodb/CDBFieldCollection.h"
#include "oodb/CDBTransNotify.h"
#include "oodb/CDBTypeStringMap.h"
#include "standard/CException.h"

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
// The proxies of one session belong to the session's thread (its thread facade is bound to the
// thread that made it), so notifications reach them on that thread and nothing here takes a lock.
class CDBTableInterfaceProxy {
public:
    using position_t = CDBFieldCollection::iterator;

    // Makes the table interface and the transaction factory through the session's thread facade,
    // which first receives the calling thread's database proxy.
    CDBTableInterfaceProxy(const std::string& tableName, const CDBTypeStringMap& fieldsA,
                           const CDBTypeStringMap& fieldsB, CDBAccessorI* accessor, CDBBaseSession* session);
    CDBTableInterfaceProxy(const CDBTableInterfaceProxy&) = delete;
    CDBTableInterfaceProxy& operator=(const CDBTableInterfaceProxy&) = delete;

    virtual position_t begin() const;
    virtual void begin(position_t& out);
    virtual position_t end() const;
    virtual void end(position_t& out);
    // Finishes the transaction object, if any, forgets the notified transaction and deletes it.
    virtual void endTransaction();
    // The field collection of the transaction's current statement; CDBException<14> when the proxy
    // holds no transaction or its transaction has no current statement.
    virtual CDBFieldCollection* currentFields() const;
    virtual ~CDBTableInterfaceProxy();

    // Continues, restarts, upgrades, adapts or creates the transaction for the request: 0 nothing
    // more to report, 1 the transaction object was restarted, 2 the database transaction restarted
    // to change the access mode, 3 upgraded for a cursor, 4 a new transaction created and started.
    int32_t createTransaction(const CDBTransParam& param);
    // Tells the proxies of the session's prototypes, in name order.
    void notifyTransaction(int32_t transactionId, int32_t accessMode);
    // A notification of the proxy's own changes nothing.
    void onTransNotify(const CDBTransNotify& notification);
    void receiveNotification(const CDBTransNotify& notification) { onTransNotify(notification); }
    // The re-attaching operations first make a transaction object for a notified transaction when
    // the proxy holds none. closeTransaction ends the table's work (with the code, or with the limit
    // for code 2) and deletes the object unless its access mode is above the limit.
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
    // As fieldNamed; a name without a field throws CDBException<14>.
    CDBFieldInterface& requireField(const std::string& name);
    position_t findField(const std::string& name);
    std::string accessModeName(int32_t mode) const;
    int32_t cursorFlag(int32_t type);

private:
    void _checkTransaction();
    void _deleteTransaction();
    // Deletes the transaction object, if any, and stores the factory's new one; a back end that makes
    // none is refused (CDBException<13> at where), the proxy then holding no transaction object.
    void _replaceTransaction(const CDBTransParam& param,
                             const char* where = "CDBTableInterfaceProxy::createTransaction()");
    void _continueTransaction(const CDBTransParam& param);
    int32_t _initTransaction(const CDBTransParam& param);
    int32_t _restartTransaction(const CDBTransParam& param);
    int32_t _upgradeTransaction(const CDBTransParam& param);
    void _adaptTransaction(const CDBTransParam& param);
    [[noreturn]] void _refuse(const char* message, const char* reason);
    // True when it made a transaction object; where names the operation for a refusal.
    bool _reattach(const char* where);
    void _log(hlx::CException::severity_t severity, const hlx::CMessage& message);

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
