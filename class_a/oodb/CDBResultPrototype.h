#pragma once

#include "oodb/CDBForeignKeyClassMap.h"
#include "oodb/CDBNumericContext.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultCloneFactory.h"
#include "oodb/CDBResultPtr.h"
#include "oodb/CDBTypeStringMap.h"
#include "oodb/CIDBTraverseService.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class CDBTagSpecs;

// The record that stands for a whole table: it knows the table's columns and foreign keys, makes
// the table's records and pools the records it has handed out, one per primary key. Its own record
// has no prototype, and no data handle until a back end gives it one. A record may outlive its prototype: when the
// prototype goes, every record it made is cut loose (its prototype becomes null) and freed by its last release.
class CDBResultPrototype : public CDBResultClone {
public:
    using pool_t = std::map<int32_t, CDBResultPtr>;

    // A walk over the pool in key order. It holds the record it stands on, so that a record whose
    // last outside holder lets it go during its visit stays until the walk moves on. With its skip
    // flag set, each step passes over records with the end-of-table mark; it never steps past the
    // pool's end. A default iterator stands nowhere.
    class CPoolIterator {
    public:
        CPoolIterator() = default;

        // Null at the end or nowhere.
        CDBResultClone* record() const { return m_record.get(); }
        bool atEnd() const { return m_record.isNull(); }
        void advance();
        bool skips() const { return m_skip; }
        void setSkip(bool skip) { m_skip = skip; }

    private:
        friend class CDBResultPrototype;

        const CDBResultPrototype* m_prototype = nullptr;
        int32_t m_key = 0;
        CDBResultPtr m_record;
        bool m_skip = true;
    };

    CDBResultPrototype();
    // The registered name starts as the table name. The session is the records' context.
    CDBResultPrototype(const std::string& tableName, CDBBaseSession* session,
                       std::unique_ptr<CDBLargeBlobMap> largeObjects = nullptr);
    ~CDBResultPrototype() override;

    // Drives the service over the table and returns its count.
    int32_t accept(CIDBTraverseService& service) override;
    using CDBResultClone::accept;

    // Whether the table's file (the table name and ".dbf") exists: false only when it is not found,
    // true when it opens for reading and writing or fails for any other reason.
    virtual bool tableExists(const std::string& tableName);
    // A new record made by the factory, owned by the caller and held by nothing yet.
    virtual CDBResultClone* newClone(int32_t kind);
    // The pooled record of the key (created false), or the given record, which takes the key and
    // enters the pool (created true). The pool's pointer does not count as a holder: the record
    // leaves the pool with its last outside reference.
    virtual CDBResultPtr adopt(int32_t key, CDBResultClone* record, bool& created);
    // The table name, "_", the tag and ".mdx".
    virtual std::string indexFileName(const std::string& tag);
    // Called once per binary-blob column by passBlobColumns; does nothing here.
    virtual void blobColumn(const std::string& column, const std::string& token);

    // A new pointer to the first record that the traversal listed, owned by the caller; null when it
    // counted none or listed none.
    CDBResultPtr* selectFirst(CIDBTraverseService& service);
    // Runs the session's current visitor over the table, registers the prototype with the session
    // under its table name and returns the visitor's list. A null current visitor throws.
    CDBResultList* selectAll();
    // Has the table interface behind the data pointer open the index file of the holder's name.
    bool openTag(CDBDataPtr* data, const CDBTagSpecs& tags);
    // start and find of the first numeric context, through the prototype's own data pointer.
    bool start();
    bool find(CDBResultClone* record);
    void passBlobColumns();

    // The pool.
    CDBResultPtr find(int32_t key) const;
    CDBResultPtr find(int32_t key, bool& found) const;
    CDBResultClone* findRaw(int32_t key) const;
    // The entry leaves the pool and its pointer lets go; the record is returned, gone already when
    // the pool alone held it. Null when the key is not pooled.
    CDBResultClone* remove(int32_t key);
    // True, and nothing changes, when the key is pooled already.
    bool insertIfAbsent(int32_t key, CDBResultClone* record);
    // The record takes the key and replaces the pool's entry of it.
    void store(int32_t key, CDBResultClone* record);
    void clearPool();
    int32_t poolSize() const { return static_cast<int32_t>(m_pool.size()); }
    bool poolEmpty() const { return m_pool.empty(); }
    // An iterator at the pool's first record (whatever its marks), with the prototype's skip flag.
    CPoolIterator poolIterator() const;
    bool skipFlag() const { return m_skip; }
    void setSkipFlag(bool skip) { m_skip = skip; }

