/*
 * Checks secured records, their domain memberships, the domain rows and the name rows against a
 * database session, both as objects in memory and as the table rows a commit leaves. Objects come
 * from db, are changed and committed, and are then looked at through SQL or read again by a second
 * session from another(). A membership set is compared through two views that may differ: ids() of
 * the persistent class gives the linked rows, while CDomainMemberships::ids() gives the set in
 * memory, which may hold domain 0 without a link.
 */
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/testing/prst_failure.h"
#include "prst_generic/CPrstDomainID.h"
#include "prst_generic/CPrstDomainMemberships.h"
#include "prst_generic/CPrstDomainNameID.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstSecuredObjectImpl.h"
#include "test_support/hlx_test.h"
#include "tftp_database/tests/policy_sessions.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace policy_test;

namespace {

using ids_t = std::set<int32_t>;
using records_t = std::vector<std::vector<std::string>>;

// The ids of a set of domains.
ids_t idsOf(const CDomainMemberships::domains_t& domains) {
    ids_t ids;
    for (const CDomainID& domain : domains)
        ids.insert(domain.id());
    return ids;
}

// The rows of a lookup, which go with the list.
template <class T>
std::vector<std::string> textsOf(std::deque<T*>* list) {
    // The caller gives up both the list and its rows, so pass a fresh lookup result that nothing
    // else holds.
    std::vector<std::string> texts;
    for (T* row : *list) {
        // The path to hlx::CObject is spelled out through CPrstUserBase, so the conversion does
        // not rely on T having a single CObject base. The text is taken before the row is deleted.
        texts.push_back(static_cast<hlx::CObject&>(static_cast<CPrstUserBase&>(*row)).string());
        delete row;
    }
    delete list;
    return texts;
}

} // namespace

// Adds nothing to PolicySessions: like the three empty classes further down, it gives its tests a
// suite name over the same set-up.
class SecuredRecords : public PolicySessions {};

TEST_F(SecuredRecords, TheRegisteredRowMakesRecordsThatStoreTheAdministratorsDomain) {
    CIPrstObjectAbstractFactory& objects = *db->factory()->objectFactory();
    for (const char* name : {"CPrstSecuredObjectImpl", "CPrstDomainMemberships", "CPrstDomainID", "CPrstDomainNameID",
                             "CPrstTFTPPolicy"})
        EXPECT_TRUE(objects.has(name)) << name;
    // The domain-id rows are only named: their prototype is not released with the others.
    for (const CIPrstObjectPrototypePtr& pending : objects.pending())
        EXPECT_EQ(dynamic_cast<CPrstDomainID*>(pending->sample()), nullptr);

    auto& sample = db->sample<CPrstSecuredObjectImpl>("CPrstSecuredObjectImpl");
    EXPECT_EQ(sample.membershipMode(), 1);
    EXPECT_TRUE(sample.isPersistent());
    // The prototype links no row, though its set in memory already holds domain 0. The record made
    // from it below has 0 in both.
    EXPECT_EQ(sample.membershipSet().ids(), ids_t{});
    EXPECT_EQ(sample.membershipSet().CDomainMemberships::ids(), ids_t{0});

    std::unique_ptr<CPrstSecuredObjectImpl> made = db->make<CPrstSecuredObjectImpl>("CPrstSecuredObjectImpl");
    EXPECT_EQ(made->membershipMode(), 1);
    EXPECT_EQ(made->membershipSet().ids(), ids_t{0});
    EXPECT_EQ(idsOf(made->membershipSet().roles()), ids_t{0});
    EXPECT_EQ(made->string(), "0");
    // The stored row carries the source, so it is set before the commit: 12 goes to SRC_PK, and
    // SRC_TABLE joins the domain id and the table into 0_hlx_roles.
    made->setSource(12, "hlx_roles");
    made->commit(2, 6);
    EXPECT_EQ(rows("SELECT DOMAIN_ID, DOMAIN_TYPE, SRC_PK, SRC_TABLE FROM hlx_domain_id"),
              (records_t{{"0", "1", "12", "0_hlx_roles"}}));
    EXPECT_EQ(rows("SELECT DEST_SEQ_KEY FROM hlx_domain_mships_links"), (records_t{{"0"}}));
    EXPECT_EQ(value("SELECT DOM_MEMBERSHIPS_REF FROM hlx_secured_object"), value("SELECT PK FROM hlx_domain_mships"));

    // Read again, the record finds its memberships by the stored key.
    PolicySession& reader = another();
    std::unique_ptr<CPrstSecuredObjectImpl> read =
        reader.read<CPrstSecuredObjectImpl>("CPrstSecuredObjectImpl", "hlx_secured_object", keyOf(*made));
    EXPECT_EQ(read->membershipSet().ids(), ids_t{0});
    EXPECT_EQ(read->membershipSet().CDomainMemberships::ids(), ids_t{0});
    // Two calls must give one and the same object, or a change made through one reference would be
    // missed through the next.
    EXPECT_EQ(&read->membershipSet(), &read->membershipSet());
}

