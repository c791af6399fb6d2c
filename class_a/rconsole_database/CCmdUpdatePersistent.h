#pragma once

#include "extended/CAppEvent.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstSelectArgs.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "rconsole_database/CCmdSQLOperation.h"
#include "rconsole_database/CRecordColumns.h"
#include "rconsole_database/CRecordWalk.h"
#include "security/CAccessRights.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <set>
#include <string>

// Merges the request's pairs into the text of every record of Y that the where text (or the stored
// query) selects and the user may read, stores each, and replies with the number changed: one
// transaction, which every failure rolls back. The rows are walked once in ascending key, so a change
// that makes a row stop matching (or still match) neither skips nor repeats another.
template <class X, class Y>
class CCmdUpdatePersistent : public CCmdSQLOperation {
public:
    using list_t = CPrstUserClassPtrList<X, Y>;
    using finder_t = CPrstPrototypeFinder<Y>;
    using changes_t = CChangeNotes;

    static constexpr int32_t kPageSize = 200;
    static constexpr int32_t kDefaultBulk = 4096;
    static constexpr int32_t kDefaultDepth = 20;

    CCmdUpdatePersistent(CPrstContext* context, const CUserAccessToken& token, const std::string& typeName,
                         CPrstQueryTimeOut* timeOut, const hlx::CStringMap& args, result_t result)
        : CCmdSQLOperation("connector-update-persistent-command", context, token, typeName, timeOut, args, result) {}
    ~CCmdUpdatePersistent() override = default;

    void execute(uint32_t) override {
        static const char* const kLocation = "CCmdUpdatePersistent::execute";
        CPrstDBSession* session = context()->session();
        Y* prototype = nullptr;
        std::string where;
        try {
            prototype = &requiredPrototype<Y>(session, HLX_SITE(kLocation));
            where = _writeWhere(*prototype, CPrstConsoleClassName<Y>::name(),
                                HLX_MSG("Cannot update %1.").push(typeName()), kLocation);
        } catch (hlx::CException& e) {
            _fail(e);
            return;
        }
        try {
            const finder_t finder(session->abstractFactory());
            const std::string objectName = CPrstConsoleClassName<Y>::name();
            _cancelTimeOut(1);
            prototype->_setAccess(0, 0);
            const int32_t depth = args().getLong("depth", kDefaultDepth);
            // Taken as unsigned: -1 gathers every readable record into one batch.
            const uint32_t bulk = static_cast<uint32_t>(args().getLong("bulk", kDefaultBulk));
            const CPrstSelectArgs selectArgs(std::string(), std::string(), args().get("join", std::string()));
            where = _whereClause(args(), where, std::string(), objectName);
            if (where.empty())
                HLX_THROW(kLocation, HLX_MSG("Cannot update %1.").push(typeName()), HLX_MSG("Empty 'where' clause."));
            CRecordWalk walk(where);
            changes_t changes;
            uint32_t count = 0;
            while (_updateBatch(finder, bulk, walk, depth, selectArgs, changes, count)) {
            }
            prototype->_setWriteAccess();
            _afterCommit([&] { _onCommitted(changes); });
            _succeed("count", count);
        } catch (hlx::CException& e) {
            _cancelAfterFailure(prototype);
            _fail(e);
        }
    }

    // The change notes of one record: its id kept, or its old id gone and its new id added.
    static void _addChange(int32_t before, int32_t after, changes_t& changes) {
        if (before == after) {
            changes.emplace_back(before, CAppEvent::modifyName());
            return;
        }
        changes.emplace_back(before, CAppEvent::delName());
        changes.emplace_back(after, CAppEvent::addName());
    }

protected:
    virtual void _onCommitted(const changes_t&) {}

    // Gathers readable records from pages of 200 rows above the walk's last key until the batch holds
    // "bulk" of them or a page comes back empty, then changes them. True while rows may follow.
    bool _updateBatch(const finder_t& finder, uint32_t bulk, CRecordWalk& walk, int32_t depth,
                      const CPrstSelectArgs& selectArgs, changes_t& changes, uint32_t& count) {
        Y* prototype = finder.prototype();
        list_t batch(context()->session());
        bool more = true;
        do {
            list_t page(context()->session(), token(),
                        walk.page(prototype->select(walk.where(), selectArgs, 6, depth, kPageSize)));
            more = walk.more();
            batch.insert(batch.end(), page.begin(), page.end());
        } while (more && batch.size() < bulk);
        for (auto& object : batch) {
            Y& record = **object;
            const int32_t before = record.uniqueID();
            // Judged on the rights it was read with, which the setter works out again over the new
            // domains.
            const CAccessRights asRead = record.accessRights();
            _checkWritable(record, before, record.className());
            const std::string text = record.string();
            hlx::CStringMap merged(text, "\n");
            const hlx::CStringMap original(text, "\n");
            merged.merge(args());
            if (args().exists("oid") && merged.get("oid", std::string()) != original.get("oid", std::string()))
                HLX_THROW("CCmdUpdatePersistent::execute", HLX_MSG("Cannot update %1.").push(typeName()),
                          HLX_MSG("The 'oid' of a record cannot be changed."));
            const std::set<int32_t> domains = record.domainMemberships()->ids();
            record.fromString(merged.string());
            _checkNamedDomains(record, domains, CAccessRights::write, CPrstConsoleClassName<Y>::name(), before,
                               record.className());
            record.setAccessRights(asRead);
            record.commit(2, 6);
            _addChange(before, object->uniqueID(), changes);
            ++count;
        }
        return more;
    }
};
