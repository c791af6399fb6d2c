/*
 * Checks, for each record type of the console, how a token's rights decide which records a list
 * shows, what a pointer allows and what a new record may do. One typed fixture runs the same tests
 * over all types, with a small traits template that stores a record of the type and tells it apart
 * by a line of its text. SetUp puts one record in the domain "lab" and another in "ops", and the
 * tests vary the rights that the tokens hold there. Access-control entries carry no rights of
 * their own, so the tests branch for them. A last test follows an insert from a super user's login
 * to a reader's list.
 */
#include "oodb_persistence/CFirstClass.h"
#include "oodb_persistence/testing/prst_failure.h"
#include "prst_generic/CLoginCredentials.h"
#include "prst_generic/CPrstRole.h"
#include "security/CAccessRights.h"
#include "security/CCapabilities.h"
#include "security/CDomainID.h"
#include "security/CISecuredObject.h"
#include "security/CTableRights.h"
#include "security/CUserAccessToken.h"
#include "security/insert_token.h"
#include "standard/CException.h"
#include "test_support/hlx_test.h"
#include "tftp_connector/CConsoleRecordTypes.h"
#include "tftp_connector/tests/record_sessions.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace record_test;

namespace {

// How the tests store a record of each type, and the line of its text that names it.
template <class R>
struct Sample;

// A named type: the record is put in its domain by id, so the domain's name goes unused, and the
// name line identifies it. The traits of the other types offer the same members, which the fixture
// calls without knowing the type.
template <>
struct Sample<CPolicyRecords> {
    // Serves both as the table name in the tokens' rights and as the type named in the refusal
    // message.
    static constexpr const char* kTable = "policy";
    static void prepare(RecordSession&) {}
    static void store(RecordSession& db, const std::string& name, const std::string&, const CDomainID& domain) {
        db.stored<CPrstTFTPPolicy>("CPrstTFTPPolicy", "name=" + name, {domain});
    }
    static std::pair<std::string, std::string> line(const std::string& name, const std::string&) {
        return {"name", name};
    }
};

template <>
struct Sample<CDomainRecords> {
    static constexpr const char* kTable = "domain";
    static void prepare(RecordSession&) {}
    static void store(RecordSession& db, const std::string& name, const std::string&, const CDomainID& domain) {
        db.stored<CPrstDomain>("CPrstDomain", "name=" + name, {domain});
    }
    static std::pair<std::string, std::string> line(const std::string& name, const std::string&) {
        return {"name", name};
    }
};

template <>
struct Sample<CDomainGroupRecords> {
    static constexpr const char* kTable = "domain_group";
    static void prepare(RecordSession&) {}
    static void store(RecordSession& db, const std::string& name, const std::string&, const CDomainID& domain) {
        db.stored<CPrstDomainGroup>("CPrstDomainGroup", "name=" + name, {domain});
    }
    static std::pair<std::string, std::string> line(const std::string& name, const std::string&) {
        return {"name", name};
    }
};

template <>
struct Sample<CAccountRecords> {
    static constexpr const char* kTable = "account";
    static void prepare(RecordSession&) {}
    static void store(RecordSession& db, const std::string& name, const std::string&, const CDomainID& domain) {
        // An account is stored with a class besides its name.
        db.stored<CPrstDeviceAccount>("CPrstDeviceAccount", "name=" + name + "\nclass=cable_modem", {domain});
    }
    static std::pair<std::string, std::string> line(const std::string& name, const std::string&) {
        return {"name", name};
    }
};

// These records are told apart by their description, which carries the test's name for them. Each
// also refers to a role by id, so prepare() has to run before store().
template <>
struct Sample<CCapabilityRecords> {
    static constexpr const char* kTable = "capability";
    static void prepare(RecordSession& db) { role = db.stored<CPrstRole>("CPrstRole", "name=holders")->domainID(); }
    static void store(RecordSession& db, const std::string& name, const std::string&, const CDomainID& domain) {
        db.stored<CPrstCapability>("CPrstCapability",
                                   "target_class=policy\nrights=read\ndescription=" + name +
                                       "\nrole_id=" + std::to_string(role.id()),
                                   {domain});
    }
    static std::pair<std::string, std::string> line(const std::string& name, const std::string&) {
        return {"description", name};
    }
    // Static because the traits are never instantiated as an object. Each SetUp stores a new role
    // and overwrites the id left by the test before.
    static inline CDomainID role{-1};
};

// Access-control entries have no domains of their own: each names the domain it puts an account in.
template <>
struct Sample<CAccessControlRecords> {
    static constexpr const char* kTable = "access_control";
    static void prepare(RecordSession& db) {
        // The account that both entries refer to by name, so it must be stored before them.
        db.stored<CPrstDeviceAccount>("CPrstDeviceAccount", "name=entered\nclass=cable_modem");
    }
    static void store(RecordSession& db, const std::string&, const std::string& domainName, const CDomainID&) {
        // Neither the record's name nor the domain's id is used: the entries differ in their
        // domain alone, and line() looks for that.
        db.stored<CPrstDeviceAccessControl>("CPrstDeviceAccessControl", "account=entered\ndomain=" + domainName);
    }
    static std::pair<std::string, std::string> line(const std::string&, const std::string& domainName) {
        return {"domain", domainName};
    }
};

// What a reader is left with: whether each of the two records is in the list.
struct Seen {
    bool first = false;
    bool second = false;
    // The length of the list built with the token, against the number of records selected. Tests
    // compare the two instead of expecting a fixed number.
    size_t listed = 0;
    size_t stored = 0;
};

// Fixture for one record type R: a fresh host and session with the two sample records. Its helpers
// read them through a token's list or through a single pointer with a chosen strategy.
template <class R>
class ReadChecks : public ::testing::Test {
protected:
    using X = typename R::declared_t;
    using Y = typename R::concrete_t;
    // False for access-control entries alone. Tests use it to expect that nothing is refused or
    // left out for them.
    static constexpr bool kSecured = !std::is_same_v<R, CAccessControlRecords>;

