#pragma once

#include "oodb_persistence/CFirstClassObject.h"
#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "security/CAccessID.h"
#include "security/CDomainID.h"
#include "standard/CStringMap.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

// One access-control row: it ties the access id of an account of ACC (ACCESS_ID) to the id of a
// domain or role of DOM (DOMAIN_ID). Not secured: the account's and the domain's rights guard it.
// Device entries tie device accounts to domains, user entries console users to roles.
template <class ACC, class DOM>
class CPrstAccessControl : public CFirstClassObject<CPrstAccessControl<ACC, DOM>> {
public:
    using self_t = CPrstAccessControl<ACC, DOM>;
    using base_t = CFirstClassObject<self_t>;
    using list_t = typename base_t::list_t;
    using access_ids_t = std::deque<CAccessID>;
    using domain_ids_t = std::deque<CDomainID>;

    // The rows of one fast select and the ids of one batch.
    static constexpr int32_t kPageSize = 100;
    static constexpr int32_t kBatchSize = 10;

    static const std::string& ACCESSIDS_STATEMENT() {
        static const std::string name("accesscontrol.accessids");
        return name;
    }
    static const std::string& ACCESSID_STATEMENT() {
        static const std::string name("accesscontrol.accessid");
        return name;
    }
    static const std::string& DOMAINID_STATEMENT() {
        static const std::string name("accesscontrol.domainid");
        return name;
    }
    static const std::string& ACCESS_ID() {
        static const std::string name("ACCESS_ID");
        return name;
    }
    static const std::string& ACCESS_ID_COUNT() {
        static const std::string name("ACCESS_ID_COUNT");
        return name;
    }

    // Appends every object it is applied to to the list, which it does not own.
    template <class X, class LIST>
    class CCopier {
    public:
        explicit CCopier(LIST* list) : m_list(list) {}
        virtual ~CCopier() = default;
        void operator()(X* object) const { m_list->push_back(object); }

    private:
        LIST* m_list;
    };

    CPrstAccessControl(CPrstContext* context, const std::string& className, const std::string& table,
                       const CDomainID& domain, bool persistent)
        : base_t(context, className, false, table, table, persistent),
          m_domainID("DOMAIN_ID", "[__DB_TYPE_DOMAIN_ID__]", table, domain, this),
          m_accessID("ACCESS_ID", "[__DB_TYPE_ACCESS_ID__]", table, CAccessID(), this) {
        this->_setAttrsState(true);
    }
    CPrstAccessControl(CPrstContext* context, const CPrstID& id, const std::string& table, bool persistent)
        : base_t(context, id, table, persistent),
          m_domainID("DOMAIN_ID", "[__DB_TYPE_DOMAIN_ID__]", table, CDomainID::invalid(), this),
          m_accessID("ACCESS_ID", "[__DB_TYPE_ACCESS_ID__]", table, CAccessID(), this) {
        this->_setAttrsState(true);
    }
    CPrstAccessControl(const CPrstAccessControl&) = delete;
    CPrstAccessControl& operator=(const CPrstAccessControl&) = delete;
    ~CPrstAccessControl() override = default;

    CDomainID domainID() const { return m_domainID.value(); }
    void setDomainID(const CDomainID& domain) { m_domainID = domain; }
    CAccessID accessID() const { return m_accessID.value(); }
    void setAccessID(const CAccessID& account) { m_accessID = account; }

    // ACCESS_ID_1 .. ACCESS_ID_n with the ids in sequence order, and ACCESS_ID_COUNT = n; n returned.
    static int32_t _accessIDArgs(const access_ids_t& ids, hlx::CStringMap& arguments) {
        int32_t n = 0;
        for (const CAccessID& id : ids)
            arguments.set(ACCESS_ID() + "_" + std::to_string(++n), id.id());
        arguments.set(ACCESS_ID_COUNT(), n);
        return n;
    }
    // Moves up to n entries from the front of the source into the target.
    static void _takeArgs(int32_t n, hlx::CStringMap& source, hlx::CStringMap& target) {
        for (int32_t taken = 0; taken < n && !source.empty(); ++taken) {
            const auto first = source.begin();
            target.set(first->first, first->second);
            source.erase(first);
        }
    }

