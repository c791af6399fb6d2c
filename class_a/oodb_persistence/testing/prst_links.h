#pragma once

// Persistent classes of the object-graph tests, shaped on product tables and their columns: a policy
// on tftp_policy with its secured-object record (SECURED_REF), a stored query on hlx_sql_query with
// its target classes (TARGET_CLASSES over hlx_sql_target_links), a role on hlx_roles with its
// capabilities by name (CAPABILITIES over hlx_role_links) and a membership set on hlx_domain_mships
// with its domain ids by sequence number (DOM_LIST over hlx_domain_mships_links). Objects count
// themselves, their deletions and the references that let them go. A fixture with two connections
// that know every class, and the link lookup in the spec files.

#include "oodb_persistence/CIPersistentObject.h"
#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstDefaultConstruction.h"
#include "oodb_persistence/CPrstLink2ManyAttr.h"
#include "oodb_persistence/CPrstLinkByIndexAttr.h"
#include "oodb_persistence/CPrstLinkByNameAttr.h"
#include "oodb_persistence/CPrstRefAttr.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/CPrstUserClassPtr.h"
#include "oodb_persistence/testing/CPrstTestContext.h"
#include "oodb_persistence/testing/CPrstTestHost.h"
#include "oodb_persistence/testing/prst_raw_database.h"
#include "standard/CException.h"
#include "standard/CType2Type.h"
#include "test_support/hlx_test.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace prst_test {

constexpr const char* kStringToken = "[__DB_TYPE_STRING__]";
constexpr const char* kLongToken = "[__DB_TYPE_LONG__]";

// The base of the classes here: made from the controller, as the factories make what they load,
// with counters per class.
template <class T>
class TstCounted : public CIPersistentObject<T> {
public:
    using base_t = CIPersistentObject<T>;

    TstCounted(CPrstController* controller, const CPrstID& id, bool persistent)
        : base_t(controller, id, T::kTable, persistent) {
        ++live;
    }
    TstCounted(CPrstController* controller, bool persistent)
        : base_t(controller, T::classNameConstant(), false, T::kTable, T::kTable, persistent) {
        ++live;
    }
    ~TstCounted() override {
        --live;
        ++deleted;
    }

    void _hook() override { ++hooks; }
    std::string metaClassName() const override { return T::classNameConstant(); }
    bool fromString(const std::string&) override { return false; }
    T* newInstance(const CPrstID& id, bool persistent) override { return new T(this->controller(), id, persistent); }
    T* newInstance(bool persistent) override { return new T(this->controller(), persistent); }

    int32_t pk() const { return this->id().topLevel().pk(); }
    static CPrstID idOf(int32_t pk) { return CPrstID(T::classNameConstant(), false, CPrstSimpleID(T::kTable, pk)); }
    // The counts of what goes; live objects are counted throughout.
    static void resetCounts() {
        deleted = 0;
        hooks = 0;
    }

    static inline int32_t live = 0;
    static inline int32_t deleted = 0;
    // References that let an object of the class go (CPrstUserBase::_hook).
    static inline int32_t hooks = 0;
};

// The secured-object record of a policy.
class TstSecuredRecord : public TstCounted<TstSecuredRecord> {
public:
    static constexpr const char* kTable = "hlx_secured_object";
    static std::string classNameConstant() { return "TstSecuredRecord"; }
    using TstCounted::TstCounted;
    std::string string() const override { return "secured " + std::to_string(memberships.value()); }

    CPrstAttr<int32_t> memberships{"DOM_MEMBERSHIPS_REF", kLongToken, kTable, this};
};

// A policy that reaches its secured-object record through SECURED_REF. A new policy made with a new
// record owns it and writes it first; one read from the database knows it by key and class.
class TstPolicy : public TstCounted<TstPolicy> {
public:
    static constexpr const char* kTable = "tftp_policy";
    static std::string classNameConstant() { return "TstPolicy"; }
    using ref_t = CPrstRefAttr<TstPolicy, TstSecuredRecord, 1, CPrstObjectPtr<TstSecuredRecord>>;

    TstPolicy(CPrstController* controller, bool persistent) : TstCounted(controller, persistent) {
        securedRef = std::make_unique<ref_t>("SECURED_REF", kTable, CPrstID(), this, true);
    }
    TstPolicy(CPrstController* controller, const CPrstID& id, bool persistent, bool owning = true)
        : TstCounted(controller, id, persistent) {
        securedRef = std::make_unique<ref_t>("SECURED_REF", kTable, CPrstID(), this, owning);
    }
    // A new policy with its new record, which it owns from here on.
    TstPolicy(CPrstController* controller, TstSecuredRecord* record) : TstCounted(controller, true) {
        securedRef = std::make_unique<ref_t>("SECURED_REF", kTable, record, this, true);
        securedRef->markNewTarget();
    }
    std::string string() const override { return "policy " + name.value(); }