TEST_F(SecuredRecords, DomainArgumentsAndTheMembershipsSetterRefuseWhatTheyCannotUse) {
    CDomainMemberships zeroAndSeven;
    // A new set already holds domain 0, so adding 7 makes two, which the arguments number from 1:
    // DOMAIN_ID_1 is 0 and DOMAIN_ID_2 is 7.
    zeroAndSeven.add(7, CDomainID::device);
    hlx::CStringMap arguments(false);
    EXPECT_EQ(CPrstSecuredObjectImpl::addDomainArgs(zeroAndSeven, "hlx_roles", arguments), 2);
    EXPECT_EQ(arguments.string(), "DOMAIN_ID_1=0\nDOMAIN_ID_2=7\nDOM_ID_COUNT=2\nSRC_TABLE_1=0_hlx_roles\n"
                                  "SRC_TABLE_2=7_hlx_roles\n");
    CDomainMemberships empty;
    // Force removes domain 0 as well. The count is then 0, and the map still gets its DOM_ID_COUNT
    // entry.
    empty.clear(true);
    hlx::CStringMap none(false);
    EXPECT_EQ(CPrstSecuredObjectImpl::addDomainArgs(empty, "hlx_roles", none), 0);
    EXPECT_EQ(none.string(), "DOM_ID_COUNT=0\n");

    std::unique_ptr<CPrstSecuredObjectImpl> record = db->make<CPrstSecuredObjectImpl>("CPrstSecuredObjectImpl");
    CDomainMemberships& before = record->membershipSet();
    const hlx::CException e = prst_test::prstFailure<18>([&] { record->domainMemberships(zeroAndSeven); });
    expectFailure(e, "Cannot set secured object domain memberships.",
                  "Unable to downcast argument from 'CDomainMemberships' to 'CPrstDomainMemberships'.",
                  "CPrstSecuredObjectImpl::domainMemberships", "prst_generic");
    // The refusal must come before anything is changed: the record keeps the very set it had, with
    // its contents.
    EXPECT_EQ(&record->membershipSet(), &before);
    EXPECT_EQ(record->membershipSet().ids(), ids_t{0});

    // Another stored set: the reference takes that very object, and the record reads it from then on.
    std::unique_ptr<CPrstDomainMemberships> other = db->newMemberships();
    other->add(3, CDomainID::user_role);
    record->domainMemberships(*other);
    EXPECT_EQ(&record->membershipSet(), other.get());
    // The text follows the linked rows: it is 3 and not 0,3, although the set in memory holds 0
    // too.
    EXPECT_EQ(record->string(), "3");
    // The record's reference took the set over. The unique_ptr is declared later and so destroyed
    // first, and without the release it would delete a set the record still refers to.
    other.release();
}

class Memberships : public PolicySessions {};

