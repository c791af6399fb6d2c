#pragma once

#include "extended/CMasterController.h"
#include "oodb_persistence/CIPersistentObject.h"
#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstController.h"
#include "oodb_persistence/CPrstException.h"
#include "standard/CException.h"
#include "standard/CTimeT.h"

#include <cstdint>
#include <string>

// A first-class object: a unique object id (column OID) made from its key and the server's index, and
// a modification time (column MOD_TIME) stamped by every commit that changes something.
template <class T>
class CFirstClassObject : public CIPersistentObject<T> {
public:
    using base_t = CIPersistentObject<T>;
    using list_t = typename base_t::list_t;

    CFirstClassObject(CPrstContext* context, const CPrstID& id, const std::string& tableName, bool persistent)
        : base_t(context, id, tableName, persistent), m_modTime("MOD_TIME", "[__DB_TYPE_TIME_STAMP__]", tableName, hlx::CTimeT(0), this),
          m_oid("OID", "[__DB_TYPE_LONG__]", tableName, -1, this) {
        m_metaClass = this->className();
    }
    CFirstClassObject(CPrstController* controller, const CPrstID& id, const std::string& tableName, bool persistent)
        : base_t(controller, id, tableName, persistent), m_modTime("MOD_TIME", "[__DB_TYPE_TIME_STAMP__]", tableName, hlx::CTimeT(0), this),
          m_oid("OID", "[__DB_TYPE_LONG__]", tableName, -1, this) {
        m_metaClass = this->className();
    }
    CFirstClassObject(CPrstContext* context, const std::string& className, bool complex, const std::string& tableName,
                      const std::string& prototypeName, bool persistent)
        : base_t(context, className, complex, tableName, prototypeName, persistent),
          m_modTime("MOD_TIME", "[__DB_TYPE_TIME_STAMP__]", tableName, hlx::CTimeT(0), this),
          m_oid("OID", "[__DB_TYPE_LONG__]", tableName, -1, this) {
        m_metaClass = className;
    }
    CFirstClassObject(CPrstController* controller, const std::string& className, bool complex,
                      const std::string& tableName, const std::string& prototypeName, bool persistent)
        : base_t(controller, className, complex, tableName, prototypeName, persistent),
          m_modTime("MOD_TIME", "[__DB_TYPE_TIME_STAMP__]", tableName, hlx::CTimeT(0), this),
          m_oid("OID", "[__DB_TYPE_LONG__]", tableName, -1, this) {
        m_metaClass = className;
    }
    CFirstClassObject(const CFirstClassObject& other)
        : base_t(other), m_metaClass(other.m_metaClass), m_modTime(other.m_modTime, this), m_oid(other.m_oid, this),
          m_autoModTime(other.m_autoModTime) {}
    ~CFirstClassObject() override = default;

    void commit(int32_t mode, int32_t dbMode) override {
        _stampModTime();
        CPrstUserBase::commit(mode, dbMode);
    }
    void refresh(int32_t mode, int32_t dbMode) override {
        CPrstUserBase::refresh(mode, dbMode);
        this->_setReadAccess();
    }
    void rollback(int32_t mode, int32_t dbMode) override {
        CPrstUserBase::rollback(mode, dbMode);
        this->_setReadAccess();
    }
    using CPrstUserBase::commit;
    using CPrstUserBase::refresh;
    using CPrstUserBase::rollback;
    std::string metaClassName() const override { return m_metaClass; }
    void _postConstruction() override {
        CPrstUserBase::_postConstruction();
        if (oid() == -1)
            m_oid = _makeUniqueID(this->id().topLevel().pk());
    }

    // An id given from outside first raises the table's key generator to the id's sequence number.
    virtual void setOID(int32_t oid) {
        _raisePKGenerator(oid);
        m_oid = oid;
    }
    // The id that names the object wherever a class's objects are told apart (a read refusal); -1
    // while none is set.
    virtual int32_t uniqueID() const { return oid(); }
    virtual int32_t oid() const { return m_oid.value(); }
    // The records alone: the attributes' hooks are skipped.
    virtual void commitRecords() {
        _stampModTime();
        Suppressed suppressed(*this);
        CPrstUserBase::commit(2, 6);
    }
    virtual void rollbackRecords() {
        Suppressed suppressed(*this);
        this->rollback(2, 6);
    }
    virtual void refreshRecords() {
        Suppressed suppressed(*this);
        this->refresh(2, 6);
    }
    // ((n + 100) << 4) | the server index. Throws CPrstException<15> where that leaves the signed
    // 32-bit range or the index would overlap the sequence bits, so that no two keys share an id.
    virtual int32_t _makeUniqueID(int32_t n) {
        const int64_t sequence = static_cast<int64_t>(n) + 100;
        const int32_t code = this->controller()->masterController()->appCode();
        const auto refuse = [&](const hlx::CMessage& reason) {
            hlx::raise<CPrstException<15>>(
                HLX_SITE("CFirstClassObject<T>::_makeUniqueID"),
                HLX_MSG("Cannot make a unique object id from primary key %1.").push(n), reason);
        };
        if (sequence < 0 || sequence > kMaxSequence)
            refuse(HLX_MSG("Invalid value."));
        if (code < 0 || code > 15)
            refuse(HLX_MSG("The server index %1 (system.index) must lie between 0 and 15.").push(code));
        return static_cast<int32_t>((sequence << 4) | code);
    }

    list_t* selectByOID(int32_t oid, int32_t mode) {
        hlx::CStringMap arguments;
        arguments.set("OID", oid);
        return this->fastSelect("generic.oid", arguments, 0, mode, 1);
    }

    const CPrstAttr<hlx::CTimeT>& modTime() const { return m_modTime; }
    CPrstAttr<hlx::CTimeT>& modTime() { return m_modTime; }
    bool autoModTime() const { return m_autoModTime; }
    void setAutoModTime(bool automatic) { m_autoModTime = automatic; }

    static int32_t _sequenceNumber(int32_t oid) { return (oid >> 4) - 100; }
    // The primary key that an id stands for: the inverse of _makeUniqueID, which a class that moves
    // its ids to a range of its own overrides with it.
    virtual int32_t _keyOfID(int32_t oid) const { return _sequenceNumber(oid); }

protected:
    void _raisePKGenerator(int32_t oid) {
        const int32_t n = _keyOfID(oid);
        if (n >= this->_pkGeneratorValue())
            this->_setPKGeneratorValue(n);
    }

private:
    // The largest n + 100 whose id stays in the signed 32-bit range.
    static constexpr int64_t kMaxSequence = 134217727;

    struct Suppressed {
        explicit Suppressed(CPrstUserBase& object) : m_object(object) { m_object.setSuppressAttrs(true); }
        ~Suppressed() { m_object.setSuppressAttrs(false); }
        CPrstUserBase& m_object;
    };

    void _stampModTime() {
        if (m_autoModTime && this->isModified())
            m_modTime = hlx::CTimeT::now();
    }

    std::string m_metaClass = "CFirstClassObject";
    CPrstAttr<hlx::CTimeT> m_modTime;
    CPrstAttr<int32_t> m_oid;
    bool m_autoModTime = true;
};
