/*
 * Stands between a table's users and its back-end table, holding at most one transaction object
 * and a note of the last transaction id and mode it was told about. createTransaction() decides
 * from the access mode, the type and that note whether to start, continue, upgrade or restart.
 * Proxies keep in step through the session: notifyTransaction() sends a note out, and
 * onTransNotify() takes one in, either attaching the held transaction or storing the note for
 * later. A stored note lets closeTransaction() and the two checks rebuild a transaction object on
 * demand. Field access goes through the current statement of the held transaction.
 */
#include "oodb/CDBTableInterfaceProxy.h"

#include "oodb/CDBAbstractFactoryThreadFacade.h"
#include "oodb/CDBAccessorI.h"
#include "oodb/CDBBackEndProducts.h"
#include "oodb/CDBBaseSession.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBController.h"
#include "oodb/CDBException.h"
#include "oodb/CDBTableInterface.h"
#include "oodb/CDBTransParam.h"
#include "oodb/CDBTransaction.h"

#include <initializer_list>

CDBTableInterfaceProxy::CDBTableInterfaceProxy(const std::string& tableName, const CDBTypeStringMap& fieldsA,
                                               const CDBTypeStringMap& fieldsB, CDBAccessorI* accessor,
                                               CDBBaseSession* session)
    : m_tableName(tableName), m_accessor(accessor), m_session(session) {
    if (session == nullptr || session->threadFacade() == nullptr)
        hlx::raise<CDBException<13>>(HLX_SITE("CDBTableInterfaceProxy::CDBTableInterfaceProxy"),
                                     HLX_MSG("Cannot create a table interface proxy for table '%1'.").push(tableName),
                                     HLX_MSG("The session has no thread facade."));
    // Must be set before createTable() gets this proxy, because the CDBTableInterface constructor
    // asks its owner for the facade.
    m_facade = session->threadFacade();
    // Types 2, 5 and 6 get flag 1, the other types up to 10 get 0; cursorFlag() reads this table.
    for (int32_t type = 0; type <= 10; ++type)
        m_cursorFlags[type] = (type == 2 || type == 5 || type == 6) ? 1 : 0;
    m_facade->dbProxy(accessor->controller()->database());
    m_facade->createTable(fieldsA, fieldsB, this, m_tableInterface);
    try {
        m_facade->createTransactionFactory(this, m_transactionFactory);
        m_accessModeNames.emplace(0, "READ_WRITE_ACCESS");
        m_accessModeNames.emplace(1, "APPEND_ACCESS");
        m_accessModeNames.emplace(3, "ADAPT_TO_ANY_ACCESS_NO_COMMIT");
        m_accessModeNames.emplace(2, "READ_ONLY_ACCESS");
    } catch (...) {
        // The destructor does not run for a constructor that fails.
        delete m_transactionFactory;
        delete m_tableInterface;
        throw;
    }
}

CDBTableInterfaceProxy::~CDBTableInterfaceProxy() {
    // The transaction goes first, while the table and the factory that made it still exist.
    _deleteTransaction();
    delete m_tableInterface;
    m_tableInterface = nullptr;
    delete m_transactionFactory;
    m_transactionFactory = nullptr;
}

// Like the other field accessors, this raises CDBException<14> through currentFields() when no
// statement is selected, rather than giving an empty range.
CDBTableInterfaceProxy::position_t CDBTableInterfaceProxy::begin() const {
    return currentFields()->begin();
}

void CDBTableInterfaceProxy::begin(position_t& out) {
    out = currentFields()->begin();
}

CDBTableInterfaceProxy::position_t CDBTableInterfaceProxy::end() const {
    return currentFields()->end();
}

void CDBTableInterfaceProxy::end(position_t& out) {
    out = currentFields()->end();
}

CDBFieldCollection* CDBTableInterfaceProxy::currentFields() const {
    // A new proxy holds no transaction, and a transaction without statements selects none.
    if (m_transaction == nullptr || m_transaction->currentStatement() == nullptr)
        hlx::raise<CDBException<14>>(HLX_SITE("CDBTableInterfaceProxy::currentFields"),
                                     HLX_MSG("Table '%1' has no current statement.").push(m_tableName),
                                     HLX_MSG("No transaction has selected a statement."));
    return m_transaction->fields();
}

