#pragma once

#include "oodb/CDBFieldType.h"
#include "oodb_persistence/CIPrstAttr.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstDefaultConstruction.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstLink2Many.h"
#include "oodb_persistence/CPrstLinkUserClassPtr.h"
#include "oodb_persistence/CPrstRefAttr.h"
#include "oodb_persistence/CPrstUserBase.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <functional>
#include <string>

// What a two-way link record asks of the link attribute at one of its ends: the busy mark, set while
// the other end works on a record that both share.
class CIPrstBiLinkEnd {
public:
    virtual ~CIPrstBiLinkEnd() = default;
    virtual void _setBusy(bool busy) = 0;
    virtual bool isBusy() const = 0;
};

// One row of a two-way link table: one link between a SRC object (the end of ROLE 0, such as a domain
// group) and a DEST object (ROLE 1, a domain), held by the link attributes of both ends at once. It
// reaches its ends through "BI_SRC_REF" and "BI_DEST_REF"; the plain references of every link record
// carry the ends' identities only and are neither stored nor checked (they keep their column
// defaults). Whichever end made it, the row names the ROLE 0 end's column in "SRC_ATTR_NAME" and the
// ROLE 1 end's in "DEST_ATTR_NAME".
//
// The record never keeps an end alive: an end that made or took the record is referred to without
// being owned, and forgotten (reached by key from then on) when its attribute lets the record go; an
// end known by key only (a record read from the database) is loaded into the record's own pointer
// when needed and freed with it.
//
// The side token keeps the two attributes from working on the record recursively: while one side
// commits, refreshes or rolls it back, a call of the other side does nothing and reports false.
template <class SRC, class DEST>
class CPrstBiLinkMany2Many : public CPrstLink2Many<SRC, DEST> {
public:
    using base_t = CPrstLink2Many<SRC, DEST>;
    using bi_src_ptr_t = CPrstLinkUserClassPtr<SRC>;
    using bi_dest_ptr_t = CPrstLinkUserClassPtr<DEST>;
    using bi_src_ref_t = CPrstRefAttr<CPrstBiLinkMany2Many, SRC, 0, bi_src_ptr_t>;
    using bi_dest_ref_t = CPrstRefAttr<CPrstBiLinkMany2Many, DEST, 0, bi_dest_ptr_t>;
    using base_t::commit;
    using base_t::refresh;
    using base_t::remove;
    using base_t::rollback;

    // The token of a record that no side works on.
    static constexpr int32_t kFree = 2;
    static std::string classNameConstant() { return BILINKMANY2MANY_TYPE_NAME(); }

    // A stored row (or an empty one); both ends are reached by key.
    CPrstBiLinkMany2Many(CPrstController* controller, const CPrstID& id, bool persistent)
        : base_t(controller, id, persistent) {
        this->id().setClassName(classNameConstant());
        _takeOverRegistry();
    }
    // A new link between the ROLE 0 end (source) and the ROLE 1 end (destination), made by the
    // attribute of the creating side.
    CPrstBiLinkMany2Many(const std::string& srcAttrName, const bi_src_ptr_t& source, const std::string& destAttrName,
                         const bi_dest_ptr_t& destination, const std::string& linkTable, bool persistent,
                         int32_t creatingSide)
        : base_t(source.session()->controller(), srcAttrName, source.id(), destAttrName, destination.id(), linkTable,
                 persistent),
          m_biSrcRef(BI_SRC_REF(), linkTable, source, this, false),
          m_biDestRef(BI_DEST_REF(), linkTable, destination, this, false), m_creatingSide(creatingSide) {
        this->id().setClassName(classNameConstant());
        _takeOverRegistry();
    }
    ~CPrstBiLinkMany2Many() override = default;

    bool fromString(const std::string&) override {
        hlx::raise<CPrstException<15>>(HLX_SITE("CPrstBiLinkMany2Many<SRC,DEST>::string"),
                                       HLX_MSG("Cannot deserialize persistent link objects."),
                                       HLX_MSG("No support for it."));
    }
    // "SrcBiRef" and "DestBiRef": the text forms of both ends, each loaded when the record holds it not.
    std::string string() const override {
        hlx::CStringMap text;
        text.set("SrcBiRef", m_biSrcRef.pointer()->string());
        text.set("DestBiRef", m_biDestRef.pointer()->string());
        return text.string();
    }

    CPrstBiLinkMany2Many* newInstance(const CPrstID& id, bool persistent) override {
        return new CPrstBiLinkMany2Many(this->controller(), id, persistent);
    }
    CPrstBiLinkMany2Many* newInstance(bool persistent) override {
        return new CPrstBiLinkMany2Many(this->controller(), this->_emptyID(), persistent);
    }

    // The record's own commit, refresh and rollback, for the attribute of side 0 or 1. False, doing
    // nothing, while the other side works on the record.
    bool commit(int32_t side, int32_t mode, int32_t dbMode) {
        return _serve(side, [&] {
            _keepColumnDefaults();
            // The far end goes along only when it is in memory with something to write: one known by
            // key has nothing, and may be gone.
            _setFarOwning(side, _farNeedsWrite(side));
            CPrstUserBase::commit(mode, dbMode);
        });
    }
    bool refresh(int32_t side, int32_t mode, int32_t dbMode) {
        return _serve(side, [&] { CPrstUserBase::refresh(mode, dbMode); });
    }
    bool rollback(int32_t side, int32_t mode, int32_t dbMode) {
        return _serve(side, [&] { CPrstUserBase::rollback(mode, dbMode); });
    }
    // Marks the row for deletion by the next commit, for side 0 or 1. The ends stay: only the
    // attribute's remove-destinations rule removes a far end.
    void remove(int32_t side) {
        _take(side);
        m_biSrcRef.setOwning(false);
        m_biDestRef.setOwning(false);
        try {
            CPrstUserBase::remove();
        } catch (...) {
            _release(nullptr);
            throw;
        }
        _release(nullptr);
    }

