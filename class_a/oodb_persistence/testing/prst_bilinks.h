#pragma once

// Persistent classes of the two-way link tests, shaped on the product's domain groups and domains:
// a group on hlx_domain_groups whose DOM_MEMBERS (ROLE 0) and a domain on hlx_domains whose GROUPDOM
// (ROLE 1) are the two ends of one relation over hlx_bi_domgrp_links, keyed as the product keys it;
// and a second pair on the same tables with the sequence form of the two ends, whose domain can be
// made without its end or with a plain attribute in its place. Either class can be made with an
// attribute on a column that its table lacks, so that writing its row fails. A fixture that knows
// them, with the two lookups of the two-way links in the spec files.

#include "oodb_persistence/CPrstBiLink2ManyAttr.h"
#include "oodb_persistence/CPrstBiLink2OrderedMany.h"
#include "oodb_persistence/CPrstBiLinkByIndexAttr.h"
#include "oodb_persistence/testing/prst_links.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace prst_test {

constexpr const char* kBiLinkTable = "hlx_bi_domgrp_links";
// A column that neither table has, known to their proxies.
constexpr const char* kBiMissingColumn = "NO_SUCH_COLUMN";

inline CPrstID biLinkID() {
    return CPrstID(BILINK2ORDEREDMANY_TYPE_NAME(), false, CPrstSimpleID(kBiLinkTable, -1));
}

class TstDomainGroup;
class TstSeqGroup;

// A domain with its groups by key; its own end keeps the cascade flag clear, as the product's does.
class TstDomain : public TstCounted<TstDomain> {
public:
    static constexpr const char* kTable = "hlx_domains";
    static std::string classNameConstant() { return "TstDomain"; }
    using link_t = CPrstBiLink2OrderedMany<TstDomainGroup, TstDomain>;
    using groups_t = CPrstBiLinkByIndexAttr<TstDomain, TstDomainGroup, CPrstBiLink2OrderedMany, 1>;

    TstDomain(CPrstController* controller, bool persistent, bool broken = false) : TstCounted(controller, persistent) {
        _init(broken);
    }
    TstDomain(CPrstController* controller, const CPrstID& id, bool persistent)
        : TstCounted(controller, id, persistent) {
        _init(false);
    }
    std::string string() const override { return "domain " + name.value(); }

    CPrstAttr<std::string> name{"NAME", kStringToken, kTable, std::string(), this};
    CPrstAttr<std::string> description{"DESCRIPTION", kStringToken, kTable, std::string(), this};
    groups_t groups{"GROUPDOM", kTable, biLinkID(), "DOM_MEMBERS", this, kBiLinkTable, true, std::string()};
    std::unique_ptr<CPrstAttr<std::string>> missing;

private:
    inline void _init(bool broken);
};

// A group with its member domains by key; its end loads lazily (load flag clear), as the product's
// does. A test can look into its commits.
class TstDomainGroup : public TstCounted<TstDomainGroup> {
public:
    static constexpr const char* kTable = "hlx_domain_groups";
    static std::string classNameConstant() { return "TstDomainGroup"; }
    using link_t = CPrstBiLink2OrderedMany<TstDomainGroup, TstDomain>;
    using members_t = CPrstBiLinkByIndexAttr<TstDomainGroup, TstDomain, CPrstBiLink2OrderedMany, 0>;
    using TstCounted::commit;

    TstDomainGroup(CPrstController* controller, bool persistent, bool broken = false)
        : TstCounted(controller, persistent) {
        _init(broken);
    }
    TstDomainGroup(CPrstController* controller, const CPrstID& id, bool persistent)
        : TstCounted(controller, id, persistent) {
        _init(false);
    }
    std::string string() const override { return "group " + name.value(); }
    void commit(int32_t mode, int32_t dbMode) override {
        if (onCommit)
            onCommit();
        TstCounted::commit(mode, dbMode);
    }