CDBFieldInterface* CDBTableInterfaceProxy::fieldNamed(const std::string& name) {
    return currentFields()->field(name);
}

// The throwing counterpart of fieldNamed(): a null result becomes an exception, so the reference
// returned is always to a real field.
CDBFieldInterface& CDBTableInterfaceProxy::requireField(const std::string& name) {
    CDBFieldInterface* field = fieldNamed(name);
    if (field == nullptr)
        hlx::raise<CDBException<14>>(HLX_SITE("CDBTableInterfaceProxy::requireField"),
                                     HLX_MSG("Table '%1' has no field '%2'.").push(m_tableName).push(name),
                                     HLX_MSG("No such field."));
    return *field;
}

CDBTableInterfaceProxy::position_t CDBTableInterfaceProxy::findField(const std::string& name) {
    return currentFields()->find(name);
}

void CDBTableInterfaceProxy::endTransaction() {
    if (m_transaction != nullptr) {
        m_transaction->finish();
        // Clearing the noted id as well keeps createTransaction() and _reattach() from continuing
        // a transaction that has just finished.
        m_notification.setTransactionId(0);
    }
    _deleteTransaction();
}

void CDBTableInterfaceProxy::_deleteTransaction() {
    delete m_transaction;
    m_transaction = nullptr;
}

void CDBTableInterfaceProxy::_checkTransaction() {
    // Id 0 marks a transaction object that stands for no running transaction. Ending it here lets
    // createTransaction() take its path for no held transaction.
    if (m_transaction != nullptr && m_transaction->id() == 0)
        endTransaction();
}

void CDBTableInterfaceProxy::_replaceTransaction(const CDBTransParam& param, const char* where) {
    // The old object is gone and the pointer null before the factory runs, so a failure leaves no
    // dangling pointer. Callers that need the old id or mode must read them first.
    _deleteTransaction();
    if (m_transactionFactory != nullptr)
        m_transaction = m_transactionFactory->create(param);
    if (m_transaction == nullptr)
        hlx::raise<CDBException<13>>(HLX_SITE(where),
                                     HLX_MSG("Cannot create transaction for table '%1'.").push(m_tableName),
                                     HLX_MSG("The back end made no %1.").push("transaction"));
}

void CDBTableInterfaceProxy::_continueTransaction(const CDBTransParam& param) {
    // The note writes into the parameters, and the caller's are const, so a copy is filled.
    CDBTransParam copy(param);
    m_notification.fill(copy);
    _replaceTransaction(copy);
}

// Needs a transaction object already made by _replaceTransaction(). The id exists only after
// start(), so it is noted last.
int32_t CDBTableInterfaceProxy::_initTransaction(const CDBTransParam& param) {
    if (!param.quiet())
        _log(hlx::CException::debug,
             HLX_MSG("A database transaction has been implicitly created. This should be avoided."));
    m_transaction->start(param.accessMode(), cursorFlag(param.type()));
    m_notification.setTransactionId(m_transaction->id());
    return 4;
}

int32_t CDBTableInterfaceProxy::_restartTransaction(const CDBTransParam& param) {
    // The running work is ended through the old object before _replaceTransaction() deletes it.
    // The 4 from _initTransaction() is dropped, and 1 tells the caller of a restart.
    m_transaction->setStartArgument(0);
    m_tableInterface->endWork(0);
    _replaceTransaction(param);
    _initTransaction(param);
    return 1;
}

int32_t CDBTableInterfaceProxy::_upgradeTransaction(const CDBTransParam& param) {
    // When the held object cannot serve the request, a new one takes over the same running
    // transaction: id and mode are saved, then given to the replacement. Without verify() the held
    // object is kept unasked.
    if (param.verify() && !m_transaction->canServe(param)) {
        const int32_t id = m_transaction->id();
        const int32_t mode = m_transaction->accessMode();
        _replaceTransaction(param);
        m_transaction->attach(id);
        m_transaction->setAccessMode(mode);
    }
    // A false result means nothing had to change, and 0 is returned; otherwise 3 reports the
    // upgrade.
    if (!m_transaction->adjust(param, cursorFlag(param.type()), &m_notification))
        return 0;
    if (!param.quiet())
        _log(hlx::CException::debug, HLX_MSG("Database transaction is being implicitly upgraded to support a cursor."));
    return 3;
}

