#pragma once

#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstReadSnapshot.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "rconsole_database/CCmdSQLOperation.h"
#include "rconsole_database/CRecordColumns.h"
#include "security/CAccessRights.h"
#include "standard/CException.h"

#include <algorithm>
#include <cstdint>
#include <string>

// The count of the records of Y (on the table of its base X) that match "where" and that the user
// may read: one reply line "count=", then "code=ack". It reads in a snapshot of its own, so that it
// neither waits behind writers nor needs a database it may write to.
template <class X, class Y>
class CCmdCountPersistent : public CCmdSQLOperation {
public:
    CCmdCountPersistent(CPrstContext* context, const CUserAccessToken& token, const std::string& typeName,
                        CPrstQueryTimeOut* timeOut, const hlx::CStringMap& args, result_t result)
        : CCmdSQLOperation("connector-count-persistent-command", context, token, typeName, timeOut, args, result) {}
    ~CCmdCountPersistent() override = default;

    void execute(uint32_t) override {
        static const char* const kLocation = "CCmdCountPersistent::execute";
        Y* prototype = nullptr;
        try {
            prototype = &requiredPrototype<Y>(context()->session(), HLX_SITE(kLocation));
            const std::string objectName = CPrstConsoleClassName<Y>::name();
            const std::string where =
                _consoleWhere(args().get("where", std::string()), CRecordColumns::of(*prototype, objectName), kLocation);
            // Access-control entries have no memberships: their count, like their select, has no condition.
            std::string condition;
            if (prototype->isSecured() && !_domainCondition(CAccessRights::read, objectName, where, condition))
                HLX_THROW(kLocation,
                          HLX_MSG("Logged in user is not authorized to read records of type %1.").push(objectName),
                          hlx::CMessage());
            const std::string combined = _andConditions(where, condition);
            const std::string join = args().get("join", std::string());
            _cancelTimeOut(1);
            const uint32_t depth = std::min<uint32_t>(args().getULong("depth", 20), INT32_MAX);
            CPrstReadSnapshot snapshot(context()->session());
            const int32_t count = prototype->count(combined, join, 6, static_cast<int32_t>(depth));
            snapshot.end();
            CTextCommand reply(CTextCommand::kAck);
            reply.set("count", count);
            result_t shared = result();
            *shared.get() = reply;
            shared.setSucceeded(true);
        } catch (hlx::CException& e) {
            _cancelAfterFailure(prototype);
            _fail(e);
        }
    }
};