    void SetUp() override {
        host.load();
        db = std::make_unique<RecordSession>(host);
        // The domains come first, since the samples are stored with their ids, and prepare() comes
        // before the first store() that relies on it.
        lab = db->domain("lab");
        ops = db->domain("ops");
        Sample<R>::prepare(*db);
        Sample<R>::store(*db, "first", "lab", lab);
        Sample<R>::store(*db, "second", "ops", ops);
    }
    // Ends the session while the host it was built on still exists.
    void TearDown() override { db.reset(); }

    // Matches by a line of the record's text. The domain plays a part only for access-control
    // entries, the name for the other types.
    bool is(const CPrstUserBase& object, const std::string& name, const std::string& domain) {
        const auto [key, value] = Sample<R>::line(name, domain);
        return hasLine(textOf(object), key, value);
    }

    // The records of the type that a list built with the token holds; every one of them reads.
    Seen seenBy(const CUserAccessToken& token) {
        Seen seen;
        auto* raw = R::prototype(db->session).selectAll(100, 0, 6);
        // Counted on the raw selection, before a list is built from it with the token; a null
        // selection counts as nothing stored.
        seen.stored = raw == nullptr ? 0 : raw->size();
        const typename R::list_t list(db->session, token, raw);
        seen.listed = list.size();
        for (const typename R::pointer_t& element : list) {
            // Goes through the checked access, so an element that the token may not read would
            // throw here and fail the test.
            const Y& object = **element;
            seen.first = seen.first || is(object, "first", "lab");
            seen.second = seen.second || is(object, "second", "ops");
        }
        return seen;
    }

    // The stored record of that name, loaded anew and held by a pointer with the strategy.
    typename R::pointer_t pointerTo(const std::string& name, const std::string& domain,
                                    typename R::strategy_t* strategy) {
        // This list is built without a token, so the record is found whatever the strategy under
        // test would allow.
        typename R::list_t all(db->session, R::prototype(db->session).selectAll(100, 0, 6));
        for (const typename R::pointer_t& element : all) {
            // get() hands out the object without a read check, here and in the tests below.
            if (is(*element.get(), name, domain))
                return typename R::pointer_t(db->session, element.get(), strategy);
        }
        // A match hands the strategy to the new pointer. Without one nobody has taken it, so it is
        // deleted here, and the caller gets a null pointer to test for.
        delete strategy;
        ADD_FAILURE() << "no record " << name;
        return typename R::pointer_t(db->session, nullptr);
    }