    CPrstAttr<std::string> name{"NAME", kStringToken, kTable, std::string(), this};
    std::unique_ptr<ref_t> securedRef;
};

class TstSQLTarget : public TstCounted<TstSQLTarget> {
public:
    static constexpr const char* kTable = "hlx_sql_target";
    static std::string classNameConstant() { return "TstSQLTarget"; }
    using TstCounted::TstCounted;
    std::string string() const override { return "target " + name.value(); }

    CPrstAttr<std::string> name{"NAME", kStringToken, kTable, std::string(), this};
};

// A stored query with its target classes in insertion order.
class TstSQLQuery : public TstCounted<TstSQLQuery> {
public:
    static constexpr const char* kTable = "hlx_sql_query";
    static constexpr const char* kLinkTable = "hlx_sql_target_links";
    static std::string classNameConstant() { return "TstSQLQuery"; }
    using link_t = CPrstLink2Many<TstSQLQuery, TstSQLTarget>;
    using targets_t = CPrstLink2ManyAttr<TstSQLQuery, TstSQLTarget>;

    TstSQLQuery(CPrstController* controller, bool persistent) : TstCounted(controller, persistent) { _init(); }
    TstSQLQuery(CPrstController* controller, const CPrstID& id, bool persistent)
        : TstCounted(controller, id, persistent) {
        _init();
    }
    std::string string() const override { return "query " + name.value(); }

    CPrstAttr<std::string> name{"NAME", kStringToken, kTable, std::string(), this};
    targets_t targets{"TARGET_CLASSES",
                      kTable,
                      CPrstID(link_t::classNameConstant(), false, CPrstSimpleID(kLinkTable, -1)),
                      this,
                      kLinkTable,
                      std::string()};

private:
    void _init() {
        _setAttrsState(true);
        CPrstUserClassFactory<link_t>(contextSession())
            .registerPrototype(link_t::classNameConstant(), hlx::CType2Type<link_t>());
    }
};

class TstCapability : public TstCounted<TstCapability> {
public:
    static constexpr const char* kTable = "hlx_capability";
    static std::string classNameConstant() { return "TstCapability"; }
    using TstCounted::TstCounted;
    std::string string() const override { return "capability " + targetClass.value(); }

    CPrstAttr<std::string> targetClass{"TARGET_CLASS", kStringToken, kTable, std::string(), this};
};

// A role with its capabilities by name, which it owns: a capability removed with its link goes too.
// Optionally with a new secured-object record, and with a column that its table lacks.
class TstRole : public TstCounted<TstRole> {
public:
    static constexpr const char* kTable = "hlx_roles";
    static constexpr const char* kLinkTable = "hlx_role_links";
    static constexpr const char* kMissingColumn = "NO_SUCH_COLUMN";
    static std::string classNameConstant() { return "TstRole"; }
    using link_t = CPrstLinkByName<TstRole, TstCapability>;
    using capabilities_t = CPrstLinkByNameAttr<TstRole, TstCapability>;
    using ref_t = CPrstRefAttr<TstRole, TstSecuredRecord, 1, CPrstObjectPtr<TstSecuredRecord>>;

    TstRole(CPrstController* controller, bool persistent) : TstCounted(controller, persistent) { _init(); }
    TstRole(CPrstController* controller, const CPrstID& id, bool persistent) : TstCounted(controller, id, persistent) {
        _init();
    }
    // A new role with its new secured-object record; broken adds an attribute on a missing column.
    TstRole(CPrstController* controller, TstSecuredRecord* record, bool broken) : TstCounted(controller, true) {
        securedRef = std::make_unique<ref_t>("SECURED_REF", kTable, record, this, true);
        securedRef->markNewTarget();
        if (broken)
            missing = std::make_unique<CPrstAttr<std::string>>(kMissingColumn, kStringToken, kTable, "x", this);
        _init();
    }
    std::string string() const override { return "role"; }

    capabilities_t capabilities{
        "CAPABILITIES", kTable,     CPrstID(link_t::classNameConstant(), false, CPrstSimpleID(kLinkTable, -1)),
        this,           kLinkTable, std::string()};
    std::unique_ptr<ref_t> securedRef;
    std::unique_ptr<CPrstAttr<std::string>> missing;

private:
    void _init() {
        _setAttrsState(true);
        capabilities.setRemoveDestinations(true);
        CPrstUserClassFactory<link_t>(contextSession())
            .registerPrototype(link_t::classNameConstant(), hlx::CType2Type<link_t>());
    }
};

