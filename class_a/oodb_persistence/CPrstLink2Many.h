#pragma once

#include "oodb_persistence/CIPersistentObject.h"
#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstDefaultConstruction.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstLinkUserClassPtr.h"
#include "oodb_persistence/CPrstRefAttr.h"
#include "oodb_persistence/CPrstUserClassPtr.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <string>

// One row of a link table: the link from one source object (the owner of a link attribute) to one
// destination object. Only the link attributes make, load, commit and remove these records. The
// record owns its destination and refers back to its source without owning it: a link made from its
// source holds the source in peer mode, one read from the database knows it by key and loads it only
// when asked (then owning what it loaded). Every column of the link table is an attribute of every
// record, whichever kind of link uses it.
template <class SRC, class DEST>
class CPrstLink2Many : public CIPersistentObject<CPrstLink2Many<SRC, DEST>> {
public:
    using base_t = CIPersistentObject<CPrstLink2Many<SRC, DEST>>;
    using src_ptr_t = CPrstLinkUserClassPtr<SRC>;
    using dest_ptr_t = CPrstObjectPtr<DEST>;
    using src_ref_t = CPrstRefAttr<CPrstLink2Many, SRC, 0, src_ptr_t>;
    using dest_ref_t = CPrstRefAttr<CPrstLink2Many, DEST, 0, dest_ptr_t>;

    static constexpr uint32_t kNoSequenceNumber = 0xFFFFFFFF;
    static std::string classNameConstant() { return LINK2MANY_TYPE_NAME(); }
    static const char* stringToken() { return "[__DB_TYPE_STRING__]"; }
    static const char* unsignedToken() { return "[__DB_TYPE_ULONG__]"; }

    // A stored row (or an empty one) of the id's table; both ends are reached by key.
    CPrstLink2Many(CPrstController* controller, const CPrstID& id, bool persistent)
        : base_t(controller, id, id.topLevel().prototypeName(), persistent) {
        _initCascades();
    }
    // A new link from its source object to a destination object, which the record then owns.
    CPrstLink2Many(const std::string& srcAttrName, SRC* source, const std::string& destAttrName, DEST* destination,
                   const std::string& linkTable, bool persistent)
        : base_t(_base(source).controller(), LINK2MANY_TYPE_NAME(), false, linkTable, linkTable, persistent),
          m_srcRef(SRC_ATTR_REF(), linkTable, source, this, false),
          m_destRef(DEST_ATTR_REF(), linkTable, destination, this, true),
          m_srcAttrName(SRC_ATTR_NAME(), stringToken(), linkTable, srcAttrName, this),
          m_destAttrName(DEST_ATTR_NAME(), stringToken(), linkTable, destAttrName, this) {
        _initCascades();
    }
    // The same from pointers: a peer-mode source pointer and the destination's pointer.
    CPrstLink2Many(const std::string& srcAttrName, const src_ptr_t& source, const std::string& destAttrName,
                   const dest_ptr_t& destination, const std::string& linkTable, bool persistent)
        : base_t(source.session()->controller(), LINK2MANY_TYPE_NAME(), false, linkTable, linkTable, persistent),
          m_srcRef(SRC_ATTR_REF(), linkTable, source, this, false),
          m_destRef(DEST_ATTR_REF(), linkTable, destination, this, true),
          m_srcAttrName(SRC_ATTR_NAME(), stringToken(), linkTable, srcAttrName, this),
          m_destAttrName(DEST_ATTR_NAME(), stringToken(), linkTable, destAttrName, this) {
        _initCascades();
    }
    CPrstLink2Many(const CPrstLink2Many&) = delete;
    CPrstLink2Many& operator=(const CPrstLink2Many&) = delete;
    ~CPrstLink2Many() override = default;

    bool fromString(const std::string&) override {
        hlx::raise<CPrstException<15>>(HLX_SITE("CPrstLink2Many<SRC,DEST>::string"),
                                       HLX_MSG("Cannot deserialize persistent link objects."),
                                       HLX_MSG("No support for it."));
    }
    // "SrcRef" and "DestRef": the text forms of both ends, each loaded when the record holds it not.
    std::string string() const override {
        hlx::CStringMap text;
        text.set("SrcRef", m_srcRef.pointer()->string());
        text.set("DestRef", m_destRef.pointer()->string());
        return text.string();
    }
    // Every record of the family registers its attributes under this type.
    std::string metaClassName() const override { return LINK2MANY_TYPE_NAME(); }

