/*
 * Runs traversals over a table and keeps a map from primary key to the record handed out for it.
 * The map mixes two kinds of entry: those made by adopt do not count as holders and have their key
 * in m_uncounted, the others hold a normal reference. Whatever takes an entry out must first give
 * an uncounted one its reference back, because the entry's pointer releases one when it is
 * destroyed. The list of made records, which has its own lock, serves to cut the records loose
 * when the prototype goes; the pool is used without that lock.
 */
#include "oodb/CDBResultPrototype.h"

#include "oodb/CDBBaseSession.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBFieldType.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBTableInterface.h"
#include "oodb/CDBTableInterfaceProxy.h"
#include "oodb/CDBTagSpecs.h"
#include "oodb/CDBTransactionVisitor.h"
#include "oodb/CDBVisitorTraversal.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

CDBResultPrototype::CDBResultPrototype() : CDBResultPrototype(std::string(), nullptr) {}

// Both contexts start on the primary index and key. The session's state is copied once here and
// does not follow the session by itself.
CDBResultPrototype::CDBResultPrototype(const std::string& tableName, CDBBaseSession* session,
                                       std::unique_ptr<CDBLargeBlobMap> largeObjects)
    : CDBResultClone(tableName, session, std::move(largeObjects)),
      m_firstContext(std::make_unique<CDBNumericContext>(PRIMARY_INDEX_TAG(), PRIMARY_KEY_NAME(), 0)),
      m_secondContext(std::make_unique<CDBNumericContext>(PRIMARY_INDEX_TAG(), PRIMARY_KEY_NAME(), 0)),
      m_sessionState(session != nullptr ? session->state() : 1), m_markedKeys(false), m_name(tableName) {}

CDBResultPrototype::~CDBResultPrototype() {
    // Out of the member first, so that no release looks into a pool being emptied; records that are
    // still held elsewhere survive without a prototype.
    pool_t pool;
    pool.swap(m_pool);
    // Each adopted entry gets back the reference it lacks. With one outside holder the count goes
    // from 1 to 2 here and returns to 1 when the local pool is destroyed.
    for (auto& [key, record] : pool) {
        if (m_uncounted.count(key) != 0)
            record->addRef();
    }
    m_uncounted.clear();
    // Before the pool's pointers let go, so that no record's release looks for this prototype.
    std::lock_guard<std::mutex> lock(m_madeLock);
    // The successor is read before the links are cleared. The lock is declared after the local
    // pool and so is released before the pool's pointers let go of their records.
    for (CDBResultClone* record = m_made; record != nullptr;) {
        CDBResultClone* next = record->m_madeNext;
        record->m_prototype = nullptr;
        record->m_madePrevious = record->m_madeNext = nullptr;
        record = next;
    }
    m_made = nullptr;
}

// The service chooses the nodes: each visit's result goes to the listener, if there is one, and
// then to next, which picks the following node. The count is read after finish.
int32_t CDBResultPrototype::accept(CIDBTraverseService& service) {
    const uint8_t state = service.start(this);
    CDBResultClone* node = service.first(state, this);
    while (node != service.end()) {
        const auto result = static_cast<uint8_t>(node->accept(service));
        if (CIDBTraverseListener* listener = service.listener())
            listener->notify(node, result);
        node = service.next(result);
    }
    service.finish(this);
    return service.resultCount();
}

bool CDBResultPrototype::tableExists(const std::string& tableName) {
    const std::string path = tableName + DBF_SUFFIX();
    // Without O_CREAT the probe never creates the table's file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // A file that is there but cannot be opened, such as a directory, still counts.
    return errno != ENOENT;
}

CDBResultClone* CDBResultPrototype::newClone(int32_t kind) {
    if (const CDBNoLockDataPtr* data = dataPtr())
        return m_factory.create(this, kind, nullptr, *data);
    // Without a handle of its own the prototype gives its records the default one.
    return m_factory.create(this, kind, nullptr, CDBDataPtr());
}

void CDBResultPrototype::setDataPtr(const CDBDataPtr& data) {
    // The old handle is destroyed before the new one is built in its place, so the argument must
    // not be this prototype's own handle.
    m_data.emplace(data);
}

