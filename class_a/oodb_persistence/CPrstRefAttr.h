#pragma once

#include "oodb/CDBForeignKeyClass.h"
#include "oodb/CDBForeignKeyMap.h"
#include "oodb/CDBForeignKeyValue.h"
#include "oodb/CDBResultClone.h"
#include "oodb_persistence/CPrstAccessParticipant.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstFKAttr.h"
#include "oodb_persistence/CPrstID.h"
#include "oodb_persistence/CPrstUserBase.h"
#include "standard/CException.h"
#include "standard/CNumberConversion.h"

#include <cstdint>
#include <string>

// A foreign key together with the object it refers to, held through DEST_PTR (an object pointer or a
// link pointer). The key, the pointer's identity and the record's foreign-key value are kept in step,
// and the column named by the key column followed by "_CL" holds the referenced class as
// "name[simple]" or "name[complex]", so that a source read from the database knows what to load.
// When the referenced object belongs to the source (owning), the source's commit, refresh, rollback
// and removal carry over to it; a new owned object is written before the source's records, one read
// from the database after them, so that one commit stores the whole graph. Only an object that the
// pointer holds is carried over to: one that was never loaded has no change to write or undo, and a
// key means it is stored. A new target that a cancelled write access undid is new to it again.
template <class SRC_CLASS, class REF_CLASS, int SRC_TYPE, class DEST_PTR>
class CPrstRefAttr : public CPrstFKAttr<SRC_CLASS, REF_CLASS>, public CPrstAccessParticipant {
public:
    using base_t = CPrstFKAttr<SRC_CLASS, REF_CLASS>;
    using pointer_t = DEST_PTR;

    // The object of an identity, not loaded; the key is the identity's.
    CPrstRefAttr(const std::string& column, const std::string& table, const CPrstID& id, CPrstUserBase* owner,
                 bool owning, REF_CLASS* parent = nullptr)
        : base_t(column, table, owner), m_ref(owner->contextSession(), id, false, parent, nullptr), m_owning(owning) {
        this->setValue(id.topLevel().pk());
        m_ref.setPersistent(true);
    }
    // An object in memory, for instance one that the source makes together with itself.
    CPrstRefAttr(const std::string& column, const std::string& table, REF_CLASS* object, CPrstUserBase* owner,
                 bool owning)
        : base_t(column, table, owner), m_ref(owner->contextSession(), object, nullptr), m_owning(owning) {
        this->setValue(object != nullptr ? _base(object).id().topLevel().pk() : -1);
    }
    // A copy of a pointer.
    CPrstRefAttr(const std::string& column, const std::string& table, const DEST_PTR& pointer, CPrstUserBase* owner,
                 bool owning)
        : base_t(column, table, owner), m_ref(pointer), m_owning(owning) {
        this->setValue(m_ref.id().topLevel().pk());
    }
    // The other's column, key, pointer and owning flag for another owner.
    CPrstRefAttr(const CPrstRefAttr& other, CPrstUserBase* owner)
        : base_t(other, owner), m_ref(other.m_ref), m_owning(other.m_owning) {}
    CPrstRefAttr(const CPrstRefAttr&) = delete;
    CPrstRefAttr& operator=(const CPrstRefAttr&) = delete;
    ~CPrstRefAttr() override {
        if (REF_CLASS* object = m_ref.object())
            _base(object)._hook();
    }

    // The source made the referenced object together with itself: its next commit writes it first.
    void markNewTarget() { m_newTarget = true; }

    void commit(int32_t mode, int32_t dbMode) override {
        _syncToRecord(this->columnName());
        this->commitValue(mode, dbMode);
        if (this->owner()->suppressAttrs())
            return;
        REF_CLASS* target = m_ref.object();
        const bool carry =
            m_newTarget || (m_owning && (this->cascade() || (target != nullptr && _base(target).isNew())));
        if (m_newTarget && _joinAccess(this->owner()->controller()))
            m_keptNewTarget = true;
        m_newTarget = false;
        if (!carry || target == nullptr)
            return;
        if (_base(target).isLoaded()) {
            m_commitPending = true;
            return;
        }
        _base(target).commit(mode, dbMode);
        // A back end may give the key only now.
        _syncToRecord(this->columnName());
        this->commitValue(mode, dbMode);
    }
    void afterCommit(int32_t, int32_t) override {}
    void postCommit(int32_t mode, int32_t dbMode) override {
        if (!m_commitPending)
            return;
        m_commitPending = false;
        if (REF_CLASS* target = m_ref.object())
            _base(target).commit(mode, dbMode);
    }
    void refresh(int32_t mode, int32_t dbMode) override {
        this->refreshValue(mode, dbMode);
        if (m_ref.id().topLevel().pk() == -1 && this->value() != -1)
            m_ref.id().topLevel().setPK(this->value());
        _syncFromRecord(this->columnName());
        if (this->owner()->suppressAttrs() || !m_owning || !this->cascade())
            return;
        if (REF_CLASS* target = m_ref.object())
            _base(target).refresh(mode, dbMode);
    }
    void rollback(int32_t mode, int32_t dbMode) override {
        _syncFromRecord(this->columnName());
        this->rollbackValue(mode, dbMode);
        if (this->owner()->suppressAttrs() || !m_owning || !this->cascade())
            return;
        if (REF_CLASS* target = m_ref.object())
            _base(target).rollback(mode, dbMode);
    }
    // An owned object goes with its source: its records are deleted at the source's next commit.
    void onRemove() override {
        if (!m_owning || !this->cascade() || !m_ref.valid())
            return;
        if (REF_CLASS* target = m_ref.object())
            _base(target).remove();
    }
    int32_t visit(std::string& joinText) override {
        if (m_ref.id().topLevel().pk() < 0)
            return 0;
        return _base(&*(*m_ref))._visitAttrs(joinText);
    }