class TstDomainID : public TstCounted<TstDomainID> {
public:
    static constexpr const char* kTable = "hlx_domain_id";
    static std::string classNameConstant() { return "TstDomainID"; }
    using TstCounted::TstCounted;
    std::string string() const override { return "domain " + std::to_string(domain.value()); }

    CPrstAttr<int32_t> domain{"DOMAIN_ID", kLongToken, kTable, 0, this};
};

// A membership set with its domain ids by sequence number.
class TstMemberships : public TstCounted<TstMemberships> {
public:
    static constexpr const char* kTable = "hlx_domain_mships";
    static constexpr const char* kLinkTable = "hlx_domain_mships_links";
    static std::string classNameConstant() { return "TstMemberships"; }
    using link_t = CPrstLink2OrderedMany<TstMemberships, TstDomainID>;
    using domains_t = CPrstLinkByIndexAttr<TstMemberships, TstDomainID>;

    TstMemberships(CPrstController* controller, bool persistent) : TstCounted(controller, persistent) { _init(); }
    TstMemberships(CPrstController* controller, const CPrstID& id, bool persistent)
        : TstCounted(controller, id, persistent) {
        _init();
    }
    std::string string() const override { return "memberships"; }

    domains_t domains{
        "DOM_LIST", kTable,     CPrstID(link_t::classNameConstant(), false, CPrstSimpleID(kLinkTable, -1)),
        this,       kLinkTable, std::string()};

private:
    void _init() {
        _setAttrsState(true);
        CPrstUserClassFactory<link_t>(contextSession())
            .registerPrototype(link_t::classNameConstant(), hlx::CType2Type<link_t>());
    }
};

} // namespace prst_test

#define PRST_TEST_DEFAULT_CONSTRUCTION(T)                                                                              \
    template <>                                                                                                        \
    struct CPrstDefaultConstruction<prst_test::T> {                                                                    \
        static constexpr bool exists = true;                                                                           \
        static prst_test::T* create(CPrstController* controller, const CPrstID& id) {                                  \
            return new prst_test::T(controller, id, false);                                                            \
        }                                                                                                              \
    };
PRST_TEST_DEFAULT_CONSTRUCTION(TstSecuredRecord)
PRST_TEST_DEFAULT_CONSTRUCTION(TstPolicy)
PRST_TEST_DEFAULT_CONSTRUCTION(TstSQLTarget)
PRST_TEST_DEFAULT_CONSTRUCTION(TstSQLQuery)
PRST_TEST_DEFAULT_CONSTRUCTION(TstCapability)
PRST_TEST_DEFAULT_CONSTRUCTION(TstRole)
PRST_TEST_DEFAULT_CONSTRUCTION(TstDomainID)
PRST_TEST_DEFAULT_CONSTRUCTION(TstMemberships)
#undef PRST_TEST_DEFAULT_CONSTRUCTION

namespace prst_test {

// The texts and place of a failure of the framework's templates, whose where texts name template
// parameters: the source file is given.
inline void expectTemplateFailure(hlx::CException e, const std::string& message, const std::string& reason,
                                  const std::string& where, const std::string& file) {
    EXPECT_EQ(e.message().formatted(), message);
    EXPECT_EQ(e.reason().formatted(), reason);
    EXPECT_EQ(e.where(), where);
    EXPECT_EQ(e.module(), "oodb_persistence");
    EXPECT_EQ(e.severity(), hlx::CException::error);
    EXPECT_EQ(e.errorCode(), 0u);
    EXPECT_EQ(e.file().rfind("class_a/oodb_persistence/" + file + ".", 0), 0u) << e.file();
}

// The lookup that selects the links of one owner's attribute, for every link table.
inline std::string linkLookupStatement() {
    return "\nname=link2many.src.ref_name\n"
           "group=link_tables\n"
           "arg_names=SRC_ATTR_NAME,SRC_ATTR_REF\n"
           "arg_types=[__DB_TYPE_STRING__],[__DB_TYPE_LONG__]\n"
           "statement=SELECT T.* FROM <<TABLE>> T WHERE T.SRC_ATTR_NAME = ? AND T.SRC_ATTR_REF = ? ORDER BY T.PK\n"
           "cursor_num=200\n"
           "description=The links of one attribute of one source object, in the order they were made.\n";
}

// One connection with every table of the classes here and their prototypes.
struct LinkConnection {
    static std::vector<CPrstProxyArgs> tables() {
        std::vector<CPrstProxyArgs> all;
        for (const char* table :
             {TstSecuredRecord::kTable, TstPolicy::kTable, TstSQLTarget::kTable, TstSQLQuery::kTable,
              TstSQLQuery::kLinkTable, TstCapability::kTable, TstRole::kLinkTable, TstDomainID::kTable,
              TstMemberships::kTable, TstMemberships::kLinkTable})
            all.push_back(CPrstTestContext::table(table));
        // Known to the role's proxy, so that an attribute can write it; the table has no such column.
        CDBTypeStringMap roles;
        roles.set(TstRole::kMissingColumn, kStringToken);
        all.push_back(CPrstTestContext::table(TstRole::kTable, roles));
        return all;
    }

