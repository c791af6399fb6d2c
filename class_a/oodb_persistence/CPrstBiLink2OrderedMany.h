#pragma once

#include "oodb_persistence/CPrstBiLinkKey.h"
#include "oodb_persistence/CPrstBiLinkMany2Many.h"

#include <cstdint>
#include <string>

// The two-way link record that the two-way link attributes make, keyed by a CPrstBiLinkKey: its first
// number in "DEST_EXT_SEQ_KEY", its second in "DEST_SEQ_KEY" (both 0xFFFFFFFF for a link made without
// a key).
template <class SRC, class DEST>
class CPrstBiLink2OrderedMany : public CPrstBiLinkMany2Many<SRC, DEST> {
public:
    using base_t = CPrstBiLinkMany2Many<SRC, DEST>;
    using typename base_t::bi_dest_ptr_t;
    using typename base_t::bi_src_ptr_t;

    static std::string classNameConstant() { return BILINK2ORDEREDMANY_TYPE_NAME(); }

    CPrstBiLink2OrderedMany(CPrstController* controller, const CPrstID& id, bool persistent)
        : base_t(controller, id, persistent) {
        this->id().setClassName(classNameConstant());
    }
    CPrstBiLink2OrderedMany(const std::string& srcAttrName, const bi_src_ptr_t& source, const std::string& destAttrName,
                            const bi_dest_ptr_t& destination, const std::string& linkTable, bool persistent,
                            int32_t creatingSide)
        : base_t(srcAttrName, source, destAttrName, destination, linkTable, persistent, creatingSide) {
        this->id().setClassName(classNameConstant());
    }
    CPrstBiLink2OrderedMany(const CPrstBiLinkKey& key, const std::string& srcAttrName, const bi_src_ptr_t& source,
                            const std::string& destAttrName, const bi_dest_ptr_t& destination,
                            const std::string& linkTable, bool persistent, int32_t creatingSide)
        : base_t(srcAttrName, source, destAttrName, destination, linkTable, persistent, creatingSide) {
        this->id().setClassName(classNameConstant());
        m_extSeqKey = key.firstNumber();
        this->_setSequence(key.secondNumber());
    }
    ~CPrstBiLink2OrderedMany() override = default;

    CPrstBiLink2OrderedMany* newInstance(const CPrstID& id, bool persistent) override {
        return new CPrstBiLink2OrderedMany(this->controller(), id, persistent);
    }
    CPrstBiLink2OrderedMany* newInstance(bool persistent) override {
        return new CPrstBiLink2OrderedMany(this->controller(), this->_emptyID(), persistent);
    }

    uint32_t extSeqNr() const { return m_extSeqKey.value(); }
    // The key of the link: (extended sequence number, sequence number), as stored.
    CPrstBiLinkKey key() const {
        return CPrstBiLinkKey(static_cast<int32_t>(m_extSeqKey.value()), static_cast<int32_t>(this->_sequence()));
    }

private:
    CPrstAttr<uint32_t> m_extSeqKey{DEST_EXT_SEQ_KEY(), base_t::unsignedToken(), this->tableName(),
                                    base_t::kNoSequenceNumber, this};
};

template <class SRC, class DEST>
struct CPrstDefaultConstruction<CPrstBiLink2OrderedMany<SRC, DEST>> {
    static constexpr bool exists = true;
    static CPrstBiLink2OrderedMany<SRC, DEST>* create(CPrstController* controller, const CPrstID& id) {
        return new CPrstBiLink2OrderedMany<SRC, DEST>(controller, id, false);
    }
};
