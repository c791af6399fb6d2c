#pragma once

#include "oodb/CIDBPersistentClass.h"
#include "oodb_persistence/CPrstAccessParticipant.h"
#include "oodb_persistence/CPrstID.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CIPrstAttr;
class CPrstContext;
class CPrstController;
class CPrstDBProxy;
class CPrstDBSession;

// The base of every persistent class. An object keeps its identity (the records of its prototypes),
// the registry of its attributes by meta key (prototype, backslash, column), and a session of its own
// that shares the context's abstract factory. It commits, refreshes, rolls back and removes itself as
// a whole or per prototype: the records first, through the DB proxy of each prototype, then the
// attributes. Belongs to one thread; it takes no lock.
//
// A commit inside write access joins it (CPrstAccessParticipant): when the access is cancelled the
// object is new again if it was before, and its attributes modified again as they were, so that
// committing it once more stores it whole.
class CPrstUserBase : public CIDBPersistentClass, public CPrstAccessParticipant {
public:
    // By meta key. A key is the registered attribute's own text, which it keeps while registered: an
    // object's handful of attributes take one array instead of a node and a key copy each.
    using attributes_t = std::vector<std::pair<std::string_view, CIPrstAttr*>>;

    CPrstUserBase(CPrstContext* context, const CPrstID& id, bool persistent);
    CPrstUserBase(CPrstController* controller, const CPrstID& id, bool persistent);
    CPrstUserBase(CPrstContext* context, const std::string& className, bool complex, const CPrstSimpleID& simpleID,
                  bool persistent);
    CPrstUserBase(CPrstController* controller, const std::string& className, bool complex,
                  const CPrstSimpleID& simpleID, bool persistent);
    CPrstUserBase(CPrstContext* context, const std::string& className, bool complex,
                  const std::string& prototypeName, bool persistent);
    CPrstUserBase(CPrstController* controller, const std::string& className, bool complex,
                  const std::string& prototypeName, bool persistent);
    // The attributes are the derived object's: a copy registers its own.
    CPrstUserBase(const CPrstUserBase& other);
    CPrstUserBase& operator=(const CPrstUserBase&) = delete;
    ~CPrstUserBase() override;

    std::string className() const override { return m_id->className(); }
    using hlx::CObject::assign;

    // The clone of one prototype. Its commit stores that prototype's attributes into its record and
    // writes the record; the other prototypes' changes stay pending.
    void commit(const std::string& prototype) override;
    void refresh(const std::string& prototype) override;
    void rollback(const std::string& prototype) override;

    // The whole object. A commit outside write access opens it on the top-level proxy and ends it
    // when it returns, or cancels it when it or the opening fails, so that no object is stored in
    // part; inside write access it joins.
    virtual void commit(int32_t mode, int32_t dbMode);
    virtual void refresh(int32_t mode, int32_t dbMode);
    virtual void rollback(int32_t mode, int32_t dbMode);
    // Marks every record for deletion by the next commit.
    virtual void remove();
    // Called on a referenced object when the reference that holds it goes.
    virtual void _hook() = 0;
    virtual CPrstUserBase* load(int32_t pk) = 0;
    virtual std::string metaClassName() const = 0;
    virtual bool isRemoved() const { return m_removed; }
    virtual std::string columnRef(const std::string& column) const { return "T." + column; }
    virtual std::string describeId() const;
    virtual std::string describeAttrs() const;
    virtual std::string describe() const { return describeId() + "\n" + describeAttrs(); }
    // Fetches or creates the records, links the foreign keys of a complex object and checks the
    // class against its prototypes; then the attributes load their values.
    virtual void _postConstruction();

    // The attribute registry. The key must be the attribute's own meta key, kept unchanged until it
    // unregisters.
    void registerAttr(const std::string& metaKey, CIPrstAttr* attribute, const std::string& prototypeName,
                      const std::string& metaClassName);
    void _eraseAttr(const std::string& metaKey);
    static void _joinMetaKey(const std::string& prototypeName, const std::string& column, std::string& out) {
        out.clear();
        out.reserve(prototypeName.size() + 1 + column.size());
        out.append(prototypeName).append(1, '\\').append(column);
    }
    // A column's name and its meta key under the prototype, each kept once for the process
    // (hlx::interned_text): the attributes of every object name the same few. Only for the names that
    // the classes themselves define.
    struct CMetaNames {
        const std::string* column;
        const std::string* metaKey;
    };
    static CMetaNames metaNames(const std::string& prototypeName, const std::string& column);
    CIPrstAttr* _findAttr(const std::string& metaKey) const;
    bool hasAttr(const std::string& metaKey) const { return _findAttr(metaKey) != nullptr; }
    // Throws CPrstException<14> for a key that is not registered.
    CIPrstAttr& attr(const std::string& metaKey) const;
    CIPrstAttr& attr(const std::string& prototypeName, const std::string& column) const;
    // The one attribute of that column; null when none or several match.
    CIPrstAttr* findAttrByColumn(const std::string& column) const;
    const attributes_t& attributes() const { return m_attributes; }
    const hlx::CStringMap& metaMap() const { return m_metaMap; }