    // A connection with the tables given, which knows no class yet.
    LinkConnection(CPrstTestHost& host, const std::vector<CPrstProxyArgs>& tables) : context(&host) {
        context.open();
        context.build(tables);
    }
    explicit LinkConnection(CPrstTestHost& host) : LinkConnection(host, tables()) {
        enroll<TstSecuredRecord>();
        enroll<TstPolicy>();
        enroll<TstSQLTarget>();
        enroll<TstSQLQuery>();
        enroll<TstCapability>();
        enroll<TstRole>();
        enroll<TstDomainID>();
        enroll<TstMemberships>();
    }
    template <class T>
    void enroll() {
        CPrstUserClassFactory<T>(session()).registerPrototype(T::classNameConstant(), hlx::CType2Type<T>());
    }

    CPrstDBSession* session() { return &context.session(); }
    CPrstController* controller() { return &context.controller(); }

    // A new object of T (or the given one) on a new row.
    template <class T>
    std::unique_ptr<T> create(T* instance = nullptr) {
        std::unique_ptr<T> given(instance != nullptr ? instance : new T(controller(), true));
        T* made = CPrstUserClassFactory<T>(session()).createNew(T::classNameConstant(), T::kTable, false, given.get());
        given.release();
        return std::unique_ptr<T>(made);
    }
    // The stored object of T with the key.
    template <class T>
    std::unique_ptr<T> load(int32_t pk, T* instance = nullptr) {
        std::unique_ptr<T> given(instance);
        T* made = CPrstUserClassFactory<T>(session()).createByID(T::classNameConstant(), T::idOf(pk), given.get());
        given.release();
        return std::unique_ptr<T>(made);
    }

    // The stored object of T with the key, persistent, as a session reads what it then writes.
    template <class T>
    std::unique_ptr<T> read(int32_t pk) {
        return load<T>(pk, new T(controller(), T::idOf(pk), true));
    }

    CPrstTestContext context;
};

// Two connections of one host whose spec files hold the link lookup; the second is made on first
// use. Counters of the classes are reset for each test.
class ObjectGraphs : public ::testing::Test {
protected:
    void SetUp() override {
        host.writeSpecFiles(hlx::test::readFile(CPrstTestHost::shippedSpecFile("sql_statements.spec")) + statements(),
                            hlx::test::readFile(CPrstTestHost::shippedSpecFile("sql_table_groups.spec")));
        host.load();
        db = connect();
        TstSecuredRecord::resetCounts();
        TstPolicy::resetCounts();
        TstSQLTarget::resetCounts();
        TstSQLQuery::resetCounts();
        TstCapability::resetCounts();
        TstRole::resetCounts();
        TstDomainID::resetCounts();
        TstMemberships::resetCounts();
    }
    void TearDown() override {
        db.reset();
        second.reset();
    }
    // The statements that the fixture adds to the shipped ones, and a connection of its classes.
    virtual std::string statements() const { return linkLookupStatement(); }
    virtual std::unique_ptr<LinkConnection> connect() { return std::make_unique<LinkConnection>(host); }
    LinkConnection& other() {
        if (!second)
            second = connect();
        return *second;
    }
    CIFacadeRecorder& recorder() { return *host.recorder(); }
    RawDatabase raw() { return RawDatabase(host.folder.file("kestrel.db")); }
    // The calls of an operation whose arguments hold the text.
    int32_t callsNaming(const std::string& operation, const std::string& text) {
        return ::callsNaming(recorder(), operation, text);
    }
    // The tables of the written records, in the order written.
    std::vector<std::string> writtenTables() {
        std::vector<std::string> tables;
        for (const std::vector<std::string>& call : recorder().arguments("commitRecord"))
            tables.push_back(call.back());
        return tables;
    }

    CPrstTestHost host;
    std::unique_ptr<LinkConnection> db;
    std::unique_ptr<LinkConnection> second;
};

} // namespace prst_test
