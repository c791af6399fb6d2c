#pragma once

#include "oodb_persistence/CFirstClass.h"
#include "oodb_persistence/CIQuery.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstPrefetch.h"
#include "oodb_persistence/CPrstReadSnapshot.h"
#include "oodb_persistence/CPrstSelectArgs.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "prst_generic/CPrstMembershipPrefetch.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "rconsole_base/CIDirectReplyProxy.h"
#include "rconsole_database/CCmdSQLOperation.h"
#include "rconsole_database/CConsoleSort.h"
#include "rconsole_database/CQueryRefusal.h"
#include "rconsole_database/CRecordColumns.h"
#include "security/CAccessRights.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// A record's text that is the text form of its lines already, sent as it stands.
class CRecordText : public hlx::CObject {
public:
    explicit CRecordText(std::string text) : m_text(std::move(text)) {}
    bool fromString(const std::string& text) override {
        m_text = text;
        return true;
    }
    std::string string() const override { return m_text; }

private:
    std::string m_text;
};

// What the select and the select-next share: the pager, the console connection, and the sending of
// a page of the records of Y (on the table of its base X) that the user may read.
template <class X, class Y>
class CCmdPagedSelect : public CCmdSQLOperation {
public:
    using list_t = CPrstUserClassPtrList<X, Y>;
    using finder_t = CPrstPrototypeFinder<Y>;

    // Neither the reply proxy nor the pager is owned: the pager is the connector task's.
    CCmdPagedSelect(const std::string& commandName, CIDirectReplyProxy* replyProxy, CIQuery* pager,
                    CPrstContext* context, const CUserAccessToken& token, const std::string& typeName,
                    CPrstQueryTimeOut* timeOut, const hlx::CStringMap& args, result_t result)
        : CCmdSQLOperation(commandName, context, token, typeName, timeOut, args, result), m_replyProxy(replyProxy),
          m_pager(pager) {}
    ~CCmdPagedSelect() override = default;

    CIDirectReplyProxy* replyProxy() const { return m_replyProxy; }
    CIQuery* pager() const { return m_pager; }

protected:
    // The page with what its read check and its text need of the objects' memberships read ahead
    // into the prefetch, which must be on the session while the page is filtered and sent.
    typename list_t::raw_t* _prefetched(typename list_t::raw_t* raw, CPrstPrefetch& prefetch) {
        if constexpr (std::is_base_of_v<CPrstSecuredFirstClass, Y>) {
            if (raw == nullptr)
                return raw;
            try {
                std::vector<int32_t> keys;
                for (X* object : *raw)
                    keys.push_back(static_cast<const Y*>(object)->securedKey());
                CPrstMembershipPrefetch::read(this->context()->session(), keys, prefetch);
            } catch (...) {
                const list_t discarded(this->context()->session(), raw);
                throw;
            }
        }
        return raw;
    }

    // The texts of the readable records of the page that select reads, each its text parsed into a
    // map (lines sorted by key), with what their read checks and texts need of the objects'
    // memberships read ahead. They are made before the page's snapshot ends: a text reads what its
    // object refers to. A page that fails after its rows were taken, in the read-ahead or in a text,
    // puts the pager back where the page began, so that the next page lists what this one lost.
    template <class SELECT>
    std::vector<std::string> _pageTexts(SELECT select) {
        const CQueryPageGuard guard(*m_pager);
        CPrstDBSession* session = this->context()->session();
        CPrstPrefetch prefetch;
        const CPrstPrefetchScope scope(session, &prefetch);
        list_t page(session, this->token(), _prefetched(select(), prefetch));
        std::vector<std::string> texts;
        texts.reserve(page.size());
        for (auto& object : page) {
            std::string text = object->string();
            texts.push_back(hlx::CStringMap::isCanonicalText(text) ? std::move(text)
                                                                   : hlx::CStringMap(text, "\n").string());
        }
        return texts;
    }