// Carries over the id alone, since createTransaction() has already put the current mode into the
// parameters.
void CDBTableInterfaceProxy::_adaptTransaction(const CDBTransParam& param) {
    if (param.verify() && !m_transaction->canServe(param)) {
        const int32_t id = m_transaction->id();
        _replaceTransaction(param);
        m_transaction->attach(id);
    }
}

// Returns 0 when the caller needs no special notice, 1 after a restart of the held transaction, 2
// when a noted one had to be adjusted, 3 after an upgrade and 4 when types 3 to 6 had to start a
// new one. A new transaction made for access mode 3 or for types 0 to 2 also returns 0.
int32_t CDBTableInterfaceProxy::createTransaction(const CDBTransParam& param) {
    const auto typeIs = [&param](std::initializer_list<int32_t> types) {
        const int32_t type = param.type();
        for (int32_t t : types)
            if (type == t)
                return true;
        return false;
    };
    _checkTransaction();

    if (m_transaction != nullptr) {
        // Mode 3 adapts to whatever is running, so it is tested before the type: even a type 0
        // request, which would otherwise restart, just resets the held transaction here.
        if (param.accessMode() == 3) {
            CDBTransParam copy(param);
            copy.setAccessMode(m_transaction->accessMode());
            _adaptTransaction(copy);
            m_transaction->reset(copy);
            return 0;
        }
        if (typeIs({1, 0, 2}))
            return _restartTransaction(param);
        if (typeIs({5, 6}))
            return _upgradeTransaction(param);
        if (typeIs({10}))
            _refuse("Failed to continue transaction.", "Undefined transaction type.");
        m_transaction->reset(param);
        return 0;
    }

    if (param.accessMode() == 3) {
        if (m_notification.transactionId() != 0) {
            _continueTransaction(param);
            return 0;
        }
        // With nothing to adapt to, mode 3 becomes mode 2, READ_ONLY_ACCESS, for the new
        // transaction.
        CDBTransParam copy(param);
        copy.setAccessMode(2);
        _replaceTransaction(copy);
        _initTransaction(copy);
        return 0;
    }
    if (typeIs({1, 0, 2})) {
        if (m_notification.transactionId() != 0) {
            // _restartTransaction() works on a held object, so one is first made for the noted
            // transaction; it is then ended and replaced.
            _continueTransaction(param);
            _restartTransaction(param);
        } else {
            _replaceTransaction(param);
            _initTransaction(param);
        }
        return 0;
    }
    if (typeIs({4, 3, 5, 6})) {
        const int32_t id = m_notification.transactionId();
        // Read now because adjust() gets a pointer to the note, while the warning below must name
        // the mode as it was before.
        const int32_t mode = m_notification.accessMode();
        _replaceTransaction(param);
        if (id == 0)
            return _initTransaction(param);
        m_transaction->setAccessMode(mode);
        m_transaction->attach(id);
        m_notification.setTransactionId(id);
        if (!m_transaction->adjust(param, cursorFlag(param.type()), &m_notification))
            return 0;
        if (!param.quiet())
            _log(hlx::CException::warning,
                 HLX_MSG("Requested access mode is %1, current is %2, implies a restart of the transaction.")
                     .push(accessModeName(param.accessMode()))
                     .push(accessModeName(mode)));
        return 2;
    }
    if (typeIs({9})) {
        _continueTransaction(param);
        return 0;
    }
    if (typeIs({10}))
        _refuse("Unable to continue transaction.", "Undefined transaction type.");
    // Reached by types outside 0 to 6, 9 and 10, for example 7; these can only continue a noted
    // transaction.
    if (m_notification.transactionId() == 0)
        _refuse("Unable to continue transaction.", "Requested transaction type assumes a transaction already exists.");
    _continueTransaction(param);
    return 0;
}