    CPrstAttr<std::string> name{"NAME", kStringToken, kTable, std::string(), this};
    CPrstAttr<std::string> description{"DESCRIPTION", kStringToken, kTable, std::string(), this};
    members_t members{"DOM_MEMBERS", kTable, biLinkID(), "GROUPDOM", this, kBiLinkTable, false, std::string()};
    std::unique_ptr<CPrstAttr<std::string>> missing;
    // Called at the start of every whole-object commit.
    std::function<void()> onCommit;

private:
    inline void _init(bool broken);
};

// What stands in a sequence domain's GROUPDOM column.
enum class TstPeerKind { bilink, none, plain, text };

// A domain with its groups in a sequence, or with no end or a plain attribute under GROUPDOM.
class TstSeqDomain : public TstCounted<TstSeqDomain> {
public:
    static constexpr const char* kTable = "hlx_domains";
    static std::string classNameConstant() { return "TstSeqDomain"; }
    using link_t = CPrstBiLink2OrderedMany<TstSeqGroup, TstSeqDomain>;
    using groups_t = CPrstBiLink2ManyAttr<TstSeqDomain, TstSeqGroup, CPrstBiLink2OrderedMany, 1>;

    TstSeqDomain(CPrstController* controller, bool persistent, TstPeerKind peer = TstPeerKind::bilink)
        : TstCounted(controller, persistent) {
        _init(peer);
    }
    TstSeqDomain(CPrstController* controller, const CPrstID& id, bool persistent)
        : TstCounted(controller, id, persistent) {
        _init(TstPeerKind::bilink);
    }
    std::string string() const override { return "domain " + name.value(); }

    CPrstAttr<std::string> name{"NAME", kStringToken, kTable, std::string(), this};
    std::unique_ptr<groups_t> groups;
    std::unique_ptr<CPrstAttr<int32_t>> plainGroups;
    std::unique_ptr<CPrstAttr<std::string>> textGroups;

private:
    inline void _init(TstPeerKind peer);
};

// A group with its member domains in a sequence.
class TstSeqGroup : public TstCounted<TstSeqGroup> {
public:
    static constexpr const char* kTable = "hlx_domain_groups";
    static std::string classNameConstant() { return "TstSeqGroup"; }
    using link_t = CPrstBiLink2OrderedMany<TstSeqGroup, TstSeqDomain>;
    using members_t = CPrstBiLink2ManyAttr<TstSeqGroup, TstSeqDomain, CPrstBiLink2OrderedMany, 0>;

    TstSeqGroup(CPrstController* controller, bool persistent) : TstCounted(controller, persistent) { _init(); }
    TstSeqGroup(CPrstController* controller, const CPrstID& id, bool persistent)
        : TstCounted(controller, id, persistent) {
        _init();
    }
    std::string string() const override { return "group " + name.value(); }

    CPrstAttr<std::string> name{"NAME", kStringToken, kTable, std::string(), this};
    members_t members{"DOM_MEMBERS", kTable, biLinkID(), "GROUPDOM", this, kBiLinkTable, false, std::string()};

private:
    inline void _init();
};

} // namespace prst_test

#define PRST_BILINK_DEFAULT_CONSTRUCTION(T)                                                                            \
    template <>                                                                                                        \
    struct CPrstDefaultConstruction<prst_test::T> {                                                                    \
        static constexpr bool exists = true;                                                                           \
        static prst_test::T* create(CPrstController* controller, const CPrstID& id) {                                  \
            return new prst_test::T(controller, id, false);                                                            \
        }                                                                                                              \
    };
PRST_BILINK_DEFAULT_CONSTRUCTION(TstDomain)
PRST_BILINK_DEFAULT_CONSTRUCTION(TstDomainGroup)
PRST_BILINK_DEFAULT_CONSTRUCTION(TstSeqDomain)
PRST_BILINK_DEFAULT_CONSTRUCTION(TstSeqGroup)
#undef PRST_BILINK_DEFAULT_CONSTRUCTION