    // The records of the page, each text and a line "-", then "code=ack". A full page of a pager
    // that commits after each page ends the read at once; otherwise the read stays open for the next
    // page until the commit time-out.
    void _sendPage(Y& prototype, std::vector<std::string> texts) {
        for (std::string& text : texts)
            m_replyProxy->sendRecord(CRecordText(std::move(text)));
        if (!texts.empty() && m_pager->mode() == 4 && static_cast<int32_t>(texts.size()) == m_pager->pageSize()) {
            prototype._setWriteAccess();
            m_pager->clearStarted();
        } else {
            _startTimeOut(1);
        }
        const CTextCommand end(CTextCommand::kAck);
        m_replyProxy->sendReply(end);
        result_t shared = result();
        *shared.get() = end;
        shared.setSucceeded(true);
    }

    CIDirectReplyProxy* m_replyProxy;
    CIQuery* m_pager;
};

// The first page of a listing: sets the pager up over the matching records and sends its page.
template <class X, class Y>
class CCmdSelectPersistent : public CCmdPagedSelect<X, Y> {
public:
    using base_t = CCmdPagedSelect<X, Y>;
    using typename base_t::finder_t;
    using typename base_t::list_t;
    using typename base_t::result_t;

    static constexpr int32_t kDefaultPageSize = 50;
    static constexpr int32_t kDefaultDepth = 20;

    CCmdSelectPersistent(CIDirectReplyProxy* replyProxy, CIQuery* pager, CPrstContext* context,
                         const CUserAccessToken& token, const std::string& typeName, CPrstQueryTimeOut* timeOut,
                         const hlx::CStringMap& args, result_t result)
        : base_t("connector-select-persistent-command", replyProxy, pager, context, token, typeName, timeOut, args,
                 result) {}
    ~CCmdSelectPersistent() override = default;

    void execute(uint32_t) override {
        static const char* const kLocation = "CCmdSelectPersistent::execute";
        CPrstDBSession* session = this->context()->session();
        const hlx::CStringMap& args = this->args();
        Y* prototype = nullptr;
        std::string where;
        std::string sortColumn;
        std::string sortOrder;
        int32_t pageSize = kDefaultPageSize;
        // Until prepare sets it up again the pager lists nothing: a select refused before that ends
        // the pager's earlier listing too.
        this->m_pager->clearPrepared();
        // Everything that may refuse the request before the database is touched.
        try {
            prototype = &requiredPrototype<Y>(session, HLX_SITE(kLocation));
            const finder_t finder(session->abstractFactory());
            const std::string objectName = CPrstConsoleClassName<Y>::name();
            const CRecordColumns columns = CRecordColumns::of(*prototype, objectName);
            where = this->_consoleWhere(args.get("where", std::string()), columns, kLocation);
            std::string condition;
            if (prototype->isSecured() && !this->_domainCondition(CAccessRights::read, objectName, where, condition))
                HLX_THROW(kLocation, HLX_MSG("Unable to select any persistent objects."),
                          HLX_MSG("Logged in user is not authorized to read records of type %1.").push(objectName));
            where = this->_whereClause(args, where, condition, objectName);
            pageSize = args.getLong("count", kDefaultPageSize);
            if (pageSize < 1)
                CQueryRefusal::raise(kLocation, HLX_MSG("The 'count' argument must be at least 1."));
            sortOrder = CConsoleSort::sortOrder(args.get("sort_order", std::string()), kLocation);
            if (args.exists("sort_property")) {
                const std::string properties = args.get("sort_property", std::string());
                CConsoleSort::checkSortProperties(finder, properties, columns, kLocation);
                sortColumn = _sortColumns(finder, properties);
            } else {
                sortColumn = args.get("sort_column", std::string());
                if (!CCmdSQLOperation::isAdministrator(this->token()))
                    sortColumn = CConsoleSort::sortColumn(sortColumn, columns, kLocation);
            }
        } catch (hlx::CException& e) {
            // A stored query's lookup has read already.
            this->_cancelAfterFailure(prototype);
            this->_fail(e);
            return;
        }
        try {
            this->_cancelTimeOut(1);
            const std::string join = args.get("join", std::string());
            int32_t first = 0;
            int32_t last = 0;
            const finder_t finder(session->abstractFactory());
            // The bounds, the rows and the texts of the page are of one moment of the database.
            CPrstReadSnapshot snapshot(session);
            if (this->m_pager->type() == CIQuery::ROW_PAGER)
                _rowRange(finder, session, where, join, first, last);
            else
                _keyRange(finder, session, first, last);
            const uint32_t depth = std::min<uint32_t>(args.getULong("depth", kDefaultDepth), INT32_MAX);
            this->m_pager->prepare(where, CPrstSelectArgs(sortOrder, sortColumn, join), first, last,
                                   this->m_pager->mode(), static_cast<int32_t>(depth), pageSize);
            std::vector<std::string> texts = this->_pageTexts([&] { return prototype->pagedSelect(*this->m_pager); });
            snapshot.end();
            this->_sendPage(*prototype, std::move(texts));
        } catch (hlx::CException& e) {
            this->_cancelAfterFailure(prototype);
            this->_fail(e);
        }
    }