// A new record comes in with a count of 0. The pool's pointer raises it to 1, the decrement takes
// it back to 0, and the returned copy makes it 1, which is the caller's reference alone. When the
// key is already pooled, the given record is left untouched and remains the caller's to free.
CDBResultPtr CDBResultPrototype::adopt(int32_t key, CDBResultClone* record, bool& created) {
    const auto it = m_pool.find(key);
    if (it != m_pool.end()) {
        created = false;
        return it->second;
    }
    // The unsigned text of a negative key reads back as the same key.
    record->setPk(static_cast<uint32_t>(key));
    // Noted before the entry exists, so that a failure here leaves the pool unchanged; a failed
    // emplace takes the note back.
    m_uncounted.insert(key);
    pool_t::iterator entry;
    try {
        entry = m_pool.emplace(key, CDBResultPtr(record)).first;
    } catch (...) {
        m_uncounted.erase(key);
        throw;
    }
    // Decremented directly, because release would destroy the record at 0.
    --record->m_refCount;
    m_firstContext->setKey(key);
    created = true;
    return entry->second;
}

std::string CDBResultPrototype::indexFileName(const std::string& tag) {
    return tableName() + "_" + tag + MDX_SUFFIX();
}

void CDBResultPrototype::blobColumn(const std::string& column, const std::string& token) {}

CDBResultPtr* CDBResultPrototype::selectFirst(CIDBTraverseService& service) {
    if (accept(service) == 0)
        return nullptr;
    // A service may count records that it does not list.
    CDBResultList& found = service.resultList();
    if (found.empty())
        return nullptr;
    // The new pointer has its own reference, so the record outlives the service's list.
    return new CDBResultPtr(found.at(0));
}

CDBResultList* CDBResultPrototype::selectAll() {
    if (context() == nullptr)
        HLX_THROW("CDBResultPrototype::selectAll", HLX_MSG("Cannot dereference pointer."), HLX_MSG("Pointee is null."));
    CDBTransactionVisitor& visitor = CDBVisitorTraversal::require(context()->currentVisitor());
    CDBVisitorTraversal traversal(visitor);
    accept(traversal);
    // Reached only when the traversal did not throw. The returned list is the visitor's own, not a
    // copy.
    context()->registerPrototype(tableName(), this);
    return visitor.resultList();
}

bool CDBResultPrototype::openTag(CDBDataPtr* data, const CDBTagSpecs& tags) {
    return CDBDataPtr::proxyOf(data).tableInterface()->openIndex(indexFileName(tags.name()), tags);
}

bool CDBResultPrototype::start() {
    return m_firstContext->start(dataPtr());
}

bool CDBResultPrototype::find(CDBResultClone* record) {
    return m_firstContext->find(dataPtr(), record);
}

CDBResultPrototype::CPoolIterator CDBResultPrototype::poolIterator() const {
    CPoolIterator iterator;
    iterator.m_prototype = this;
    iterator.m_skip = m_skip;
    if (!m_pool.empty()) {
        iterator.m_key = m_pool.begin()->first;
        iterator.m_record = m_pool.begin()->second;
    }
    return iterator;
}

// With keys 3, 5 and 9 and the end-of-table mark on 5, a skipping walk goes from 3 to 9. If every
// later record is marked, it ends with no record.
void CDBResultPrototype::CPoolIterator::advance() {
    while (m_prototype != nullptr && m_record.valid()) {
        // By key, not by map position: letting the current record go may take its entry out.
        const auto next = m_prototype->m_pool.upper_bound(m_key);
        if (next == m_prototype->m_pool.end()) {
            m_record.release();
            return;
        }
        m_key = next->first;
        // The next record is held before the assignment lets the current one go, since that
        // release can change the pool.
        CDBResultPtr held(next->second);
        m_record = std::move(held);
        if (!m_skip || !m_record->isEndOfTable())
            return;
    }
}

void CDBResultPrototype::passBlobColumns() {
    for (const auto& [column, token] : m_columns)
        if (token == DB_TYPE_BINARY_BLOB())
            blobColumn(column, token);
}