    // The rows of the access ids, the first page of each batch of at most ten ids, the batches in
    // order; each batch's arguments are numbered from 1 with a count of their own, since in key order
    // ACCESS_ID_10 sorts before ACCESS_ID_2. The caller owns the list and its rows.
    list_t* selectByAccessIDs(const access_ids_t& ids, int32_t mode, int32_t pageSize) {
        auto result = std::make_unique<list_t>();
        const CCopier<self_t, list_t> copy(result.get());
        for (size_t start = 0; start < ids.size(); start += kBatchSize) {
            const access_ids_t batch(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                     ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + kBatchSize)));
            hlx::CStringMap arguments;
            _accessIDArgs(batch, arguments);
            _append(this->fastSelect(ACCESSIDS_STATEMENT(), arguments, 0, mode, pageSize), copy, *result);
        }
        return result.release();
    }

    // Appends the DOMAIN_ID of every row of the access ids, in row order, repeats kept. Each batch is
    // read to its end, page by page, before the next one: the back end continues only the last select.
    void findDomainIDs(const access_ids_t& ids, domain_ids_t& domains, int32_t mode) {
        for (size_t start = 0; start < ids.size(); start += kBatchSize) {
            const access_ids_t batch(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                     ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + kBatchSize)));
            list_t* page = selectByAccessIDs(batch, mode, kPageSize);
            for (;;) {
                const size_t rows = _takeDomainIDs(page, domains);
                if (rows < static_cast<size_t>(kPageSize))
                    break;
                page = this->fastSelectNext(kPageSize);
            }
        }
    }

    // The rows of one domain or role id ("accesscontrol.domainid"), and of one account
    // ("accesscontrol.accessid"); the caller owns the list and its rows.
    list_t* _selectByDomainID(const CDomainID& domain, int32_t mode, int32_t count) {
        hlx::CStringMap arguments;
        arguments.set("DOMAIN_ID", domain.id());
        return this->fastSelect(DOMAINID_STATEMENT(), arguments, 0, mode, count);
    }
    list_t* _selectByAccessID(const CAccessID& account, int32_t mode, int32_t count) {
        hlx::CStringMap arguments;
        arguments.set(ACCESS_ID(), account.id());
        return this->fastSelect(ACCESSID_STATEMENT(), arguments, 0, mode, count);
    }

    // Removes the rows that each call of select returns, each committed at once, until a call returns
    // none; every round selects afresh, since a select continued after rows went would pass over some.
    // The number of rows removed.
    template <class SELECT>
    static int32_t _removeRounds(SELECT select) {
        int32_t removed = 0;
        for (;;) {
            std::unique_ptr<list_t> page(select());
            if (!page || page->empty())
                return removed;
            while (!page->empty()) {
                std::unique_ptr<self_t> row(page->front());
                page->pop_front();
                row->remove();
                row->commit(2, 6);
                ++removed;
            }
        }
    }

protected:
    CPrstAttr<CDomainID> m_domainID;
    CPrstAttr<CAccessID> m_accessID;

private:
    // Appends the raw rows through the copier; the container goes, the rows are the list's.
    static void _append(list_t* raw, const CCopier<self_t, list_t>& copy, list_t& result) {
        std::unique_ptr<list_t> owned(raw);
        if (!owned)
            return;
        while (!owned->empty()) {
            copy(owned->front());
            owned->pop_front();
        }
    }
    // The page's domain ids appended, its rows deleted; the page's row count.
    static size_t _takeDomainIDs(list_t* page, domain_ids_t& domains) {
        std::unique_ptr<list_t> owned(page);
        if (!owned)
            return 0;
        const size_t rows = owned->size();
        for (self_t* row : *owned) {
            std::unique_ptr<self_t> held(row);
            domains.push_back(held->domainID());
        }
        return rows;
    }
};
