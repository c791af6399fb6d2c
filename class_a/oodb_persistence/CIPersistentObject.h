#pragma once

#include "oodb/CDBConstants.h"
#include "oodb_persistence/CIQuery.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstUserBase.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "standard/CStringMap.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>

// The base of every persistent class T: the class-level queries and creations, each a call into
// the user-class factory of T on the object's context session with the object itself as exemplar.
// Result lists belong to the caller with every object in them.
template <class T>
class CIPersistentObject : public CPrstUserBase {
public:
    using list_t = std::deque<T*>;

    CIPersistentObject(CPrstContext* context, const CPrstID& id, const std::string& tableName, bool persistent)
        : CPrstUserBase(context, id, persistent), m_tableName(tableName) {}
    CIPersistentObject(CPrstController* controller, const CPrstID& id, const std::string& tableName, bool persistent)
        : CPrstUserBase(controller, id, persistent), m_tableName(tableName) {}
    CIPersistentObject(CPrstContext* context, const std::string& className, bool complex,
                       const std::string& tableName, const std::string& prototypeName, bool persistent)
        : CPrstUserBase(context, className, complex, prototypeName, persistent), m_tableName(tableName) {}
    CIPersistentObject(CPrstController* controller, const std::string& className, bool complex,
                       const std::string& tableName, const std::string& prototypeName, bool persistent)
        : CPrstUserBase(controller, className, complex, prototypeName, persistent), m_tableName(tableName) {}
    CIPersistentObject(const CIPersistentObject& other) : CPrstUserBase(other), m_tableName(other.m_tableName) {}
    ~CIPersistentObject() override = default;

    void _hook() override {}
    CPrstUserBase* load(int32_t pk) override { return selectByPK(pk); }

    virtual int32_t count(const std::string& where, const std::string& join, int32_t mode, int32_t depth) {
        return _factory().selectCount(className(), _wholeTable(), where, join, depth, _self(), mode);
    }
    // A page of a paged listing that selects the query's next window: count objects at most (-1:
    // the query's page size), topped up from the windows after it while the query needs more.
    virtual list_t* pagedSelect(CIQuery& query, int32_t count = -1) { return _page(query, count, true); }
    virtual list_t* select(const std::string& where, const CPrstSelectArgs& args, int32_t mode, int32_t depth,
                           int32_t count) {
        return _factory().selectBySimpleID(className(), _wholeTable(), where, args, depth, _self(), mode, count);
    }
    // The next page of a paged listing: the next rows of the window being read, else the next
    // window's; empty at the end of the listing. A query not started selects its window first.
    virtual list_t* pagedSelectNext(CIQuery& query, int32_t count = -1) {
        return _page(query, count, !query.isStarted());
    }
    virtual list_t* selectNext(int32_t count) { return _factory().selectNext(className(), _self(), count); }
    virtual T* selectByPK(int32_t pk) {
        const CPrstID key(className(), id().isComplex(), CPrstSimpleID(id().topLevel().prototypeName(), pk));
        return createByID(key, nullptr);
    }
    // A null instance is replaced by a new one of the class, which goes again when the creation fails.
    virtual T* createByID(const CPrstID& objectID, T* instance) {
        std::unique_ptr<T> made;
        if (instance == nullptr) {
            made.reset(newInstance(objectID, isPersistent()));
            instance = made.get();
        }
        T* result = _factory().createByID(className(), objectID, instance);
        made.release();
        return result;
    }
    virtual T* createNew(T* instance) {
        std::unique_ptr<T> made;
        if (instance == nullptr) {
            made.reset(newInstance(isPersistent()));
            made->setCloneFlags(0);
            instance = made.get();
        }
        T* result = _factory().createNew(className(), id().topLevel().prototypeName(), false, instance);
        made.release();
        return result;
    }
    virtual T* newInstance(const CPrstID& objectID, bool persistent) = 0;
    virtual T* newInstance(bool persistent) = 0;
    virtual list_t* selectAll(int32_t count, int32_t cloneFlags, int32_t mode) {
        return fastSelect(GENERIC_ALL(), hlx::CStringMap(), cloneFlags, mode, count);
    }
    virtual T* firstByPK(int32_t mode) { return _first(fastSelect("SELECT_PK_LOWER_BOUND", hlx::CStringMap(), 0, mode, DEFAULT_QUERY_VALUE())); }
    virtual T* lastByPK(int32_t mode) { return _first(fastSelect("SELECT_PK_UPPER_BOUND", hlx::CStringMap(), 0, mode, DEFAULT_QUERY_VALUE())); }
    virtual T* findByPK(int32_t pk, int32_t mode) {
        hlx::CStringMap arguments;
        arguments.set(PRIMARY_KEY_NAME(), pk);
        return _first(fastSelect("SELECT_WITH_PRIMARY_KEY", arguments, 0, mode, DEFAULT_QUERY_VALUE()));
    }
    virtual list_t* fastSelect(const std::string& statement, const hlx::CStringMap& arguments, int32_t cloneFlags,
                               int32_t mode, int32_t count) {
        setCloneFlags(cloneFlags);
        return _factory().fastSelect(className(), statement, id().topLevel().prototypeName(), id().topLevel(),
                                     arguments, _self(), count, mode, 2);
    }
    virtual list_t* fastSelectNext(int32_t count) {
        return _factory().fastSelectNext(className(), id().topLevel(), _self(), static_cast<uint32_t>(count));
    }