    // 2 while no side works on the record, else that side.
    int32_t token() const { return m_token; }
    int32_t creatingSide() const { return m_creatingSide; }

    bi_src_ref_t& biSrcRef() { return m_biSrcRef; }
    bi_dest_ref_t& biDestRef() { return m_biDestRef; }
    const bi_src_ref_t& biSrcRef() const { return m_biSrcRef; }
    const bi_dest_ref_t& biDestRef() const { return m_biDestRef; }

    // An end lets the record go: a record that refers to it without owning it keeps its key only.
    void _forgetSourceEnd(const SRC* object) { m_biSrcRef.pointer().forget(object); }
    void _forgetDestEnd(const DEST* object) { m_biDestRef.pointer().forget(object); }

private:
    template <class X>
    static CPrstUserBase& _reach(CPrstLinkUserClassPtr<X>& pointer) {
        X& object = *(*pointer);
        return object;
    }
    template <class X>
    static CPrstUserBase* _held(const CPrstLinkUserClassPtr<X>& pointer) {
        X* object = pointer.object();
        return object;
    }

    // The row refers to its ends through BI_SRC_REF and BI_DEST_REF alone.
    void _takeOverRegistry() {
        this->_eraseAttr(this->srcRef().metaKey());
        this->_eraseAttr(this->destRef().metaKey());
    }

    // A new record's fields of the plain references hold no value, so that the row keeps the columns'
    // defaults.
    void _keepColumnDefaults() {
        const CDBResultPtr record = this->id().topLevel().record();
        if (record.isNull())
            return;
        for (const std::string* column : {&SRC_ATTR_REF(), &DEST_ATTR_REF()})
            if (record->exists(*column) && !isTypeToken(record->get(*column)))
                record->set(*column, DB_TYPE_LONG());
    }

    // Side 0 carries the operation over to the destination end, side 1 to the source end; the end
    // of the side itself is never carried over to, so that an owner's commit does not run into
    // itself. The row is written only when it is new, removed or changed.
    void _take(int32_t side) {
        if (side == 0) {
            m_biSrcRef.setModified(false);
            m_biDestRef.setCascade(true);
            m_biDestRef.setOwning(true);
        } else {
            m_biDestRef.setCascade(false);
            m_biSrcRef.setOwning(true);
        }
        m_token = side;
    }
    void _release(CIPrstBiLinkEnd* peer) {
        m_biSrcRef.setModified(false);
        m_biDestRef.setCascade(false);
        m_biSrcRef.setOwning(false);
        m_biDestRef.setOwning(false);
        m_token = kFree;
        if (peer != nullptr)
            peer->_setBusy(false);
    }

    // The far end of the side, when the record holds it in memory.
    CPrstUserBase* _farObject(int32_t side) const {
        if (side == 0)
            return _held(m_biDestRef.pointer());
        return _held(m_biSrcRef.pointer());
    }
    void _setFarOwning(int32_t side, bool owning) {
        if (side == 0)
            m_biDestRef.setOwning(owning);
        else
            m_biSrcRef.setOwning(owning);
    }
    bool _farNeedsWrite(int32_t side) const {
        const CPrstUserBase* far = _farObject(side);
        return far != nullptr && far->needsWrite();
    }
    // The attribute at the far end of the side, found by the column the row names for it, when that
    // end is in memory: one known by key has no pass of its own running, and is not loaded for this.
    // An end without a key went before it was stored; reaching it reports that.
    CIPrstBiLinkEnd* _farAttr(int32_t side) {
        CPrstUserBase* far = _farObject(side);
        if (far == nullptr) {
            if (side == 0 ? m_biDestRef.pointer().hasKey() : m_biSrcRef.pointer().hasKey())
                return nullptr;
            far = side == 0 ? &_reach(m_biDestRef.pointer()) : &_reach(m_biSrcRef.pointer());
        }
        const std::string& column = side == 0 ? this->destAttrName().value() : this->srcAttrName().value();
        return dynamic_cast<CIPrstBiLinkEnd*>(far->findAttrByColumn(column));
    }

    // The token and the busy mark are given back on every path.
    bool _serve(int32_t side, const std::function<void()>& operation) {
        if (m_token != side && m_token != kFree)
            return false;
        _take(side);
        CIPrstBiLinkEnd* peer = nullptr;
        try {
            peer = _farAttr(side);
            if (peer != nullptr)
                peer->_setBusy(true);
            operation();
        } catch (...) {
            _release(peer);
            throw;
        }
        _release(peer);
        return true;
    }

    bi_src_ref_t m_biSrcRef{BI_SRC_REF(), this->tableName(), CPrstID(), this, false};
    bi_dest_ref_t m_biDestRef{BI_DEST_REF(), this->tableName(), CPrstID(), this, false};
    int32_t m_token = kFree;
    int32_t m_creatingSide = kFree;
};

template <class SRC, class DEST>
struct CPrstDefaultConstruction<CPrstBiLinkMany2Many<SRC, DEST>> {
    static constexpr bool exists = true;
    static CPrstBiLinkMany2Many<SRC, DEST>* create(CPrstController* controller, const CPrstID& id) {
        return new CPrstBiLinkMany2Many<SRC, DEST>(controller, id, false);
    }
};