    // Assigns the id, clears the modified marks unless keepModified, and runs the post-construction.
    bool init(CPrstContext* context, bool keepModified, const CPrstID& id);

    bool isModified() const;
    bool needsWrite() const { return !m_stored || isModified(); }
    void _setAttrsModified(bool modified);
    void _clearModified() { _setAttrsModified(false); }
    void _setAttrsState(bool cascade);
    int32_t _visitAttrs(std::string& joinText);
    int32_t _notifyAttrs(int32_t event, int32_t mode);
    void _resetRecords();

    // Access to the database, on the top-level prototype.
    void _setAccess(int32_t access, int32_t flag);
    void _setReadAccess();
    void _setWriteAccess();
    void _cancelAccess();
    int32_t _pkGeneratorValue() const;
    void _setPKGeneratorValue(int32_t value);

    void _markSample();
    bool isSample() const { return m_sampleObject; }

    int32_t addRef() { return ++m_refCount; }
    // Never deletes the object.
    int32_t releaseRef() { return --m_refCount; }
    int32_t refCount() const { return m_refCount; }

    bool isPersistent() const { return m_persistent != 0; }
    void setPersistent(bool persistent) { m_persistent = persistent ? 1 : 0; }
    CPrstID& id() { return *m_id; }
    const CPrstID& id() const { return *m_id; }
    CPrstDBSession* dbSession() const { return m_session.get(); }
    CPrstDBSession* contextSession() const { return m_contextSession; }
    CPrstController* controller() const { return m_controller; }
    CPrstContext* context() const { return m_context; }
    void setContext(CPrstContext* context) { m_context = context; }
    int32_t cloneFlags() const { return m_cloneFlags; }
    void setCloneFlags(int32_t flags) { m_cloneFlags = flags; }
    bool isNew() const { return !m_stored; }
    // Read from the database or committed once: a reference carries its commit over to it only after
    // the source's own records.
    bool isLoaded() const { return !isNew(); }
    bool suppressAttrs() const { return m_suppressAttrs; }
    void setSuppressAttrs(bool suppress) { m_suppressAttrs = suppress; }

protected:
    void _addPrototype(const std::string& prototypeName, const std::string& metaClassName);
    // The session's proxy of the prototype; one the context's DB-proxy factory holds, or a new one made
    // and registered there, when the session has none.
    void _ensureProxy(const std::string& prototypeName);
    void _updateMetaEntry();
    void _checkPersistence();
    // Runs the work inside write access, opening it when none is open.
    void _inWriteAccess(const std::function<void()>& work);
    // A commit's first step: in write access the object joins it, keeping its stored mark the first
    // time and the attributes that this commit finds modified each time.
    void _keepForAccess();
    void _dropKept() override;
    void _restoreKept() override;

private:
    using proxy_operation_t = bool (CPrstDBProxy::*)(CDBResultPtr&, int32_t);

    CPrstUserBase(CPrstController* controller, CPrstDBSession* contextSession, CPrstContext* context, CPrstID* id,
                  bool persistent, bool stored);
    void _commitAll(int32_t mode, int32_t dbMode);
    void _commitClone(const std::string& prototype);
    void _callAll(proxy_operation_t operation, int32_t dbMode);
    void _callClone(const std::string& prototype, proxy_operation_t operation, int32_t dbMode);
    // The context session's proxy of the top-level prototype when the state allows access.
    CPrstDBProxy* _accessProxy() const;
    CPrstDBProxy* _topProxy() const;
    std::string _sessionPrototypes() const;
    void _postConstructionSteps();
    attributes_t::const_iterator _attrPosition(std::string_view metaKey) const;

    CPrstController* m_controller;
    attributes_t m_attributes;
    int32_t m_persistent;
    std::unique_ptr<CPrstID> m_id;
    std::unique_ptr<CPrstDBSession> m_session;
    CPrstDBSession* m_contextSession;
    hlx::CStringMap m_metaMap;
    // The prototype that _addPrototype last set up, as its kept copy, and its entry in the meta map.
    const std::string* m_addedPrototype = nullptr;
    std::string* m_addedEntry = nullptr;
    bool m_removed = false;
    bool m_sampleObject = false;
    CPrstContext* m_context;
    int32_t m_cloneFlags = 1;
    bool m_stored;
    bool m_suppressAttrs = false;
    int32_t m_refCount = 0;
    // What the commits of the open write access changed: the stored mark before the first, the
    // attributes they found modified.
    bool m_keptStored = false;
    std::vector<CIPrstAttr*> m_keptModified;
};
