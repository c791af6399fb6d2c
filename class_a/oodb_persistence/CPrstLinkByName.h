/*
 * Keys a link record by a name, with the rest of the record's behaviour coming from
 * CPrstLink2Many. The constructors that take a source and a destination store the name at once,
 * while the id form leaves it unset. Both newInstance methods and the CPrstDefaultConstruction
 * specialization use the id form, and every path puts this class's name into the id.
 */
#pragma once

#include "oodb_persistence/CPrstLink2Many.h"

#include <string>

// A link record keyed by a name ("DEST_NAME_KEY"), as the by-name link attributes keep them.
template <class SRC, class DEST>
class CPrstLinkByName : public CPrstLink2Many<SRC, DEST> {
public:
    using base_t = CPrstLink2Many<SRC, DEST>;
    using typename base_t::dest_ptr_t;
    using typename base_t::src_ptr_t;

    static std::string classNameConstant() { return LINKBYNAME_TYPE_NAME(); }

    CPrstLinkByName(CPrstController* controller, const CPrstID& id, bool persistent)
        : base_t(controller, id, persistent) {
        // Set in the body, after the base has taken the id, so that this class name is the one
        // that stays.
        this->id().setClassName(classNameConstant());
    }
    CPrstLinkByName(const std::string& name, const std::string& srcAttrName, SRC* source,
                    const std::string& destAttrName, DEST* destination, const std::string& linkTable, bool persistent)
        : base_t(srcAttrName, source, destAttrName, destination, linkTable, persistent) {
        this->id().setClassName(classNameConstant());
        // CPrstLinkByNameAttr::_keyOf reads the key back from the record when links are loaded, so
        // the record itself must carry the name.
        this->_setNameKey(name);
    }
    CPrstLinkByName(const std::string& name, const std::string& srcAttrName, const src_ptr_t& source,
                    const std::string& destAttrName, const dest_ptr_t& destination, const std::string& linkTable,
                    bool persistent)
        : base_t(srcAttrName, source, destAttrName, destination, linkTable, persistent) {
        this->id().setClassName(classNameConstant());
        this->_setNameKey(name);
    }
    ~CPrstLinkByName() override = default;

    CPrstLinkByName* newInstance(const CPrstID& id, bool persistent) override {
        return new CPrstLinkByName(this->controller(), id, persistent);
    }
    // Shares the controller with this record but neither its id nor its name.
    CPrstLinkByName* newInstance(bool persistent) override {
        return new CPrstLinkByName(this->controller(), this->_emptyID(), persistent);
    }
};

template <class SRC, class DEST>
struct CPrstDefaultConstruction<CPrstLinkByName<SRC, DEST>> {
    static constexpr bool exists = true;
    static CPrstLinkByName<SRC, DEST>* create(CPrstController* controller, const CPrstID& id) {
        // The false makes the record start as not persistent, even for an id that is already in
        // use.
        return new CPrstLinkByName<SRC, DEST>(controller, id, false);
    }
};