// Callers put no return after this call and rely on the raise leaving by exception.
void CDBTableInterfaceProxy::_refuse(const char* message, const char* reason) {
    hlx::raise<CDBException<12>>(HLX_SITE("CDBTableInterfaceProxy::createTransaction()"), HLX_MSG(message),
                                 HLX_MSG(reason));
}

void CDBTableInterfaceProxy::notifyTransaction(int32_t transactionId, int32_t accessMode) {
    // Names this proxy as the source, by which onTransNotify() recognises and skips its own
    // message.
    m_notification = CDBTransNotify(transactionId, this, accessMode);
    m_session->notifyPrototypes(m_notification);
}

void CDBTableInterfaceProxy::onTransNotify(const CDBTransNotify& notification) {
    if (notification.source() == this)
        return;
    // A non-zero id announces a running transaction. A held object joins it at once; otherwise the
    // note is kept until createTransaction() or _reattach() uses it. Id 0 announces the end, which
    // finishes a held object or clears the note.
    if (notification.transactionId() != 0) {
        if (m_transaction != nullptr) {
            m_transaction->setAccessMode(notification.accessMode());
            m_transaction->attach(notification.transactionId());
        } else {
            m_notification = notification;
        }
        return;
    }
    if (m_transaction != nullptr)
        endTransaction();
    else
        m_notification.setTransactionId(0);
}

bool CDBTableInterfaceProxy::_reattach(const char* where) {
    // Acts only when there is a noted id and no held object, so an existing transaction is left
    // untouched. The new object stays held after the caller is done with it, unless
    // closeTransaction() deletes it.
    if (m_transaction != nullptr || m_notification.transactionId() == 0)
        return false;
    CDBTransParam param;
    param.setType(1);
    param.setTransactionId(m_notification.transactionId());
    param.setAccessMode(m_notification.accessMode());
    param.statement(3) = SELECT_SINGLE_FOR_CURSOR();
    _replaceTransaction(param, where);
    return true;
}

void CDBTableInterfaceProxy::closeTransaction(int32_t limit, int32_t code) {
    if (_reattach("CDBTableInterfaceProxy::closeTransaction"))
        m_transaction->setStartArgument(0);
    if (m_transaction == nullptr || !m_transaction->atMost(limit))
        return;
    // Code 2 means that no code of its own is passed on, so endWork() gets the limit. Limit 1 with
    // code 2 ends with 1; limit 1 with code 0 sets start argument 0 and ends with 0.
    int32_t value = limit;
    if (code != 2) {
        m_transaction->setStartArgument(code);
        value = code;
    }
    m_tableInterface->endWork(value);
    _deleteTransaction();
}

// Without a held or noted transaction the answer is false and the back end is not asked.
bool CDBTableInterfaceProxy::checkFirst() {
    _reattach("CDBTableInterfaceProxy::checkFirst");
    return m_transaction != nullptr && m_tableInterface->checkFirst();
}

bool CDBTableInterfaceProxy::checkSecond() {
    _reattach("CDBTableInterfaceProxy::checkSecond");
    return m_transaction != nullptr && m_tableInterface->checkSecond();
}

void CDBTableInterfaceProxy::lock() {
    // The lock belongs to the accessor, so it is shared with whatever else locks through that
    // accessor.
    m_accessor->lock();
}

void CDBTableInterfaceProxy::unlock() {
    m_accessor->unlock();
}

std::string CDBTableInterfaceProxy::accessModeName(int32_t mode) const {
    const auto it = m_accessModeNames.find(mode);
    // An unknown mode such as 4 yields the fallback text instead of an exception, so building a
    // log message does not fail over it.
    return it != m_accessModeNames.end() ? it->second : "ACCESS_MODE_NOT_FOUND";
}

int32_t CDBTableInterfaceProxy::cursorFlag(int32_t type) {
    // The type must lie in 0 to 10, the range that the constructor fills.
    return m_cursorFlags[type];
}

void CDBTableInterfaceProxy::_log(hlx::CException::severity_t severity, const hlx::CMessage& message) {
    // Without a controller the message is dropped, so logging does not decide whether a
    // transaction step succeeds.
    if (m_session != nullptr && m_session->controller() != nullptr)
        m_session->controller()->logToHost(severity, message);
}