TEST_F(Memberships, AddingErasingAndAssigningChangeTheLinksAndTheSetInMemory) {
    // Each case starts with a new set, adds its (id, type) pairs, applies the change if there is
    // one, and compares three results: the linked ids, the ids in memory, and those counted as
    // roles, which are linked rows of type 1.
    struct Case {
        const char* title;
        std::vector<std::pair<int32_t, int32_t>> members;
        std::function<void(CPrstDomainMemberships&)> change;
        ids_t stored;
        ids_t inMemory;
        ids_t roles;
    };
    // The inner lambda copies force, because it is called after the outer one has returned.
    const auto clearing = [](bool force) { return [force](CPrstDomainMemberships& m) { m.clear(force); }; };
    // An unforced clear keeps a link to domain 0 but makes none: {0, 4, 6} becomes {0}, while a
    // set without links stays without. A second add of id 2 with type 1 is ignored, so 2 is no
    // role. The text replaces the whole set: 5 goes, 6 and 7 come, and its line for 0 makes no
    // link.
    const Case cases[] = {
        {"nothing", {}, nullptr, {}, {0}, {}},
        {"an empty set cleared", {}, clearing(false), {}, {0}, {}},
        {"cleared without force", {{0, 1}, {4, 0}, {6, 1}}, clearing(false), {0}, {0}, {0}},
        {"cleared with force", {{0, 1}, {4, 0}}, clearing(true), {}, {}, {}},
        {"roles of types 0, 1, 1", {{2, 0}, {3, 1}, {4, 1}}, nullptr, {2, 3, 4}, {0, 2, 3, 4}, {3, 4}},
        {"added twice keeps the first type", {{2, 0}, {2, 1}}, nullptr, {2}, {0, 2}, {}},
        {"erased", {{0, 1}, {2, 0}}, [](CPrstDomainMemberships& m) { m.erase(2, false); }, {0}, {0}, {0}},
        {"the Administrators domain is kept", {{0, 1}},
         [](CPrstDomainMemberships& m) { m.erase(CDomainID::administrators(), false); }, {0}, {0}, {0}},
        {"a set added", {}, [](CPrstDomainMemberships& m) { m.add(CDomainMemberships::domains_t{{8, 1}, {9, 0}}); },
         {8, 9}, {0, 8, 9}, {8}},
        {"from text", {{5, 0}},
         [](CPrstDomainMemberships& m) { m.fromString("0=user_role\n6=device\n7=user_role\n"); }, {6, 7}, {0, 6, 7},
         {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<CPrstDomainMemberships> memberships = db->newMemberships();
        for (const auto& [id, type] : c.members)
            memberships->add(id, type);
        if (c.change)
            c.change(*memberships);
        EXPECT_EQ(memberships->ids(), c.stored);
        EXPECT_EQ(memberships->CDomainMemberships::ids(), c.inMemory);
        EXPECT_EQ(idsOf(memberships->roles()), c.roles);
        EXPECT_EQ(memberships->domList().size(), c.stored.size());
    }

    // A set built directly holds the Administrators domain in memory only.
    CPrstDomainMemberships direct(db->context(), 0, false);
    EXPECT_EQ(direct.ids(), ids_t{});
    EXPECT_EQ(direct.CDomainMemberships::ids(), ids_t{0});
    EXPECT_EQ(direct.string(), "");

    // Erasing a domain that has no link is refused.
    std::unique_ptr<CPrstDomainMemberships> memberships = db->newMemberships();
    // Force does not help here: it lifts the protection of domain 0, but an id without a link
    // still fails rather than being passed over.
    prst_test::prstFailure<11>([&] { memberships->erase(3, true); });
}

// The target links 0, 4 and 5, the source 3 and 4. After the assignment 3 is added, 5 is erased,
// and 0 stays although the source has no link for it. Domain 4 keeps its row and its type
// user_role, even though the source has it as a device.
TEST_F(Memberships, AnAssignmentAddsWhatIsMissingKeepsWhatIsSharedAndErasesTheRest) {
    std::unique_ptr<CPrstDomainMemberships> source = db->newMemberships();
    source->add(3, CDomainID::user_role);
    source->add(4, CDomainID::device);
    std::unique_ptr<CPrstDomainMemberships> target = db->newMemberships();
    target->add(0, CDomainID::user_role);
    target->add(4, CDomainID::user_role);
    target->add(5, CDomainID::device);
    target->setSource(21, "hlx_keyvalues");
    target->commit(2, 6);
    // The list is keyed by domain id, so [4u] is domain 4 and not the fifth entry. The address is
    // kept to show later that the row itself survived and was not replaced by an equal one.
    CPrstDomainID* four = (*target->domList()[4u]).operator->();

    // An assignment that erased first and copied afterwards would lose all three links here.
    CPrstDomainMemberships& same = *target;
    *target = same;
    EXPECT_EQ(target->ids(), (ids_t{0, 4, 5}));

    *target = *source;
    EXPECT_EQ(target->ids(), (ids_t{0, 3, 4}));
    EXPECT_EQ(target->CDomainMemberships::ids(), (ids_t{0, 3, 4}));
    EXPECT_EQ((*target->domList()[4u]).operator->(), four);
    EXPECT_EQ(four->type(), CDomainID::user_role);
    // Row 3 is new since the last commit and has no source yet, so the source is given again
    // before the next one.
    target->setSource(21, "hlx_keyvalues");
    target->commit(2, 6);
    EXPECT_EQ(rows("SELECT DOMAIN_ID, DOMAIN_TYPE, SRC_TABLE FROM hlx_domain_id ORDER BY DOMAIN_ID"),
              (records_t{{"0", "1", "0_hlx_keyvalues"}, {"3", "1", "3_hlx_keyvalues"}, {"4", "1", "4_hlx_keyvalues"}}));
    EXPECT_EQ(rows("SELECT DEST_SEQ_KEY FROM hlx_domain_mships_links ORDER BY DEST_SEQ_KEY"),
              (records_t{{"0"}, {"3"}, {"4"}}));

    // A source that every row carries already changes none of them.
    target->setSource(21, "hlx_keyvalues");
    // This must follow a commit, which leaves the rows unmodified. Giving the same key and table
    // again must not mark them, or each commit would write them anew.
    for (auto it = target->begin(); it != target->end(); ++it)
        EXPECT_FALSE(it.dest()->isModified());
    target->setSource(22, "hlx_keyvalues");
    EXPECT_EQ((*target->domList()[3u])->srcPK(), 22);
}

TEST_F(Memberships, TheTextWritesIdsInANumericSessionAndNamesOtherwise) {
    std::unique_ptr<CPrstDomainMemberships> memberships = db->newMemberships();
    EXPECT_EQ(memberships->string(), "");
    memberships->add(2, CDomainID::device);
    memberships->add(10, CDomainID::user_role);
    db->context()->setNumeric(1);
    // The lines are sorted as text and not as numbers, hence 10 before 2.
    EXPECT_EQ(memberships->string(), "10=user_role\n2=device\n");
    db->context()->setNumeric(0);

    // Domain 2 gets no name and keeps its id in the text. The two rows for domain 3 do no harm
    // until 3 becomes a member below; then the text fails instead of picking one of them.
    execute("INSERT INTO hlx_domain_name_id (PK, DOMAIN_ID, NAME) VALUES (1, 10, 'Lab'), (2, 3, 'twice'), "
            "(3, 3, 'twice again')");
    EXPECT_EQ(memberships->string(), "2=device\nLab=user_role\n");
    memberships->add(3, CDomainID::device);
    const hlx::CException e = prst_test::prstFailure<14>([&] { (void)memberships->string(); });
    expectFailure(e, "Cannot serialize domain to text.", "Database inconsistency with 2 matches for domain id 3.",
                  "CPrstDomainMemberships::string", "prst_generic");

    // The secured record's text lists the keys, whatever their letters' case, in order.
    std::unique_ptr<CPrstSecuredObjectImpl> record = db->make<CPrstSecuredObjectImpl>("CPrstSecuredObjectImpl");
    record->membershipSet().add(10, CDomainID::user_role);
    record->membershipSet().add(11, CDomainID::device);
    // Names are looked up when the text is written, so these rows may come after the memberships.
    // Byte order would put Lab and Zoo before admins.
    execute("INSERT INTO hlx_domain_name_id (PK, DOMAIN_ID, NAME) VALUES (4, 0, 'admins'), (5, 11, 'Zoo')");
    EXPECT_EQ(record->string(), "admins,Lab,Zoo");
    // Two names that differ only in case are two memberships: neither is lost from the text.
    record->membershipSet().add(12, CDomainID::device);
    execute("INSERT INTO hlx_domain_name_id (PK, DOMAIN_ID, NAME) VALUES (6, 12, 'lab')");
    EXPECT_EQ(record->string(), "admins,Lab,lab,Zoo");
}

// Memberships that a new record keeps as plain rows, whose commit the back end refuses at its end:
// the retry stores the same memberships as a record whose commit went through.
TEST_F(Memberships, PlainMembershipRowsOfACommitRefusedAtItsEndAreStoredByTheRetry) {
    // Follows the references from the policy to its domain rows, since both passes leave a policy
    // in the same tables. Rows that no link reaches would not show.
    const auto storedDomains = [&](int32_t policy) {
        return rows("SELECT D.DOMAIN_ID, D.DOMAIN_TYPE FROM tftp_policy P, hlx_secured_object S, "
                    "hlx_domain_mships_links L, hlx_domain_id D WHERE P.PK = " +
                    std::to_string(policy) +
                    " AND S.PK = P.SECURED_REF AND L.SRC_ATTR_REF = S.DOM_MEMBERSHIPS_REF AND D.PK = "
                    "L.DEST_ATTR_REF ORDER BY D.DOMAIN_ID");
    };
    std::vector<records_t> stored;
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused once" : "committed at once");
        // Declared before the policy, so it stays alive through both commits and is destroyed
        // after the policy.
        const CPrstDomainMemberships::CBoundRows scope;
        std::unique_ptr<CPrstTFTPPolicy> policy = db->newPolicy();
        policy->fromString(refused ? "name=refused" : "name=committed");
        {
            CDomainMembershipsProxy memberships = policy->domainMemberships();
            memberships->add(20, CDomainID::device);
            memberships->add(21, CDomainID::device);
        }
        // The proxy is a temporary, but the pointer stays usable because the set belongs to the
        // policy, which lives to the end of the pass.
        auto* memberships = dynamic_cast<CPrstDomainMemberships*>(&*policy->domainMemberships());
        ASSERT_NE(memberships, nullptr);
        // Domains 20 and 21, and domain 0, which a new record has from the start.
        ASSERT_EQ(memberships->boundRows(), 3u);
        if (refused) {
            recorder().refuse("setAccessMode");
            EXPECT_THROW(policy->commit(2, 6), hlx::CException);
            recorder().refuse("");
            // The refused commit must not have used up the rows, because the retry has nothing
            // else to store them from.
            EXPECT_EQ(memberships->boundRows(), 3u);
        }
        policy->commit(2, 6);
        stored.push_back(storedDomains(keyOf(*policy)));
    }
    // Without this check, two empty results would pass as equal.
    EXPECT_EQ(stored[0].size(), 3u);
    EXPECT_EQ(stored[1], stored[0]);
}

class DomainRows : public PolicySessions {};

TEST_F(DomainRows, ARowNamesItsDomainAndItsSourceAndComparesAsItsDomain) {
    CPrstDomainID row(db->controller(), 5, 12, "hlx_domains", true);
    EXPECT_EQ(row.srcPK(), 12);
    EXPECT_EQ(row.srcTable(), "5_hlx_domains");
    EXPECT_EQ(row.sourceName(), "hlx_domains");
    EXPECT_TRUE(row.matchesSource(12, "hlx_domains"));
    EXPECT_FALSE(row.matchesSource(13, "hlx_domains"));
    EXPECT_FALSE(row.matchesSource(12, "hlx_roles"));
    // setId leaves the stored source text alone: it still begins with 5, while matchesSource now
    // expects 6_hlx_domains. Calling setSource with the table rebuilds the text from the new id
    // and keeps the key 12.
    row.setId(6);
    EXPECT_EQ(row.srcTable(), "5_hlx_domains");
    EXPECT_FALSE(row.matchesSource(12, "hlx_domains"));
    row.setSource("hlx_domains");
    EXPECT_TRUE(row.matchesSource(12, "hlx_domains"));
    EXPECT_TRUE(row == CDomainID(6));
    row.setType(CDomainID::user_role);
    EXPECT_EQ(CDomainID(row).type(), CDomainID::user_role);
    EXPECT_EQ(static_cast<hlx::CObject&>(static_cast<CPrstUserBase&>(row)).string(),
              CDomainID(6, CDomainID::user_role).toString());

    CPrstDomainID unset(db->controller(), -1, "", true);
    // The id is written as an unsigned 32-bit number, so -1 becomes 4294967295. The empty table
    // name leaves the underscore at the end.
    EXPECT_EQ(unset.srcTable(), "4294967295_");
    EXPECT_EQ(unset.srcPK(), 0);

    std::vector<CDomainID> ids;
    const int32_t numbers[] = {4, 2};
    CPrstDomainID::fillIDs(ids, std::begin(numbers), std::end(numbers), CDomainID::user_role);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1].id(), 2);
    EXPECT_EQ(ids[1].type(), CDomainID::user_role);
    // Ordering is signed: -1 comes before 6, although its unsigned form in the source text is far
    // larger.
    EXPECT_TRUE(CPrstDomainID::lessByID(unset, row));
}

