#pragma once

#include "extended/CAppEvent.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstSelectArgs.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "rconsole_database/CCmdSQLOperation.h"
#include "rconsole_database/CRecordColumns.h"
#include "rconsole_database/CRecordWalk.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"

#include <algorithm>
#include <cstdint>
#include <string>

// Removes every record of Y that the where text (or the stored query) selects and the user may
// read, and replies with the number removed: one transaction, which every failure rolls back. The
// rows are walked once in ascending key, a page of "bulk" rows at a time (at least one), so records
// the user may not read never end the walk early, and rows that still match after their removal
// never make it repeat.
template <class X, class Y>
class CCmdDeletePersistent : public CCmdSQLOperation {
public:
    using list_t = CPrstUserClassPtrList<X, Y>;
    using changes_t = CChangeNotes;

    static constexpr int32_t kDefaultBulk = 4096;
    static constexpr int32_t kDefaultDepth = 20;

    CCmdDeletePersistent(CPrstContext* context, const CUserAccessToken& token, const std::string& typeName,
                         CPrstQueryTimeOut* timeOut, const hlx::CStringMap& args, result_t result)
        : CCmdSQLOperation("connector-delete-persistent-command", context, token, typeName, timeOut, args, result) {}
    ~CCmdDeletePersistent() override = default;

    void execute(uint32_t) override {
        static const char* const kLocation = "CCmdDeletePersistent::execute";
        CPrstDBSession* session = context()->session();
        Y* prototype = nullptr;
        std::string where;
        try {
            if (!args().exists("where") && !args().exists("query"))
                HLX_THROW(kLocation, HLX_MSG("Cannot delete persistent object of type '%1'.").push(typeName()),
                          HLX_MSG("No 'where' clause nor 'query' specified."));
            prototype = &requiredPrototype<Y>(session, HLX_SITE(kLocation));
            where = args().get("where", std::string());
            if (!where.empty())
                where =
                    _consoleWhere(where, CRecordColumns::of(*prototype, CPrstConsoleClassName<Y>::name()), kLocation);
        } catch (hlx::CException& e) {
            _fail(e);
            return;
        }
        try {
            const std::string objectName = CPrstConsoleClassName<Y>::name();
            const CPrstSelectArgs selectArgs(std::string(), std::string(), args().get("join", std::string()));
            _cancelTimeOut(1);
            prototype->_setAccess(0, 0);
            const int32_t depth = args().getLong("depth", kDefaultDepth);
            const int32_t bulk = std::max(args().getLong("bulk", kDefaultBulk), 1);
            where = _whereClause(args(), where, std::string(), objectName);
            if (where.empty())
                HLX_THROW(kLocation, HLX_MSG("Cannot delete persistent object of type '%1'.").push(typeName()),
                          HLX_MSG("Empty 'where' clause specified."));
            CRecordWalk walk(where);
            changes_t changes;
            uint32_t count = 0;
            while (walk.more()) {
                list_t page(session, token(), walk.page(prototype->select(walk.where(), selectArgs, 6, depth, bulk)));
                for (auto& object : page) {
                    changes.emplace_back(object->uniqueID(), CAppEvent::delName());
                    Y& record = **object;
                    record.remove();
                    record.commit(2, 6);
                    ++count;
                }
            }
            prototype->_setWriteAccess();
            _afterCommit([&] { _onCommitted(changes); });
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

protected:
    virtual void _onCommitted(const changes_t&) {}
};