CDBResultPtr CDBResultPrototype::find(int32_t key) const {
    bool found = false;
    return find(key, found);
}

CDBResultPtr CDBResultPrototype::find(int32_t key, bool& found) const {
    const auto it = m_pool.find(key);
    found = it != m_pool.end();
    return found ? it->second : CDBResultPtr();
}

// Adds no reference, so the pointer is good only while someone else holds the record.
CDBResultClone* CDBResultPrototype::findRaw(int32_t key) const {
    const auto it = m_pool.find(key);
    return it == m_pool.end() ? nullptr : it->second.get();
}

CDBResultClone* CDBResultPrototype::remove(int32_t key) {
    const auto it = m_pool.find(key);
    if (it == m_pool.end())
        return nullptr;
    CDBResultClone* record = it->second.get();
    _drop(it);
    return record;
}

// Unlike adopt, this entry counts as a holder and keeps the record alive, and the record's own key
// value is not set.
bool CDBResultPrototype::insertIfAbsent(int32_t key, CDBResultClone* record) {
    if (m_pool.count(key) != 0)
        return true;
    m_pool.emplace(key, CDBResultPtr(record));
    return false;
}

// Storing an adopted record again under its key 7, with one outside holder, takes the count from 1
// to 2 for the local pointer, to 3 and back to 2 in the drop, and leaves 2: the holder and the
// pool, now a counted entry.
void CDBResultPrototype::store(int32_t key, CDBResultClone* record) {
    record->setPk(static_cast<uint32_t>(key));
    // Held here while an earlier entry, which may be this very record's, goes.
    CDBResultPtr entry(record);
    const auto it = m_pool.find(key);
    if (it != m_pool.end())
        _drop(it);
    m_pool.emplace(key, std::move(entry));
}

void CDBResultPrototype::clearPool() {
    pool_t pool;
    // Emptied first, so that releases triggered by the local pool find no entries here.
    pool.swap(m_pool);
    for (auto& [key, record] : pool)
        if (m_uncounted.count(key) != 0)
            record->addRef();
    // A key left here would make a later counted entry of the same key gain an extra reference
    // when dropped.
    m_uncounted.clear();
}

void CDBResultPrototype::_drop(pool_t::iterator entry) {
    // The entry leaves the map before its pointer lets go at the end of the method, so a release
    // that looks up the key no longer finds it.
    auto node = m_pool.extract(entry);
    if (m_uncounted.erase(node.key()) != 0)
        node.mapped()->addRef();
}

void CDBResultPrototype::setFirstNumericContext(const CDBNumericContext& source) {
    // The copy is made before the old context is destroyed, so the source may be that context.
    // References obtained earlier from firstNumericContext no longer hold afterwards.
    m_firstContext = std::make_unique<CDBNumericContext>(source);
}

void CDBResultPrototype::setSecondNumericContext(const CDBNumericContext& source) {
    m_secondContext = std::make_unique<CDBNumericContext>(source);
}

std::string CDBResultPrototype::columnList() const {
    std::string list;
    bool first = true;
    for (const auto& column : m_columns) {
        if (!first)
            list += ',';
        list += column.first;
        first = false;
    }
    return list;
}

// One counter serves all bases: advancing with "a" and then "b" gives "a#1" and "b#2". Without
// advance the base is ignored and the last name is returned, empty before the first advance.
std::string CDBResultPrototype::nextName(const std::string& base, bool advance) {
    if (advance)
        m_generatedName = base + "#" + std::to_string(++m_nameCounter);
    return m_generatedName;
}

// The map itself is not changed until removeMarked, so keys can be marked during a walk over it.
bool CDBResultPrototype::markKey(const std::string& key) {
    if (!m_markedKeys.exists(key))
        return false;
    m_keysToRemove.push_back(key);
    return true;
}

void CDBResultPrototype::removeMarked() {
    for (auto it = m_keysToRemove.rbegin(); it != m_keysToRemove.rend(); ++it)
        m_markedKeys.erase(*it);
    m_keysToRemove.clear();
}