    // Declared before the session, so that it is also destroyed after it.
    RecordHost host;
    std::unique_ptr<RecordSession> db;
    CDomainID lab{-1};
    CDomainID ops{-1};
};

using ConsoleRecordTypeList = ::testing::Types<CPolicyRecords, CDomainRecords, CDomainGroupRecords, CAccountRecords,
                                     CCapabilityRecords, CAccessControlRecords>;
TYPED_TEST_SUITE(ReadChecks, ConsoleRecordTypeList);

} // namespace

TYPED_TEST(ReadChecks, ATokenInTheAdministratorsDomainReadsEveryRecord) {
    CTableRights nothingButDomain0;
    // The bare index is there for its effect: it leaves an entry for the administrators' domain to
    // which no right was given. Membership of that domain alone must then open every record.
    nothingButDomain0[CDomainID::administrators()];
    const std::vector<std::pair<const char*, CUserAccessToken>> tokens{
        {"granted", tokenWith(CDomainID::administrators(), "*", CAccessRights::all)},
        {"a login's entry without rights", loginToken(nothingButDomain0)}};
    for (const auto& [title, token] : tokens) {
        SCOPED_TRACE(title);
        const Seen seen = this->seenBy(token);
        EXPECT_TRUE(seen.first);
        EXPECT_TRUE(seen.second);
        // Nothing at all may be missing, not just neither of the two samples.
        EXPECT_EQ(seen.listed, seen.stored);
    }
}