TEST_F(DomainRows, ARowReadFromTheDatabaseComparesEqualToItsStoredDomain) {
    std::unique_ptr<CPrstDomainMemberships> memberships = db->newMemberships();
    memberships->add(5, CDomainID::user_role);
    memberships->add(6, CDomainID::device);
    memberships->setSource(12, "hlx_domains");
    memberships->commit(2, 6);

    PolicySession& reader = another();
    auto& rows = reader.sample<CPrstDomainID>("CPrstDomainID");
    std::deque<CPrstDomainID*>* found = rows.selectByID(CDomainID(5), 6, 50);
    ASSERT_EQ(found->size(), 1u);
    // The caller owns the list and the row separately, so the row is taken out before the list is
    // deleted.
    std::unique_ptr<CPrstDomainID> row(found->front());
    delete found;
    EXPECT_TRUE(*row == CDomainID(5));
    EXPECT_FALSE(*row == CDomainID(6));
    // The qualified calls read the CDomainID base itself, which a database read has to fill for
    // the comparisons above to hold.
    EXPECT_EQ(row->CDomainID::id(), 5);
    EXPECT_EQ(row->CDomainID::type(), CDomainID::user_role);
    EXPECT_EQ(row->srcPK(), 12);
    EXPECT_EQ(row->srcTable(), "5_hlx_domains");
    EXPECT_TRUE(row->matchesSource(12, "hlx_domains"));

    // The memberships read again know their rows by the links.
    std::unique_ptr<CPrstDomainMemberships> read =
        reader.read<CPrstDomainMemberships>("CPrstDomainMemberships", "hlx_domain_mships", keyOf(*memberships));
    // Domain 0 was never linked, so it comes back in the memory view below and not here.
    EXPECT_EQ(read->ids(), (ids_t{5, 6}));
    EXPECT_EQ(read->CDomainMemberships::ids(), (ids_t{0, 5, 6}));
    EXPECT_EQ(idsOf(read->roles()), ids_t{5});
}

