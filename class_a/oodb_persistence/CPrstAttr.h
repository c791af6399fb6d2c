#pragma once

#include "oodb/CDBLargeBlobMap.h"
#include "oodb/CDBResultClone.h"
#include "oodb_persistence/CIPrstAttr.h"
#include "oodb_persistence/CPrstAttrFunctor.h"
#include "oodb_persistence/CPrstDBProxy.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstUserBase.h"

#include <string>

// A typed value kept in a text column of the owner's record of one table. The value moves through the
// converters of the table's DB proxy: store writes it into the record, load reads it back. An owner
// that is not persistent keeps its values and never touches a record.
template <class T>
class CPrstAttr : public CIPrstAttr {
public:
    // A new value: the attribute counts as modified, so the first commit writes it.
    CPrstAttr(const std::string& column, std::string_view typeName, std::string_view table, const T& initial,
              CPrstUserBase* owner)
        : CIPrstAttr(typeName, table), m_names(CPrstUserBase::metaNames(prototypeName(), column)), m_modified(true),
          m_value(initial), m_owner(owner) {
        _attach(owner);
    }
    CPrstAttr(const std::string& column, std::string_view typeName, std::string_view table, CPrstUserBase* owner)
        : CIPrstAttr(typeName, table), m_names(CPrstUserBase::metaNames(prototypeName(), column)), m_value(),
          m_owner(owner) {
        _attach(owner);
    }
    // The other's column, value and flags for another owner; a null owner gets neither a registration
    // nor a proxy.
    CPrstAttr(const CPrstAttr& other, CPrstUserBase* owner)
        : CIPrstAttr(other), m_names(other.m_names), m_metaKey(other.m_metaKey), m_modified(other.m_modified),
          m_value(other.m_value), m_cascade(other.m_cascade), m_savedCascade(other.m_savedCascade), m_owner(owner) {
        if (owner == nullptr)
            return;
        m_metaKey = &_undefinedText();
        _registerMeta();
        if (other.m_owner != nullptr)
            m_dbProxy = (*other.m_owner->dbSession())[prototypeName()];
    }
    CPrstAttr(const CPrstAttr&) = delete;
    ~CPrstAttr() override {
        if (m_owner != nullptr)
            _unregisterMeta();
    }

    CPrstAttr& operator=(const T& value) {
        setValue(value);
        return *this;
    }
    CPrstAttr& operator=(const CPrstAttr& other) {
        if (this != &other)
            setValue(other.m_value);
        return *this;
    }

    void commit(int32_t mode, int32_t dbMode) override { commitValue(mode, dbMode); }
    void afterCommit(int32_t, int32_t) override {}
    void postCommit(int32_t, int32_t) override {}
    void preCommit(int32_t) override {}
    void _unregisterMeta() override { m_owner->_eraseAttr(*m_metaKey); }
    void setModified(bool modified) override { m_modified = modified; }
    bool isModified() const override { return m_modified; }
    void refresh(int32_t mode, int32_t dbMode) override { refreshValue(mode, dbMode); }
    void _registerMeta() override {
        if (m_owner == nullptr)
            return;
        m_metaKey = m_names.metaKey;
        m_owner->registerAttr(*m_metaKey, this, prototypeName(), m_owner->metaClassName());
    }
    bool isRegistered() const override { return m_owner != nullptr && m_owner->hasAttr(*m_metaKey); }
    void rollback(int32_t, int32_t dbMode) override {
        load(*m_names.column, dbMode);
        m_modified = false;
    }
    int32_t afterReload(int32_t, int32_t) override { return 0; }
    const std::string& metaKey() const override { return *m_metaKey; }
    const std::string& columnName() const override { return *m_names.column; }
    std::string text(int32_t) const override { return toText(*m_names.column); }
    CDBResultPtr record(int32_t) const override { return m_owner->id().recordOf(prototypeName()); }
    std::string dump() const override { return std::string(); }
    std::string dumpDetails() const override { return std::string(); }
    void setCascade(bool cascade) override { m_cascade = cascade; }
    bool cascade() const override { return m_cascade; }
    void setSavedCascade(bool cascade) override { m_savedCascade = cascade; }
    bool savedCascade() const override { return m_savedCascade; }
    void onRemove() override {}
    bool isComposite() const override { return false; }
    void reset() override {}
    int32_t visit(std::string&) override { return 0; }