    CDBNumericContext& firstNumericContext() { return *m_firstContext; }
    CDBNumericContext& secondNumericContext() { return *m_secondContext; }
    // A copy of the source replaces the context.
    void setFirstNumericContext(const CDBNumericContext& source);
    void setSecondNumericContext(const CDBNumericContext& source);

    const CDBForeignKeyClassMap& foreignKeyClasses() const { return m_foreignKeyClasses; }
    void setForeignKeyClasses(const CDBForeignKeyClassMap& classes) { m_foreignKeyClasses = classes; }

    // The prototype keeps a copy, as a record does; the records made afterwards carry it.
    void setDataPtr(const CDBDataPtr& data);

    // The name under which the session registered the prototype.
    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }

    // Column name to type token, names compared without letter case.
    const CDBTypeStringMap& columnDefinitions() const { return m_columns; }
    void setColumnDefinitions(const hlx::CStringMap& columns) { m_columns = columns; }
    // The column names in their order, joined by ",".
    std::string columnList() const;

    // The session's state as the prototype last saw it; 1 without a session.
    int32_t sessionState() const { return m_sessionState; }
    void setSessionState(int32_t state) { m_sessionState = state; }

    // Set and read by the prototype manager.
    bool managerFlag() const { return m_managerFlag; }
    void setManagerFlag(bool flag) { m_managerFlag = flag; }
    CIDBTraverseServicePtr traverseService() const { return m_traverseService; }
    // The old service's share goes with the argument.
    void setTraverseService(CIDBTraverseServicePtr service) { m_traverseService.swap(service); }

    // With advance, base + "#" + the next count becomes the generated name; the generated name.
    std::string nextName(const std::string& base, bool advance);

    // Keys (compared with letter case) that may be marked for removal.
    hlx::CStringMap& markedKeys() { return m_markedKeys; }
    // A key of the map joins the keys to remove; false when the map does not hold it.
    bool markKey(const std::string& key);
    // Removes the marked keys from the map, the last marked first.
    void removeMarked();

private:
    friend class CDBResultClone;

    // The records made for this prototype and still alive.
    // Records of one prototype are made and released on several threads (one facade per thread over a
    // shared prototype), so the set has a lock of its own.
    // They form a list through the records themselves, so that making one allocates nothing more.
    void _attach(CDBResultClone* record) {
        std::lock_guard<std::mutex> lock(m_madeLock);
        record->m_madeNext = m_made;
        if (m_made != nullptr)
            m_made->m_madePrevious = record;
        m_made = record;
    }
    void _detach(CDBResultClone* record) noexcept {
        std::lock_guard<std::mutex> lock(m_madeLock);
        if (record->m_madePrevious != nullptr)
            record->m_madePrevious->m_madeNext = record->m_madeNext;
        else if (m_made == record)
            m_made = record->m_madeNext;
        if (record->m_madeNext != nullptr)
            record->m_madeNext->m_madePrevious = record->m_madePrevious;
        record->m_madePrevious = record->m_madeNext = nullptr;
    }

    // Drops the entry; a pointer that adopt left uncounted gets its reference back first, so the
    // record's outside holders keep it.
    void _drop(pool_t::iterator entry);

    pool_t m_pool;
    // The keys whose entries adopt made.
    std::set<int32_t> m_uncounted;
    CDBResultCloneFactory m_factory;
    std::unique_ptr<CDBNumericContext> m_firstContext;
    std::unique_ptr<CDBNumericContext> m_secondContext;
    int32_t m_sessionState = 1;
    hlx::CStringMap m_markedKeys;
    std::list<std::string> m_keysToRemove;
    int32_t m_nameCounter = 0;
    std::string m_generatedName;
    CDBForeignKeyClassMap m_foreignKeyClasses;
    std::string m_name;
    CDBTypeStringMap m_columns;
    bool m_managerFlag = false;
    CIDBTraverseServicePtr m_traverseService;
    std::mutex m_madeLock;
    CDBResultClone* m_made = nullptr;
    bool m_skip = true;
};