    // The sort column text of a "sort_property" list: each name as the class maps it to a column.
    static std::string _sortColumns(const finder_t& finder, const std::string& properties) {
        return CConsoleSort::sortColumns(finder, properties);
    }

    // The lowest and the highest primary key of the table, 0 for an empty one.
    static void _keyRange(const finder_t& finder, CPrstDBSession* session, int32_t& first, int32_t& last) {
        Y* prototype = finder.prototype();
        const int32_t lowMode = session->state() == 0 ? 7 : 0;
        first = _keyOf(prototype->firstByPK(lowMode));
        last = _keyOf(prototype->lastByPK(6));
    }

    // Rows 1 to the number of matching rows, and the row limit one past the last. The rows are always
    // counted: a listing must reach its last row however far apart the keys lie.
    static void _rowRange(const finder_t& finder, CPrstDBSession*, const std::string& where, const std::string& join,
                          int32_t& first, int32_t& last) {
        first = 1;
        last = finder.prototype()->count(where, join, 6, kDefaultDepth) + 1;
    }

private:
    template <class T>
    static int32_t _keyOf(T* found) {
        const std::unique_ptr<T> owned(found);
        return owned ? static_cast<const CPrstUserBase*>(owned.get())->id().topLevel().pk() : 0;
    }
};

// The following page of the listing that the last select set up in the pager.
template <class X, class Y>
class CCmdSelectNextPersistent : public CCmdPagedSelect<X, Y> {
public:
    using base_t = CCmdPagedSelect<X, Y>;
    using typename base_t::list_t;
    using typename base_t::result_t;

    CCmdSelectNextPersistent(CIDirectReplyProxy* replyProxy, CIQuery* pager, CPrstContext* context,
                             const CUserAccessToken& token, const std::string& typeName, CPrstQueryTimeOut* timeOut,
                             const hlx::CStringMap& args, result_t result)
        : base_t("connector-select-next-persistent-command", replyProxy, pager, context, token, typeName, timeOut, args,
                 result) {}
    ~CCmdSelectNextPersistent() override = default;

    void execute(uint32_t) override {
        CPrstDBSession* session = this->context()->session();
        Y* prototype = nullptr;
        try {
            prototype = &requiredPrototype<Y>(session, HLX_SITE("CCmdSelectNextPersistent::execute"));
            this->_cancelTimeOut(1);
            CPrstReadSnapshot snapshot(session);
            std::vector<std::string> texts =
                this->_pageTexts([&] { return prototype->pagedSelectNext(*this->m_pager, -1); });
            snapshot.end();
            this->_sendPage(*prototype, std::move(texts));
        } catch (hlx::CException& e) {
            this->_cancelAfterFailure(prototype);
            this->_fail(e);
        }
    }
};