    virtual const T& value() const { return *valueAddress(); }
    virtual void setValue(const T& value) {
        m_value = value;
        m_modified = true;
    }
    virtual void store(const std::string& column) {
        if (!m_owner->isPersistent())
            return;
        const CDBResultPtr target = record(0);
        if (target.isNull())
            return;
        std::string text;
        m_dbProxy->toConverters().convertTo(column, m_value, text);
        target->set(column, text);
    }
    virtual std::string toText(const std::string& column) const {
        std::string text;
        m_dbProxy->toConverters().convertTo(column, m_value, text);
        return text;
    }
    virtual void load(const std::string& column, int32_t) {
        if (!m_owner->isPersistent())
            return;
        const CDBResultPtr source = record(0);
        if (source.isNull() || !source->hasData())
            return;
        m_dbProxy->fromConverters().convertFrom(column, source->get(column), m_value);
    }
    virtual void commitValue(int32_t, int32_t) {
        store(*m_names.column);
        m_modified = false;
    }
    virtual void refreshValue(int32_t, int32_t dbMode) {
        if (!m_modified)
            load(*m_names.column, dbMode);
    }
    virtual void rollbackValue(int32_t, int32_t dbMode) {
        load(*m_names.column, dbMode);
        m_modified = false;
    }
    virtual T* valueAddress() { return &m_value; }
    virtual const T* valueAddress() const { return &m_value; }

    static std::string undefinedKey() { return "undefined"; }

protected:
    CPrstUserBase* owner() const { return m_owner; }
    CPrstDBProxy* dbProxy() const { return m_dbProxy; }
    T& rawValue() { return m_value; }

private:
    void _attach(CPrstUserBase* owner) {
        _registerMeta();
        m_dbProxy = (*owner->dbSession())[prototypeName()];
    }

    static const std::string& _undefinedText() {
        static const std::string text = undefinedKey();
        return text;
    }

    // The column and the key it registers under, kept once for the process; the key is "undefined"
    // until it registers.
    CPrstUserBase::CMetaNames m_names;
    const std::string* m_metaKey = &_undefinedText();
    bool m_modified = false;
    T m_value;
    bool m_cascade = false;
    bool m_savedCascade = false;
    CPrstUserBase* m_owner;
    CPrstDBProxy* m_dbProxy = nullptr;
};

// A value kept in the record's large object of its column rather than in a text field.
template <class T>
class CPrstBinaryAttr : public CPrstAttr<T> {
public:
    using CPrstAttr<T>::CPrstAttr;
    using CPrstAttr<T>::operator=;
    ~CPrstBinaryAttr() override = default;

    void store(const std::string& column) override {
        if (!this->owner()->isPersistent())
            return;
        CDBLargeBlobMap* blobs = _blobs();
        if (blobs == nullptr)
            return;
        CDBLargeBlobPtr blob = (*blobs)[column];
        this->dbProxy()->toConverters().convertTo(column, this->value(), blob);
    }
    // A large object has no column text: the value's own text form.
    std::string toText(const std::string&) const override { return this->value().string(); }
    void load(const std::string& column, int32_t) override {
        if (!this->owner()->isPersistent())
            return;
        const CDBResultPtr source = this->record(0);
        if (source.isNull() || !source->hasData() || source->largeObjects() == nullptr)
            return;
        CDBLargeBlobPtr blob = (*source->largeObjects())[column];
        this->dbProxy()->fromConverters().convertFrom(column, blob, this->rawValue());
    }

private:
    CDBLargeBlobMap* _blobs() const {
        const CDBResultPtr target = this->record(0);
        return target.isNull() ? nullptr : target->largeObjects();
    }
};