// A reader sees the records of its domains whose rights there include read on the table or on all
// tables; the others are left out without a word. Access-control entries are never left out.
TYPED_TEST(ReadChecks, ARecordOutsideTheReadersDomainsOrOnlyWritableThereIsLeftOutSilently) {
    using R = TypeParam;
    const std::string table = Sample<R>::kTable;
    // Holds rights in both domains, by table name in one and for all tables in the other, yet read
    // in neither. So neither sample may appear.
    CUserAccessToken writer = tokenWith(this->lab, table, CAccessRights::write | CAccessRights::create);
    writer.grantAccess(this->ops, "*", CAccessRights::write);
    struct Case {
        const char* title;
        CUserAccessToken token;
        bool first;
        bool second;
    };
    // The first sample is in lab and the second in ops, so a right to read in one domain must show
    // that sample alone.
    const std::vector<Case> cases{
        {"read on the table in the first's domain", tokenWith(this->lab, table, CAccessRights::read), true, false},
        {"read on all tables in the second's domain", tokenWith(this->ops, "*", CAccessRights::read), false, true},
        {"write and create alone", writer, false, false},
        {"read on another table", tokenWith(this->lab, "other_table", CAccessRights::read), false, false},
        {"no domain of the records", CUserAccessToken(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Emptied for each case, so that the check at the end of the loop concerns this token
        // only: leaving a record out must raise no report.
        this->host.exceptionFacade()->clear();
        const Seen seen = this->seenBy(c.token);
        if (TestFixture::kSecured) {
            EXPECT_EQ(seen.first, c.first);
            EXPECT_EQ(seen.second, c.second);
        } else {
            EXPECT_TRUE(seen.first);
            EXPECT_TRUE(seen.second);
            EXPECT_EQ(seen.listed, seen.stored);
        }
        EXPECT_EQ(this->host.exceptionFacade()->size(), 0u);
    }
}

TYPED_TEST(ReadChecks, APointerWhoseStrategyRefusesReadFailsOnEveryAccess) {
    using R = TypeParam;
    using Y = typename R::concrete_t;
    // May write on all tables in the record's own domain, so it is the missing read right alone
    // that refuses.
    const CUserAccessToken writer = tokenWith(this->lab, "*", CAccessRights::write);
    typename R::pointer_t refused = this->pointerTo("first", "lab", R::newReadStrategy(writer));
    ASSERT_NE(refused.get(), nullptr);
    const int32_t oid = refused.get()->uniqueID();
    EXPECT_GT(oid, 0);
    if (!TestFixture::kSecured) {
        // Both arrows are written out because the pointer's arrow returns an object with an arrow
        // of its own; the second yields the plain address. For an unsecured type it must be the
        // object's, even with this token.
        EXPECT_EQ(refused.operator->().operator->(), refused.get());
        EXPECT_EQ(&**refused, refused.get());
        // The access-control entries are named 0 whatever their own ids.
        EXPECT_EQ(kPrstFirstClass<Y>, 0);
        EXPECT_EQ(CFirstClass<Y>(refused.get()).uniqueID(), 0);
        EXPECT_EQ(CFirstClass<typename R::declared_t>(refused.get()).uniqueID(), 0);
        return;
    }
    EXPECT_EQ(kPrstFirstClass<Y>, 1);
    // For a policy with id 12 this is "Unable to read object 12 of type policy."
    const std::string message = "Unable to read object " + std::to_string(oid) + " of type " + Sample<R>::kTable + ".";
    // Done twice because the first refusal must not use up the check and let a later access
    // through.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // The arrow and the star are separate ways in, and both have to refuse.
        const std::vector<std::function<void()>> accesses{[&] { refused->string(); }, [&] { (**refused).string(); }};
        for (const std::function<void()>& access : accesses) {
            hlx::CException e = hlx::test::caught<hlx::CException>(access);
            EXPECT_EQ(e.message().formatted(), message);
            EXPECT_EQ(e.reason().formatted(), "Access denied");
            EXPECT_EQ(e.where(), "CSecurityStrategy::_readThrow");
            EXPECT_EQ(e.module(), "tftp_connector");
            EXPECT_EQ(e.message().module(), "tftp_connector");
            EXPECT_EQ(e.reason().module(), "tftp_connector");
            EXPECT_EQ(e.severity(), hlx::CException::error);
            EXPECT_EQ(e.errorCode(), 0u);
            // Only the start of the path is compared, which leaves the file's extension open.
            EXPECT_EQ(e.file().rfind("class_a/oodb_persistence/CSecurityStrategy.", 0), 0u) << e.file();
            EXPECT_EQ(e.text(nullptr), message + " (Access denied)");
        }
    }
    // The refusal is also visible on the object itself, whose rights lack read.
    EXPECT_EQ(static_cast<const CISecuredObject&>(*refused.get()).accessRights().has(CAccessRights::read), false);

    // The counterpart: the same record with a token that may read gives its address, so the
    // refusal above came from the rights and not from the record.
    typename R::pointer_t allowed =
        this->pointerTo("first", "lab", R::newReadStrategy(tokenWith(this->lab, "*", CAccessRights::read)));
    EXPECT_EQ(allowed.operator->().operator->(), allowed.get());
}

// A new record's strategy is unchecked: write when some domain of the token may create on the table
// or on all tables, none otherwise, and never a refused read.
TYPED_TEST(ReadChecks, AnInsertStrategyGivesWriteExactlyWhenSomeDomainMayCreate) {
    using R = TypeParam;
    using X = typename R::declared_t;
    const std::string table = Sample<R>::kTable;
    // Together these two grants cover everything except create, over both domains and both ways of
    // naming the table.
    CUserAccessToken readWrite = tokenWith(this->lab, table, CAccessRights::read | CAccessRights::write);
    readWrite.grantAccess(this->ops, "*", CAccessRights::all & ~CAccessRights::create);
    // Create is held in ops and mere reading in lab, so a single domain with the right has to be
    // enough.
    CUserAccessToken createElsewhere = tokenWith(this->lab, "*", CAccessRights::read);
    createElsewhere.grantAccess(this->ops, table, CAccessRights::create);
    struct Case {
        const char* title;
        CUserAccessToken token;
        bool write;
    };
    const std::vector<Case> cases{
        {"no domain", CUserAccessToken(), false},
        {"every right but create", readWrite, false},
        {"create on another table", tokenWith(this->lab, "other_table", CAccessRights::create), false},
        {"create on the table in one domain", createElsewhere, true},
        {"create on all tables", tokenWith(this->ops, "*", CAccessRights::create), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        X* made = R::prototype(this->db->session).createNew(nullptr);
        ASSERT_NE(made, nullptr);
        const typename R::insert_pointer_t pointer(this->db->session, made, R::newInsertStrategy(c.token));
        EXPECT_FALSE(pointer.strategy()->isChecked());
        // Read from the object after the pointer was made, since it is the strategy given there
        // that sets them.
        const CAccessRights rights = static_cast<const CISecuredObject&>(*made).accessRights();
        // The whole mask is compared, so a secured record must have write and nothing else, or
        // nothing. The unsecured type has all rights in every case.
        if (TestFixture::kSecured)
            EXPECT_EQ(rights.mask(), c.write ? CAccessRights::write : CAccessRights::none);
        else
            EXPECT_EQ(rights.mask(), CAccessRights::all);
        // Reaching the object must work even in the cases where its rights are none, because the
        // new record still has to be filled in.
        EXPECT_EQ(pointer.operator->().operator->(), made);
    }
}

// A database super user's minimum-create list names a domain that is none of its roles: the insert
// token holds it, without failing, and a new record joins it.
TEST(InsertToken, ASuperUsersLoginTokenPutsANewRecordInEveryListedDomain) {
    hlx::test::CTempDir folder;
    {
        CPrstSeedFixture seed(folder.file("db"), folder.file("storage"));
        seed.open();
        // An older policy in lab, the domain that the super user's list names; it is the second
        // record the reader finds at the end.
        seed.policy("elsewhere", "lab");
        // The last argument is the minimum-create list: the domain lab and domain 0, the
        // administrators'.
        seed.superUser("root", "root-pw", "lab,0");
        seed.close();
    }
    RecordHost host(folder.file("db"), folder.file("storage"));
    host.load("kestrel_sqlite");
    RecordSession db(host);
    CLoginCredentials::result_t result(new CCapabilities, &host);
    // Looks up root's credentials in the seeded database and leaves the capabilities in the
    // result, from which the login token is built.
    CLoginCredentials(&host, db.session, "root", result).execute();
    ASSERT_TRUE(result.succeeded());
    const CCapabilities& capabilities = *result.get();
    const CUserAccessToken token = loginToken(capabilities.tableRights(), capabilities.domainIDs());
    // These checks secure the premise: the token has no blanket rights, and the first listed
    // domain is not among its own. If either failed, finding that domain in the derived token
    // would prove nothing.
    ASSERT_FALSE(token.tableRights().allRights());
    ASSERT_EQ(token.minCreateRights().size(), 2u);
    const CDomainID listed = token.minCreateRights().front();
    ASSERT_FALSE(token.tableRights().hasDomain(listed));

    CUserAccessToken derived;
    // Deriving from a list that names a domain foreign to the token must add the domain rather
    // than throw.
    ASSERT_NO_THROW(derived = hlx::insertDomainToken(token, "policy"));
    EXPECT_TRUE(derived.tableRights().hasDomain(listed));
    EXPECT_TRUE(derived.tableRights().hasDomain(CDomainID::administrators()));

    // The insert's steps: an unchecked strategy with the login's token, the derived token's domains.
    CPrstTFTPPolicy* made = CPolicyRecords::prototype(db.session).createNew(nullptr);
    const CPolicyRecords::insert_pointer_t pointer(db.session, made, CPolicyRecords::newInsertStrategy(token));
    made->fromString("name=rooted");
    // The memberships are added before the commit, so that they are stored along with the record.
    made->addTokenRoles(derived);
    made->commit(2, 6);
    // Taken after the commit, to be looked for among the ids that the reader's list returns.
    const int32_t oid = made->uniqueID();

    // Can read in the listed domain and nowhere else, so the new policy appears only if it joined
    // that domain.
    const CUserAccessToken reader = tokenWith(listed, "policy", CAccessRights::read);
    CPolicyRecords::list_t list(db.session, reader, CPolicyRecords::prototype(db.session).selectAll(100, 0, 6));
    std::vector<int32_t> read;
    for (const CPolicyRecords::pointer_t& element : list)
        read.push_back(element->uniqueID());
    // The seeded policy "elsewhere" and the new one "rooted"; the next check makes sure that the
    // new one is among them.
    EXPECT_EQ(read.size(), 2u);
    EXPECT_NE(std::find(read.begin(), read.end(), oid), read.end());
}
