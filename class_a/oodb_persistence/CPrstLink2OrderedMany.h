/*
 * Keys a link record by a sequence number and otherwise leaves its behaviour to CPrstLink2Many. A
 * record is either built around an existing id, without a number, or built from a source and a
 * destination, when the number is stored at once. Each constructor ends by putting this class's
 * name into the record's id. The newInstance methods and the CPrstDefaultConstruction
 * specialization go through the id form.
 */
#pragma once

#include "oodb_persistence/CPrstLink2Many.h"

#include <string>

// A link record keyed by a sequence number ("DEST_SEQ_KEY"), as the by-index link attributes keep them.
template <class SRC, class DEST>
class CPrstLink2OrderedMany : public CPrstLink2Many<SRC, DEST> {
public:
    using base_t = CPrstLink2Many<SRC, DEST>;
    using typename base_t::dest_ptr_t;
    using typename base_t::src_ptr_t;

    static std::string classNameConstant() { return LINK2ORDEREDMANY_TYPE_NAME(); }

    CPrstLink2OrderedMany(CPrstController* controller, const CPrstID& id, bool persistent)
        : base_t(controller, id, persistent) {
        // The base constructor has already run, so this name replaces whatever class name the id
        // carried until then.
        this->id().setClassName(classNameConstant());
    }
    CPrstLink2OrderedMany(uint32_t sequence, const std::string& srcAttrName, SRC* source,
                          const std::string& destAttrName, DEST* destination, const std::string& linkTable,
                          bool persistent)
        : base_t(srcAttrName, source, destAttrName, destination, linkTable, persistent) {
        this->id().setClassName(classNameConstant());
        // CPrstLinkByIndexAttr files a loaded record under the number it reads from the record, so
        // the number has to be in the record and not just in the map.
        this->_setSequence(sequence);
    }
    CPrstLink2OrderedMany(uint32_t sequence, const std::string& srcAttrName, const src_ptr_t& source,
                          const std::string& destAttrName, const dest_ptr_t& destination, const std::string& linkTable,
                          bool persistent)
        : base_t(srcAttrName, source, destAttrName, destination, linkTable, persistent) {
        this->id().setClassName(classNameConstant());
        this->_setSequence(sequence);
    }
    ~CPrstLink2OrderedMany() override = default;

    CPrstLink2OrderedMany* newInstance(const CPrstID& id, bool persistent) override {
        return new CPrstLink2OrderedMany(this->controller(), id, persistent);
    }
    // Starts from the empty id but keeps this record's controller; the new record has no sequence
    // number set here.
    CPrstLink2OrderedMany* newInstance(bool persistent) override {
        return new CPrstLink2OrderedMany(this->controller(), this->_emptyID(), persistent);
    }
};

template <class SRC, class DEST>
struct CPrstDefaultConstruction<CPrstLink2OrderedMany<SRC, DEST>> {
    static constexpr bool exists = true;
    // The record starts as not persistent, whatever id is passed in.
    static CPrstLink2OrderedMany<SRC, DEST>* create(CPrstController* controller, const CPrstID& id) {
        return new CPrstLink2OrderedMany<SRC, DEST>(controller, id, false);
    }
};