    // A copy of the pointer, persistent as the source is.
    DEST_PTR ref() {
        m_ref.setPersistent(this->owner()->isPersistent());
        return m_ref;
    }
    DEST_PTR ref() const { return const_cast<CPrstRefAttr*>(this)->ref(); }
    // The pointer itself, for the link records that hold it.
    DEST_PTR& pointer() { return m_ref; }
    const DEST_PTR& pointer() const { return m_ref; }

    bool owning() const { return m_owning; }
    // A two-way link record owns the far end of the side that works on it, for that work only.
    void setOwning(bool owning) { m_owning = owning; }
    bool commitPending() const { return m_commitPending; }
    bool newTarget() const { return m_newTarget; }

protected:
    void _dropKept() override { m_keptNewTarget = false; }
    void _restoreKept() override {
        m_newTarget = m_newTarget || m_keptNewTarget;
        m_keptNewTarget = false;
    }

private:
    // Through the persistent base, whatever REF_CLASS hides.
    static CPrstUserBase& _base(REF_CLASS* object) { return *object; }

    // The pointer's identity, taken from its object when it holds one.
    CPrstID& _identity() {
        if (REF_CLASS* object = m_ref.object())
            m_ref.id() = _base(object).id();
        return m_ref.id();
    }

    // An identity of the prototype "undefined" takes the foreign key's; another one is refused.
    void _checkPrototype(const CDBForeignKeyValue& key, CPrstSimpleID& simple) {
        if (key.keyClass() == nullptr)
            return;
        const std::string& target = key.keyClass()->refPrototype();
        if (simple.prototypeName() == UNDEFINED_NAME())
            simple.setPrototypeName(target);
        if (simple.prototypeName() != target)
            hlx::raise<CPrstException<14>>(
                HLX_SITE("CPrstRefAttr<SRC_CLASS,REF_CLASS,SRC_TYPE,DEST_PTR>::CPrstRefAttr"),
                HLX_MSG("Cannot update from foreign key."),
                HLX_MSG("Input id prototype '%1' does not match foreign key prototype '%2'.")
                    .push(simple.prototypeName())
                    .push(target));
    }

    // A change that the commit of the source must write, made after its records were marked.
    static void _touch(const CDBResultPtr& record) {
        record->setModified(true);
        record->setHasData(true);
    }

    std::string _classColumn(const std::string& column) const { return column + CLASS_FIELD_SUFFIX(); }

    void _syncToRecord(const std::string& column) {
        const CDBResultPtr record = this->record(0);
        if (record.isNull())
            return;
        CDBForeignKeyValue& key = record->foreignKeys().find(column);
        CPrstID& identity = _identity();
        CPrstSimpleID& simple = identity.topLevel();
        _checkPrototype(key, simple);
        const CDBResultPtr target = simple.record();
        if (key.cachedRecord().get() != target.get())
            key.setCachedRecord(target);
        if (simple.pk() != -1 && simple.pk() != this->value()) {
            this->setValue(simple.pk());
            _touch(record);
        }
        if (!this->owner()->isPersistent())
            return;
        const std::string classText = identity.className() + "[" + (identity.isComplex() ? "complex" : "simple") + "]";
        const std::string field = _classColumn(column);
        std::string stored;
        this->dbProxy()->toConverters().convertTo(field, classText, stored);
        if (!record->exists(field) || record->get(field) != stored) {
            record->set(field, stored);
            _touch(record);
        }
    }

    void _syncFromRecord(const std::string& column) {
        const CDBResultPtr record = this->record(0);
        if (record.isNull())
            return;
        CPrstID& identity = _identity();
        if (identity.className().empty() && this->owner()->isPersistent()) {
            const std::string field = _classColumn(column);
            std::string classText;
            this->dbProxy()->fromConverters().convertFrom(field, record->exists(field) ? record->get(field) : "",
                                                          classText);
            const size_t open = classText.find('[');
            const size_t close = open == std::string::npos ? std::string::npos : classText.find(']', open);
            const std::string flag =
                close == std::string::npos ? std::string() : classText.substr(open + 1, close - open - 1);
            identity.setClassName(classText.substr(0, open));
            identity.setComplex(flag == "complex");
        }
        CDBForeignKeyValue& key = record->foreignKeys().find(column);
        CPrstSimpleID& simple = identity.topLevel();
        _checkPrototype(key, simple);
        const CDBResultPtr cached = key.cachedRecord();
        if (cached.get() == simple.record().get())
            return;
        if (cached.valid())
            simple.setRecord(cached);
        else if (simple.pk() == -1)
            simple.setPK(hlx::CNumberConversion::toLong(record->exists(column) ? record->get(column) : "", 10));
    }

    DEST_PTR m_ref;
    bool m_owning;
    bool m_commitPending = false;
    bool m_newTarget = false;
    // The new target that the open write access's commit wrote.
    bool m_keptNewTarget = false;
};
