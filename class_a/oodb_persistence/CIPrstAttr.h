#pragma once

#include "oodb/CDBResultPtr.h"
#include "standard/hlx_text.h"

#include <cstdint>
#include <string>
#include <string_view>

// One persistent column of an object: its value, its table (prototype) and the way the value moves
// between the object and the record. The owner drives its attributes together when it commits,
// refreshes, rolls back or removes itself; the two integers it passes (mode and dbMode) are handed
// through unchanged.
class CIPrstAttr {
public:
    // The names are kept once for the process (hlx::interned_text): every object holds a few attributes.
    CIPrstAttr(std::string_view typeName, std::string_view prototypeName)
        : m_typeName(&hlx::interned_text(typeName)), m_prototypeName(&hlx::interned_text(prototypeName)) {}
    CIPrstAttr(const CIPrstAttr& other) = default;
    CIPrstAttr& operator=(const CIPrstAttr& other) = default;

    virtual void commit(int32_t mode, int32_t dbMode) = 0;
    virtual void afterCommit(int32_t mode, int32_t dbMode) = 0;
    virtual void postCommit(int32_t mode, int32_t dbMode) = 0;
    virtual void preCommit(int32_t dbMode) = 0;
    virtual void _unregisterMeta() = 0;
    virtual void setModified(bool modified) = 0;
    virtual bool isModified() const = 0;
    virtual void refresh(int32_t mode, int32_t dbMode) = 0;
    virtual void _registerMeta() = 0;
    virtual bool isRegistered() const = 0;
    virtual void rollback(int32_t mode, int32_t dbMode) = 0;
    // Events: 0 after a refresh, 1 after a rollback, 3 at the end of the owner's post-construction,
    // 4 when a link attribute loads its links.
    virtual int32_t afterReload(int32_t event, int32_t mode) = 0;
    virtual ~CIPrstAttr();
    virtual const std::string& metaKey() const = 0;
    virtual const std::string& columnName() const = 0;
    virtual std::string text(int32_t mode) const = 0;
    // The record that the owner's identity holds for the attribute's prototype.
    virtual CDBResultPtr record(int32_t mode) const = 0;
    virtual std::string dump() const = 0;
    virtual std::string dumpDetails() const = 0;
    virtual void setCascade(bool cascade) = 0;
    virtual bool cascade() const = 0;
    virtual void setSavedCascade(bool cascade) = 0;
    virtual bool savedCascade() const = 0;
    virtual void onRemove() = 0;
    virtual bool isComposite() const = 0;
    virtual void reset() = 0;
    // Extends a join text with the tables this attribute reaches.
    virtual int32_t visit(std::string& joinText) = 0;

    const std::string& typeName() const { return *m_typeName; }
    const std::string& prototypeName() const { return *m_prototypeName; }

private:
    const std::string* m_typeName;
    const std::string* m_prototypeName;
};