class DomainNames : public PolicySessions {};

TEST_F(DomainNames, TheTextIsANameAColonAndASigned32BitId) {
    struct Case {
        const char* text;
        bool accepted;
        const char* name;
        int32_t id;
    };
    // The text needs exactly one colon, and the name before it may be empty. A blank may precede
    // the number but not follow it, and a lone sign or hexadecimal is refused. Both 32-bit limits
    // pass and one step beyond either fails. The lowest value is written as -2147483647 - 1
    // because 2147483648 does not fit an int literal.
    const Case cases[] = {
        {"Observers:1", true, "Observers", 1},
        {":7", true, "", 7},
        {"x: 5", true, "x", 5},
        {"n:-5", true, "n", -5},
        {"n:2147483647", true, "n", 2147483647},
        {"n:-2147483648", true, "n", -2147483647 - 1},
        {"no colon", false, "", 0},
        {"ends with its colon:", false, "", 0},
        {"", false, "", 0},
        {"hex:0x10", false, "", 0},
        {"blank after:5 ", false, "", 0},
        {"a:b:3", false, "", 0},
        {"n:2147483648", false, "", 0},
        {"n:-2147483649", false, "", 0},
        {"n:99999999999999999999", false, "", 0},
        {"sign:+", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from kept:42 makes it visible that a refused text changes neither the name nor
        // the id.
        CPrstDomainNameID record(db->controller(), 42, "kept", false);
        if (c.accepted) {
            EXPECT_TRUE(record.fromString(c.text));
            EXPECT_EQ(record.name(), c.name);
            EXPECT_EQ(record.domainID().id(), c.id);
            EXPECT_EQ(record.domainID().type(), CDomainID::device);
            continue;
        }
        const hlx::CException e = hlx::test::caught<hlx::CException>([&] { record.fromString(c.text); });
        expectFailure(e, "Cannot deserialize domain name-id from text.",
                      std::string("Invalid format '") + c.text + "'.", "CPrstDomainNameID::string", "prst_generic");
        // rfind from position 0 tests for a prefix, which leaves the file's extension open.
        EXPECT_EQ(e.file().rfind("class_a/prst_generic/CPrstDomainNameID.", 0), 0u) << e.file();
        EXPECT_EQ(record.string(), "kept:42");
    }
    CPrstDomainNameID observers(db->controller(), 1, "Observers", false);
    EXPECT_EQ(observers.string(), "Observers:1");
    CPrstDomainNameID minus(db->controller(), -5, "", false);
    EXPECT_EQ(minus.string(), ":-5");

    CPrstDomainNameID existing(db->controller(),
                               CPrstID(DOMAIN_NAME_ID_CLASS_NAME(), false, CPrstSimpleID(DOMAIN_NAME_ID_TABLE_NAME(), 3)),
                               true);
    // Built from a key alone, with no such row stored, the object gives these defaults instead of
    // failing.
    EXPECT_EQ(existing.domainID().id(), 0);
    EXPECT_EQ(existing.name(), "no name");
}

TEST_F(DomainNames, TheNameRowsAreFoundByIdAndByName) {
    execute("INSERT INTO hlx_domain_name_id (PK, DOMAIN_ID, NAME) VALUES (1, 0, 'Administrators'), (2, 1, 'Observers'), "
            "(3, 7, 'Observers')");
    auto& names = db->sample<CPrstDomainNameID>("CPrstDomainNameID");
    // The lookup goes by id alone: the table has no type column, so the type given here does not
    // matter.
    EXPECT_EQ(textsOf(names.selectByDomainID(CDomainID(1, CDomainID::user_role), 6, 50)),
              std::vector<std::string>{"Observers:1"});
    // Names need not be unique, so both rows come back; the match is case-sensitive, as the next
    // lookup shows.
    EXPECT_EQ(textsOf(names.selectByName("Observers", 6, 50)), (std::vector<std::string>{"Observers:1", "Observers:7"}));
    EXPECT_EQ(textsOf(names.selectByName("observers", 6, 50)), std::vector<std::string>{});

    // A new row is written with the policies' session.
    std::unique_ptr<CPrstDomainNameID> made = db->make<CPrstDomainNameID>("CPrstDomainNameID");
    made->fromString("Lab:1700");
    made->commit(2, 6);
    EXPECT_EQ(value("SELECT NAME || ':' || DOMAIN_ID FROM hlx_domain_name_id WHERE PK = " +
                    std::to_string(keyOf(*made))),
              "Lab:1700");
}
