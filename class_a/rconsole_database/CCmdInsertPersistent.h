#pragma once

#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstUserClassPtr.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "oodb_persistence/CSecurityStrategy.h"
#include "prst_generic/CPrstCapability.h"
#include "prst_generic/CPrstDomainMemberships.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "rconsole_database/CCmdSQLOperation.h"
#include "security/CAccessRights.h"
#include "security/CDomainID.h"
#include "security/insert_token.h"
#include "standard/CException.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <type_traits>

// Creates one record of Y from the request's text, gives it the domains of the user's insert token,
// stores it and replies with its "oid", all in one transaction that every failure rolls back. X is Y
// or its base, whose strategy guards the new record.
template <class X, class Y>
class CCmdInsertPersistent : public CCmdSQLOperation {
public:
    using pointer_t = CPrstObjectPtr<X>;

    // The highest id a text may give: the key generator must still make 32-bit ids after it.
    static constexpr int32_t kMaxGivenID = 2147483631;

    CCmdInsertPersistent(CPrstContext* context, const CUserAccessToken& token, const std::string& typeName,
                         CPrstQueryTimeOut* timeOut, const hlx::CStringMap& args, result_t result)
        : CCmdSQLOperation("connector-insert-persistent-command", context, token, typeName, timeOut, args, result) {}
    ~CCmdInsertPersistent() override = default;

    void execute(uint32_t) override {
        static const char* const kLocation = "CCmdInsertPersistent::execute";
        Y* prototype = nullptr;
        try {
            CPrstDBSession* session = context()->session();
            prototype = &requiredPrototype<Y>(session, HLX_SITE(kLocation));
            const std::string objectName = CPrstConsoleClassName<Y>::name();
            _cancelTimeOut(1);
            prototype->_setAccess(0, 0);
            _checkGivenID(*prototype, kLocation);
            // One record per command: its memberships are written as plain rows at its commit.
            const CPrstDomainMemberships::CBoundRows boundRows;
            // The strategy is the pointer's once it is made; a record that cannot be made (no key on a
            // database that cannot be written) must not take it along.
            auto strategy = std::make_unique<CSecurityStrategy<X>>(token(), objectName);
            strategy->uncheck();
            X* made = prototype->createNew(nullptr);
            pointer_t pointer(session, made, strategy.release());
            if (!pointer.valid())
                HLX_THROW(kLocation, HLX_MSG("Cannot insert persistent object of type '%1'.").push(typeName()),
                          HLX_MSG("Not enough memory."));
            X& record = **pointer;
            const std::set<int32_t> before = record.domainMemberships()->ids();
            record.fromString(args().string());
            // Observers is the domain step's own: naming it is neither needed nor refused.
            _checkNamedDomains(record, before, CAccessRights::create, objectName, record.uniqueID(), record.className(),
                               {CDomainID::observers().id()});
            // An administrator's text that names the domains places the record exactly there, so that
            // the replay of a dump gives back the records it dumped.
            if (!isAdministrator(token()) || !args().exists("domains"))
                _addDomains(pointer);
            // The role links the capability in the same transaction, so the role's users get its
            // rights at their next login.
            if constexpr (std::is_same_v<Y, CPrstCapability>)
                CPrstCapability::joinRole(pointer);
            record.commit(2, 6);
            prototype->_setWriteAccess();
            int32_t uniqueID = record.uniqueID();
            _afterCommit([&] { _onCommitted(&uniqueID); });
            _succeed("oid", record.uniqueID());
        } catch (hlx::CException& e) {
            _cancelAfterFailure(prototype);
            _fail(e);
        }
    }

protected:
    virtual void _onCommitted(int32_t*) {}

    // The new record joins the domains of the token derived for its table; access-control entries
    // have none and gain nothing.
    void _addDomains(pointer_t pointer) {
        X& record = **pointer;
        const CUserAccessToken derived = hlx::insertDomainToken(token(), CPrstConsoleClassName<Y>::name());
        record.addTokenRoles(derived);
    }

    // A record id that the text gives: an administrator's only (the dump's replay), in the range, and
    // held by no record of the class. The class's own setter raises the key generator past it.
    void _checkGivenID(Y& prototype, const char* location) {
        if (!args().exists("oid"))
            return;
        const auto refuse = [&](const hlx::CMessage& reason) {
            HLX_THROW(location, HLX_MSG("Cannot insert persistent object of type '%1'.").push(typeName()), reason);
        };
        if (!isAdministrator(token()))
            refuse(HLX_MSG("Only an administrator may give an 'oid'."));
        const int32_t oid = args().getLong("oid");
        if (oid < 0 || oid > kMaxGivenID)
            refuse(HLX_MSG("Record id %2 is out of range.").push(typeName()).push(oid));
        const std::unique_ptr<typename CPrstUserClassPtrList<X, Y>::raw_t> found(prototype.selectByOID(oid, 6));
        const bool used = found != nullptr && !found->empty();
        if (found != nullptr)
            for (X* object : *found)
                delete object;
        if (used)
            refuse(HLX_MSG("Record id %2 is already in use.").push(typeName()).push(oid));
    }
};
