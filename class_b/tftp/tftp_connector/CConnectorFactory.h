#pragma once

#include "extended/CMasterController.h"
#include "oodb_persistence/CPrstController.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstUserClassFactory.h"

#include <cstdint>
#include <string>

// Puts a failure on the exception stack of the calling thread, the one of the session's host; an
// exception object that is there already, or a session without a host, adds nothing.
inline void stackOnThread(CPrstDBSession* session, hlx::CException& e) {
    if (session != nullptr && session->controller() != nullptr)
        e.addToStack(session->controller()->masterController()->exceptionFacade());
}

// The user-class factory of the connector's commands: the same forwarding, with a class the session
// does not know put on the calling thread's exception stack on its way out, once (a later stacking of
// the same exception object adds nothing), so that the command's reply and the log both name it.
// Failures of the prototype's own work pass as the template lets them.
template <class X>
class CConnectorFactory : public CPrstUserClassFactory<X> {
public:
    using base_t = CPrstUserClassFactory<X>;
    using list_t = typename base_t::list_t;

    explicit CConnectorFactory(CPrstDBSession* session) : base_t(session) {}
    CConnectorFactory(const CConnectorFactory& other) = default;
    ~CConnectorFactory() override = default;

    X* createByID(const std::string& className, const CPrstID& id, X* object) override {
        _known(className);
        return base_t::createByID(className, id, object);
    }
    X* createFromRow(const std::string& className, const CDBResultPtr& row, const CDBResultList& furtherRecords,
                     X* object) override {
        _known(className);
        return base_t::createFromRow(className, row, furtherRecords, object);
    }
    X* createNew(const std::string& className, const std::string& prototypeName, bool traverse, X* object) override {
        _known(className);
        return base_t::createNew(className, prototypeName, traverse, object);
    }
    X* createBySimpleID(const std::string& className, const CPrstSimpleID& id, X* object) override {
        _known(className);
        return base_t::createBySimpleID(className, id, object);
    }
    int32_t selectCount(const std::string& className, const CPrstSimpleID& id, const std::string& where,
                        const std::string& join, int32_t depth, X* exemplar, int32_t queryMode) override {
        _known(className);
        return base_t::selectCount(className, id, where, join, depth, exemplar, queryMode);
    }
    list_t* selectBySimpleID(const std::string& className, const CPrstSimpleID& id, const std::string& where,
                             const CPrstSelectArgs& args, int32_t depth, X* exemplar, int32_t queryMode,
                             int32_t rowCount) override {
        _known(className);
        return base_t::selectBySimpleID(className, id, where, args, depth, exemplar, queryMode, rowCount);
    }
    list_t* selectNext(const std::string& className, X* exemplar, int32_t rowCount) override {
        _known(className);
        return base_t::selectNext(className, exemplar, rowCount);
    }
    list_t* fastSelect(const std::string& className, const std::string& statement, const std::string& table,
                       const CPrstSimpleID& id, const hlx::CStringMap& arguments, X* exemplar, int32_t rowCount,
                       int32_t queryMode, int32_t option) override {
        _known(className);
        return base_t::fastSelect(className, statement, table, id, arguments, exemplar, rowCount, queryMode, option);
    }
    list_t* fastSelectNext(const std::string& className, const CPrstSimpleID& id, X* exemplar,
                           uint32_t rowCount) override {
        _known(className);
        return base_t::fastSelectNext(className, id, exemplar, rowCount);
    }
    list_t* selectByID(const CPrstID& id, const std::string& where, const CPrstSelectArgs& args, int32_t depth,
                       X* exemplar, int32_t queryMode) override {
        _known(id.className());
        return base_t::selectByID(id, where, args, depth, exemplar, queryMode);
    }

private:
    void _known(const std::string& className) const {
        try {
            this->_prototype(className);
        } catch (CPrstException<14>& e) {
            stackOnThread(this->session(), e);
            throw;
        }
    }
};