    CPrstLink2Many* newInstance(const CPrstID& id, bool persistent) override {
        return new CPrstLink2Many(this->controller(), id, persistent);
    }
    CPrstLink2Many* newInstance(bool persistent) override {
        return new CPrstLink2Many(this->controller(), _emptyID(), persistent);
    }

    // The name key; refused where a record marks itself as of another kind.
    std::string nameKey() const {
        if (m_nameKey.value() == "WRONG_SUBCLASS")
            hlx::raise<CPrstException<10>>(HLX_SITE("CPrstLink2Many::nameKey"), HLX_MSG("Illegal method call."),
                                           HLX_MSG("Method requires an instance of CPrstLinkOrderedMany<SRC,DEST>."));
        return m_nameKey.value();
    }
    // The sequence number; refused when none is set.
    uint32_t seqNr() const {
        if (m_seqKey.value() == kNoSequenceNumber)
            hlx::raise<CPrstException<10>>(
                HLX_SITE("CPrstLink2Many::seqNr"),
                HLX_MSG("Illegal sequence number '%1'.").push(static_cast<int32_t>(m_seqKey.value())),
                HLX_MSG("Method requires an instance of CPrstLinkOrderedMany<SRC,DEST>."));
        return m_seqKey.value();
    }
    src_ptr_t src() const { return m_srcRef.ref(); }
    dest_ptr_t dest() const { return m_destRef.ref(); }

    // The source object goes: a record that refers to it in peer mode keeps its key only.
    void _forgetSource(const SRC* source) { m_srcRef.pointer().forget(source); }

    src_ref_t& srcRef() { return m_srcRef; }
    dest_ref_t& destRef() { return m_destRef; }
    const dest_ref_t& destRef() const { return m_destRef; }
    const CPrstAttr<std::string>& srcAttrName() const { return m_srcAttrName; }
    const CPrstAttr<std::string>& destAttrName() const { return m_destAttrName; }

protected:
    // A new, empty record of the class name (persistent flag; the table's key -1).
    CPrstLink2Many(CPrstController* controller, const std::string& className, const std::string& table, bool persistent)
        : base_t(controller, className, false, table, table, persistent) {
        _initCascades();
    }

    CPrstID _emptyID() const { return CPrstID(this->className(), false, CPrstSimpleID(this->tableName(), -1)); }
    void _setSequence(uint32_t number) { m_seqKey = number; }
    void _setNameKey(const std::string& name) { m_nameKey = name; }

private:
    static CPrstUserBase& _base(SRC* source) { return *source; }

    void _initCascades() {
        m_srcRef.setCascade(false);
        m_destRef.setCascade(true);
    }

    // Declared in the order of the link table's columns; by default a reference is reached by key
    // through an identity of the prototype "undefined", which takes the foreign key's, and the class
    // read from its "_CL" column.
    src_ref_t m_srcRef{SRC_ATTR_REF(), this->tableName(), CPrstID(), this, false};
    dest_ref_t m_destRef{DEST_ATTR_REF(), this->tableName(), CPrstID(), this, true};
    CPrstAttr<std::string> m_srcAttrName{SRC_ATTR_NAME(), stringToken(), this->tableName(), UNDEFINED_NAME(), this};
    CPrstAttr<std::string> m_destAttrName{DEST_ATTR_NAME(), stringToken(), this->tableName(), UNDEFINED_NAME(), this};
    CPrstAttr<uint32_t> m_seqKey{DEST_SEQ_KEY(), unsignedToken(), this->tableName(), kNoSequenceNumber, this};
    CPrstAttr<std::string> m_nameKey{DEST_NAME_KEY(), stringToken(), this->tableName(), UNDEFINED_NAME(), this};
};

template <class SRC, class DEST>
struct CPrstDefaultConstruction<CPrstLink2Many<SRC, DEST>> {
    static constexpr bool exists = true;
    static CPrstLink2Many<SRC, DEST>* create(CPrstController* controller, const CPrstID& id) {
        return new CPrstLink2Many<SRC, DEST>(controller, id, false);
    }
};