namespace prst_test {

// The link prototype of a pair, registered once per session by every object of either class.
template <class LINK>
void registerBiLink(CPrstDBSession* session) {
    CPrstUserClassFactory<LINK>(session).registerPrototype(LINK::classNameConstant(), hlx::CType2Type<LINK>());
}

inline void TstDomain::_init(bool broken) {
    if (broken)
        missing = std::make_unique<CPrstAttr<std::string>>(kBiMissingColumn, kStringToken, kTable, "x", this);
    _setAttrsState(true);
    groups.setCascade(false);
    registerBiLink<link_t>(contextSession());
}

inline void TstDomainGroup::_init(bool broken) {
    if (broken)
        missing = std::make_unique<CPrstAttr<std::string>>(kBiMissingColumn, kStringToken, kTable, "x", this);
    _setAttrsState(true);
    members.setCascade(false);
    registerBiLink<link_t>(contextSession());
}

inline void TstSeqDomain::_init(TstPeerKind peer) {
    switch (peer) {
    case TstPeerKind::bilink:
        groups = std::make_unique<groups_t>("GROUPDOM", kTable, biLinkID(), "DOM_MEMBERS", this, kBiLinkTable, true,
                                            std::string());
        break;
    case TstPeerKind::none:
        break;
    case TstPeerKind::plain:
        plainGroups = std::make_unique<CPrstAttr<int32_t>>("GROUPDOM", kLongToken, kTable, -1, this);
        break;
    case TstPeerKind::text:
        textGroups = std::make_unique<CPrstAttr<std::string>>("GROUPDOM", kStringToken, kTable, "", this);
        break;
    }
    _setAttrsState(true);
    if (groups)
        groups->setCascade(false);
    registerBiLink<link_t>(contextSession());
}

inline void TstSeqGroup::_init() {
    _setAttrsState(true);
    members.setCascade(false);
    registerBiLink<link_t>(contextSession());
}

// The two lookups that select one end's links of a two-way link table.
inline std::string biLinkLookupStatements() {
    return "\nname=bilink.src.ref_name\n"
           "group=hlx_bi_domgrp_links\n"
           "arg_names=SRC_ATTR_NAME,BI_SRC_REF\n"
           "arg_types=[__DB_TYPE_STRING__],[__DB_TYPE_LONG__]\n"
           "statement=SELECT T.* FROM <<TABLE>> T WHERE T.SRC_ATTR_NAME = ? AND T.BI_SRC_REF = ? ORDER BY T.PK\n"
           "cursor_num=201\n"
           "description=The links of the source end of a two-way link, in the order they were made.\n"
           "\nname=bilink.dest.ref_name\n"
           "group=hlx_bi_domgrp_links\n"
           "arg_names=DEST_ATTR_NAME,BI_DEST_REF\n"
           "arg_types=[__DB_TYPE_STRING__],[__DB_TYPE_LONG__]\n"
           "statement=SELECT T.* FROM <<TABLE>> T WHERE T.DEST_ATTR_NAME = ? AND T.BI_DEST_REF = ? ORDER BY T.PK\n"
           "cursor_num=202\n"
           "description=The links of the destination end of a two-way link, in the order they were made.\n";
}

// Connections that know the classes here, two of them on demand; counters reset for each test.
class BiLinkGraphs : public ObjectGraphs {
protected:
    static std::vector<CPrstProxyArgs> biTables() {
        CDBTypeStringMap missing;
        missing.set(kBiMissingColumn, kStringToken);
        return {CPrstTestContext::table(TstDomainGroup::kTable, missing),
                CPrstTestContext::table(TstDomain::kTable, missing), CPrstTestContext::table(kBiLinkTable)};
    }

    void SetUp() override {
        ObjectGraphs::SetUp();
        TstDomain::resetCounts();
        TstDomainGroup::resetCounts();
        TstSeqDomain::resetCounts();
        TstSeqGroup::resetCounts();
    }
    std::string statements() const override { return linkLookupStatement() + biLinkLookupStatements(); }
    std::unique_ptr<LinkConnection> connect() override {
        auto connection = std::make_unique<LinkConnection>(host, biTables());
        connection->enroll<TstDomain>();
        connection->enroll<TstDomainGroup>();
        connection->enroll<TstSeqDomain>();
        connection->enroll<TstSeqGroup>();
        return connection;
    }
};

} // namespace prst_test