    const std::string& tableName() const { return m_tableName; }

protected:
    CPrstUserClassFactory<T> _factory() const { return CPrstUserClassFactory<T>(contextSession()); }

private:
    T* _self() { return static_cast<T*>(this); }
    CPrstSimpleID _wholeTable() const { return CPrstSimpleID(id().topLevel().prototypeName(), -1); }

    // A list being gathered, deleted with its objects unless handed out.
    struct CGathered {
        std::unique_ptr<list_t> list{new list_t};
        ~CGathered() {
            if (list)
                for (T* object : *list)
                    delete object;
        }
        // Moves the objects of the part to the end of the list; the part goes.
        int32_t take(list_t* part) {
            std::unique_ptr<list_t> owned(part);
            if (!owned)
                return 0;
            const int32_t count = static_cast<int32_t>(owned->size());
            while (!owned->empty()) {
                list->push_back(owned->front());
                owned->pop_front();
            }
            return count;
        }
    };

    // One page of a paged listing, the paged select's steps as a loop, so that a listing that walks
    // many empty windows does not nest a call per window. A new window is selected and advanced past
    // what came back (an empty one grows the step and is skipped); a short page is topped up from
    // the next rows of the window, and once those are read, from the next window, until wanted
    // objects are gathered or the listing ends. The pagers select with a depth of at least 2: below
    // it the proxy takes neither the row range nor the sort. A page that fails leaves the query
    // where it began.
    list_t* _page(CIQuery& query, int32_t count, bool newWindow) {
        const CQueryPageGuard guard(query);
        CGathered page;
        int32_t wanted = count < 0 ? query.pageSize() : count;
        if (wanted < 1)
            return page.list.release();
        const int32_t depth = std::max(query.depth(), 2);
        for (;;) {
            if (newWindow) {
                query.buildWindow();
                const int32_t got =
                    page.take(select(query.whereText(), query.selectArgs(), query.mode(), depth, wanted));
                if (got > 0) {
                    query.advance(got, _lastPK(*page.list));
                } else {
                    query.growStep();
                    query.skipWindow();
                }
                query.setStarted();
                if (!query.needMore(got, wanted))
                    return page.list.release();
                wanted -= got;
            }
            const int32_t got = page.take(selectNext(wanted));
            if (got > 0) {
                query.advance(got, _lastPK(*page.list));
                return page.list.release();
            }
            if (!query.nextWindow())
                return page.list.release();
            newWindow = true;
        }
    }

    // Through the persistent base: a class may hide id() with a number of its own.
    static int32_t _lastPK(const list_t& list) {
        return static_cast<const CPrstUserBase*>(list.back())->id().topLevel().pk();
    }

    // The first object of a list, which goes with the others.
    static T* _first(list_t* list) {
        std::unique_ptr<list_t> owned(list);
        T* first = nullptr;
        for (T* object : *owned) {
            if (first == nullptr)
                first = object;
            else
                delete object;
        }
        return first;
    }

    std::string m_tableName;
};
