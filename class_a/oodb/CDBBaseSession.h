#pragma once

#include "standard/CStringMap.h"

#include <cstdint>
#include <map>
#include <string>

class CDBAbstractFactoryThreadFacade;
class CDBController;
class CDBResultPrototype;
class CDBTransNotify;
class CDBTransactionVisitor;

// The layer's session: it knows the controller, keeps a thread facade for the table interface
// proxies it serves, registers result prototypes by name and keeps one visitor per number.
class CDBBaseSession {
public:
    explicit CDBBaseSession(CDBController* controller);
    CDBBaseSession(const hlx::CStringMap& parameters, CDBController* controller);
    CDBBaseSession(const CDBBaseSession&) = delete;
    CDBBaseSession& operator=(const CDBBaseSession&) = delete;
    // Deletes the visitors and the thread facade; registered prototypes are not touched.
    virtual ~CDBBaseSession();

    // The registered prototype; an unknown name throws CDBException<14>.
    CDBResultPrototype* operator[](const std::string& name);
    // A known name keeps its entry's name and takes the new pointer (false); a new name renames the
    // prototype and enters it (true).
    bool registerPrototype(const std::string& name, CDBResultPrototype* prototype);
    // The pointer held, or null.
    CDBResultPrototype* unregisterPrototype(const std::string& name);
    // A new visitor, owned by the caller: a clone of the one stored under the number, which the
    // controller's facade makes on first use, with its shared context. Null when the back end made
    // no visitor.
    CDBTransactionVisitor* visitor(int32_t number);
    // To the table interface proxy of every registered prototype, in name order.
    void notifyPrototypes(CDBTransNotify& notification);
    // A clone of the controller's facade for the calling thread, kept as the session's; an earlier
    // one is overwritten, not deleted (objects made with it may still use it).
    CDBAbstractFactoryThreadFacade* createThreadFacade();

    int32_t implementationNumber() const { return m_implementationNumber; }
    void setImplementationNumber(int32_t number) { m_implementationNumber = number; }
    CDBAbstractFactoryThreadFacade* threadFacade() const { return m_threadFacade; }
    CDBController* controller() const { return m_controller; }
    void setController(CDBController* controller) { m_controller = controller; }
    CDBTransactionVisitor* currentVisitor() const { return m_currentVisitor; }
    void setCurrentVisitor(CDBTransactionVisitor* visitor) { m_currentVisitor = visitor; }
    int32_t state() const { return m_state; }
    void setState(int32_t state) { m_state = state; }
    bool flag() const { return m_flag; }
    void setFlag(bool flag) { m_flag = flag; }
    const hlx::CStringMap& parameters() const { return m_parameters; }
    // Every pair of the map, existing keys overwritten.
    void mergeParameters(const hlx::CStringMap& parameters);
    std::map<std::string, CDBResultPrototype*>& prototypes() { return m_prototypes; }
    // The controller's text.
    const std::string& controllerText() const;

private:
    CDBTransactionVisitor* m_currentVisitor = nullptr;
    std::map<int32_t, CDBTransactionVisitor*> m_visitors;
    std::map<std::string, CDBResultPrototype*> m_prototypes;
    int32_t m_implementationNumber = 0;
    hlx::CStringMap m_parameters;
    int32_t m_state = 1;
    CDBController* m_controller;
    CDBAbstractFactoryThreadFacade* m_threadFacade = nullptr;
    bool m_flag = true;
};
