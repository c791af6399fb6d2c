/*
 * Checks that account records, the access control entries tying them to domains and roles, and
 * key-value, sample and IP address objects give and take their text form, reach their tables and
 * are removed as expected. The round trips commit an object in the session db, note its key and
 * read it again in a session from another(), so the comparison rests on stored rows, not on an
 * object in memory. A context set to numeric writes ids where it otherwise writes names. The
 * paging tests insert raw rows, reset the recorder and count the selects one call makes.
 */
#include "prst_generic/CACLUtil.h"
#include "prst_generic/COIDTranslator.h"
#include "prst_generic/CPrstDomainIDDeleter.h"
#include "prst_generic/CPrstIPAddress.h"
#include "security/CAccessID.h"
#include "tftp_database/tests/account_sessions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace account_test;

namespace {

class AccountRecords : public AccountSessions {};

// Written in place of the password in a user account's text. Given as input, it leaves the
// password as it is.
const std::string kMask = "**********";

// The text sets class and enabled to other values than a new account has (device and true), so a
// key lost on the way to the table or back would show.
TEST_F(AccountRecords, ADeviceAccountRoundTripsThroughCommitAndReloadAlsoInANumericSession) {
    std::unique_ptr<CPrstDomain> lab = storedDomain(*db, "name=lab");
    const std::string text = "class=cable_modem\ndescription=d\ndomains=lab\nenabled=false\nname=cm1\n"
                             "reconfig_time=2026-01-02 03:04:05\nreprov_time=2026-02-03 04:05:06\n"
                             "subscriber_id=s1\nsubscription_id=s2";
    std::unique_ptr<CPrstDeviceAccount> account = device(text);
    const int32_t pk = keyOf(*account);
    const std::string written = account->string();
    // The outer parentheses keep the preprocessor from splitting the braced list at its commas.
    // The keys come in alphabetical order, with mod_time and oid added to those that were set.
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"class", "description", "domains", "enabled", "mod_time",
                                                          "name", "oid", "reconfig_time", "reprov_time",
                                                          "subscriber_id", "subscription_id"}));
    EXPECT_EQ(valueOf(written, "class"), "cable_modem");
    EXPECT_EQ(valueOf(written, "enabled"), "false");
    // The text named lab alone, yet Administrators heads the list.
    EXPECT_EQ(valueOf(written, "domains"), "Administrators,lab");
    account.reset();
    PolicySession& other = another();
    std::unique_ptr<CPrstDeviceAccount> read = other.read<CPrstDeviceAccount>("CPrstDeviceAccount", "hlx_accounts", pk);
    EXPECT_EQ(read->string(), written);
    EXPECT_EQ(rows("SELECT NAME, ACLASS, ENABLED, SUBSCRIBER_ID FROM hlx_accounts"),
              (rows_t{{"cm1", "cable_modem", "0", "s1"}}));
    // The object is not read again: it looks at its context when it writes, so the list
    // Administrators,lab now comes out as 0 and the id of lab.
    other.context()->setNumeric(1);
    EXPECT_EQ(valueOf(read->string(), "domains"), "0," + std::to_string(lab->uniqueID()));
}

// A text with nothing but a name leaves class at device and enabled at true. The key class is
// stored in the column ACLASS, so sorting by it needs a translation. That match is by exact case,
// and other keys get the answer of the base class.
TEST_F(AccountRecords, ANewDeviceAccountIsOfClassDeviceEnabledAndSortsClassByItsColumn) {
    std::unique_ptr<CPrstDeviceAccount> account = device("name=plain");
    EXPECT_EQ(valueOf(account->string(), "class"), "device");
    EXPECT_EQ(valueOf(account->string(), "enabled"), "true");
    EXPECT_EQ(account->columnRef("class"), "T.ACLASS");
    EXPECT_EQ(account->columnRef("name"), db->make<CPrstDeviceAccount>("CPrstDeviceAccount")->CPrstAccount::columnRef("name"));
    EXPECT_NE(account->columnRef("Class"), "T.ACLASS");
    // Name and class must both match: modem finds nothing below, although the name exists.
    const CPrstLookupResult<CPrstAccount> found(account->selectByNameClass("plain", "device", 6, 10));
    EXPECT_EQ(found.size(), 1u);
    const CPrstLookupResult<CPrstAccount> other(account->selectByNameClass("plain", "modem", 6, 10));
    EXPECT_TRUE(other.empty());
}

// The name is checked before the description is stored, which is why the description is still
// empty after the failure.
TEST_F(AccountRecords, ATextWithoutANameIsRefused) {
    for (const std::string& className : {std::string("CPrstDeviceAccount"), std::string("CPrstUserAccount")}) {
        SCOPED_TRACE(className);
        std::unique_ptr<CPrstAccount> account = db->make<CPrstAccount>(className);
        hlx::CException e = failureOf([&] { account->fromString("description=x"); });
        EXPECT_EQ(e.message().formatted(), "Failed to set an account record from text.");
        EXPECT_EQ(e.reason().formatted(), "Missing 'name' key.");
        EXPECT_EQ(account->description(), "");
    }
}

// Names are compared by exact case and within one kind: a device named CM may stand beside cm, and
// a user may bear the name of a device. The class key does not set names apart, since name=cm with
// class=other is refused.
TEST_F(AccountRecords, AccountNamesAreUniqueAmongTheAccountsOfEachKind) {
    device("name=cm\nclass=modem");
    user("name=alice\nenabled=false");
    struct Case {
        std::string className;
        std::string text;
        bool refused;
    };
    const std::vector<Case> cases{
        {"CPrstDeviceAccount", "name=cm\nclass=other", true},
        {"CPrstDeviceAccount", "name=CM", false},
        {"CPrstUserAccount", "name=alice", true},
        {"CPrstUserAccount", "name=cm", false},
        {"CPrstDeviceAccount", "name=alice", false},
    };
    // The accepted texts are set but not committed, so no case adds a row that could upset the
    // ones after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<CPrstAccount> account = db->make<CPrstAccount>(c.className);
        if (!c.refused) {
            account->fromString(c.text);
            continue;
        }
        hlx::CException e = failureOf([&] { account->fromString(c.text); });
        EXPECT_EQ(e.message().formatted(), "Failed to set an account record from text.");
        EXPECT_EQ(e.reason().formatted(),
                  "Account name '" + valueOf(c.text, "name") + "' is already in use.");
        EXPECT_EQ(account->name(), "");
    }
    // An account keeps its own name.
    std::unique_ptr<CPrstUserAccount> alice = user("name=alice2");
    // The search for a name in use must pass over the account itself, or a stored account could
    // not be given its own text again.
    alice->fromString("name=alice2\ndescription=again");
    EXPECT_EQ(alice->description(), "again");
}

// The password has its own path: setPassword changes it, string() shows the mask in its place, and
// fromString accepts the mask but refuses a real value.
TEST_F(AccountRecords, AUserAccountShowsOnlyTheMaskAndKeepsItsPassword) {
    std::unique_ptr<CPrstDomain> lab = storedDomain(*db, "name=lab");
    std::unique_ptr<CPrstUserAccount> account = db->make<CPrstUserAccount>("CPrstUserAccount");
    // The list may mix names and ids: lab,1 is written as lab,Observers, while the table holds the
    // id of lab followed by 1.
    account->fromString("name=bob\ndescription=d\nmin_create_rights=lab,1\npassword=" + kMask);
    account->setPassword("0A-1B-2C-3D-4E-5F-60-71");
    account->commit(2, 6);
    const int32_t pk = keyOf(*account);
    const std::string written = account->string();
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"description", "domains", "enabled", "min_create_rights",
                                                          "mod_time", "name", "oid", "password"}));
    EXPECT_EQ(valueOf(written, "password"), kMask);
    EXPECT_EQ(written.find("0A-1B"), std::string::npos);
    EXPECT_EQ(valueOf(written, "min_create_rights"), "lab,Observers");
    EXPECT_EQ(rows("SELECT PASS, MIN_CREATE_RIGHTS FROM hlx_user_accounts"),
              (rows_t{{"0A-1B-2C-3D-4E-5F-60-71", std::to_string(lab->uniqueID()) + ",1"}}));
    account.reset();

    PolicySession& other = another();
    std::unique_ptr<CPrstUserAccount> read = other.read<CPrstUserAccount>("CPrstUserAccount", "hlx_user_accounts", pk);
    EXPECT_EQ(read->string(), written);
    EXPECT_EQ(read->minCreateRights(), (CPrstUserAccount::domain_list_t{CDomainID(lab->uniqueID()), CDomainID(1)}));
    other.context()->setNumeric(1);
    EXPECT_EQ(valueOf(read->string(), "min_create_rights"), std::to_string(lab->uniqueID()) + ",1");
    other.context()->setNumeric(0);

    // The mask keeps the password; any other value is refused and keeps it too.
    read->fromString("name=bob\npassword=" + kMask);
    read->setPassword(kMask);
    EXPECT_EQ(read->password(), "0A-1B-2C-3D-4E-5F-60-71");
    // The text carries a new name as well as a password. The name is still bob afterwards, so the
    // password is checked before the name is stored and a refused text changes neither.
    hlx::CException e = failureOf([&] { read->fromString("name=bobby\npassword=secret"); });
    EXPECT_EQ(e.message().formatted(), "Failed to set an account record from text.");
    EXPECT_EQ(e.reason().formatted(), "A password cannot be set from text.");
    EXPECT_EQ(read->name(), "bob");
    EXPECT_EQ(read->password(), "0A-1B-2C-3D-4E-5F-60-71");
    // Message and reason are searched together, because a refused password must not be quoted in
    // either of them.
    const std::string shown = e.message().formatted() + e.reason().formatted();
    EXPECT_EQ(shown.find("secret"), std::string::npos);
}

// Keys left out of the text give an empty list and an empty string, not an entry made from empty
// text. The access id is built from the account's unique id.
TEST_F(AccountRecords, EmptyMinCreateRightsAndPasswordGiveEmptyValues) {
    std::unique_ptr<CPrstUserAccount> account = user("name=empty");
    EXPECT_TRUE(account->minCreateRights().empty());
    EXPECT_EQ(account->password(), "");
    EXPECT_EQ(account->accessID(), CAccessID(account->uniqueID()));
}

TEST_F(AccountRecords, DeviceEntriesNameTheirAccountAndDomainAndRoundTrip) {
    std::unique_ptr<CPrstDomain> lab = storedDomain(*db, "name=lab");
    std::unique_ptr<CPrstDeviceAccount> cm = device("name=cm");
    const std::string labID = std::to_string(lab->uniqueID());
    const std::string cmID = std::to_string(cm->uniqueID());
    // The first text names both ends and the second gives their ids; the entries they make must
    // read the same.
    for (const std::string& text : {std::string("account=cm\ndomain=lab"), "account=" + cmID + "\ndomain=" + labID}) {
        SCOPED_TRACE(text);
        std::unique_ptr<CPrstDeviceAccessControl> entry = deviceEntry(text);
        const int32_t pk = keyOf(*entry);
        const std::string written = entry->string();
        EXPECT_EQ(keysOf(written), (std::vector<std::string>{"account", "domain", "mod_time", "oid"}));
        EXPECT_EQ(valueOf(written, "account"), "cm");
        EXPECT_EQ(valueOf(written, "domain"), "lab");
        PolicySession& other = another();
        std::unique_ptr<CPrstDeviceAccessControl> read =
            other.read<CPrstDeviceAccessControl>("CPrstDeviceAccessControl", "hlx_access_control", pk);
        EXPECT_EQ(read->string(), written);
        other.context()->setNumeric(1);
        EXPECT_EQ(valueOf(read->string(), "account"), cmID);
        EXPECT_EQ(valueOf(read->string(), "domain"), labID);
    }
    // Each pass stored its own row for the same pair, so DISTINCT folds the two into one. The
    // columns hold unique ids even for the pass that gave names.
    EXPECT_EQ(rows("SELECT DISTINCT ACCESS_ID, DOMAIN_ID FROM hlx_access_control"), (rows_t{{cmID, labID}}));
}

TEST_F(AccountRecords, AnEntryNamingNoAccountOrDomainIsRefusedWithItsText) {
    storedDomain(*db, "name=lab");
    device("name=cm");
    user("name=u");
    storedRole(*db, "name=ops");
    struct Case {
        std::string className;
        std::string text;
        std::string reason;
    };
    // An account is sought among the kind its entry belongs to, so user u is unknown to a device
    // entry and device cm to a user entry. In the same way lab is a domain and not a role. Digits
    // that match no account, such as 12345, are refused like an unknown name, and +1 is not read
    // as the id 1.
    const std::vector<Case> cases{
        {"CPrstDeviceAccessControl", "domain=lab", "Missing 'account' key."},
        {"CPrstDeviceAccessControl", "account=cm", "Missing 'domain' key."},
        {"CPrstDeviceAccessControl", "account=nobody\ndomain=lab", "Account 'nobody' does not exist."},
        {"CPrstDeviceAccessControl", "account=12345\ndomain=lab", "Account '12345' does not exist."},
        {"CPrstDeviceAccessControl", "account=cm\ndomain=nowhere", "Domain 'nowhere' does not exist."},
        {"CPrstDeviceAccessControl", "account=cm\ndomain=+1", "Domain '+1' does not exist."},
        {"CPrstDeviceAccessControl", "account=u\ndomain=lab", "Account 'u' does not exist."},
        {"CPrstUserAccessControl", "account=cm\nrole=ops", "Account 'cm' does not exist."},
        {"CPrstUserAccessControl", "account=u\nrole=lab", "Role 'lab' does not exist."},
        {"CPrstUserAccessControl", "account=u", "Missing 'role' key."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The class is picked by name at run time, so the entry is held through the base class
        // that both kinds share.
        std::unique_ptr<CPrstUserBase> entry(db->factory()->create(c.className, db->context()));
        hlx::CException e = failureOf([&] { entry->fromString(c.text); });
        EXPECT_EQ(e.message().formatted(), "Failed to set an access control record from text.");
        EXPECT_EQ(e.reason().formatted(), c.reason);
    }
}

TEST_F(AccountRecords, UserEntriesNameTheirRoleThroughTheTranslator) {
    std::unique_ptr<CPrstRole> ops = storedRole(*db, "name=ops");
    std::unique_ptr<CPrstUserAccount> u = user("name=u");
    const std::string roleID = std::to_string(ops->domainID().id());
    const COIDTranslator<CPrstRole, CPrstRole> translator(db->session);
    CDomainID found = CDomainID::invalid();
    ASSERT_TRUE(translator.toID("ops", found));
    EXPECT_EQ(found, ops->domainID());
    std::string name;
    ASSERT_TRUE(translator.toName(ops->domainID(), name));
    EXPECT_EQ(name, "ops");
    // An unknown name or id gives false and does not throw, so a caller has to test the result
    // before using the output argument.
    EXPECT_FALSE(translator.toID("none", found));
    EXPECT_FALSE(translator.toName(CDomainID(123456), name));
    // The template arguments contain a comma, hence the inner parentheses: without them the macro
    // would see three arguments.
    EXPECT_EQ((COIDTranslator<CPrstRole, CPrstRole>::objectName()), "user_role");

    // The role may be given by name or by the number of its domainID, and both texts lead to an
    // entry that writes ops.
    for (const std::string& text : {std::string("account=u\nrole=ops"), "account=u\nrole=" + roleID}) {
        SCOPED_TRACE(text);
        std::unique_ptr<CPrstUserAccessControl> entry = userEntry(text);
        const int32_t pk = keyOf(*entry);
        EXPECT_EQ(keysOf(entry->string()), (std::vector<std::string>{"account", "mod_time", "oid", "role"}));
        PolicySession& other = another();
        std::unique_ptr<CPrstUserAccessControl> read =
            other.read<CPrstUserAccessControl>("CPrstUserAccessControl", "hlx_user_access_control", pk);
        EXPECT_EQ(read->string(), entry->string());
        EXPECT_EQ(valueOf(read->string(), "role"), "ops");
        EXPECT_EQ(valueOf(read->string(), "account"), "u");
        other.context()->setNumeric(1);
        EXPECT_EQ(valueOf(read->string(), "role"), roleID);
        EXPECT_EQ(valueOf(read->string(), "account"), std::to_string(u->uniqueID()));
    }
}

TEST_F(AccountRecords, KeyValuesAndSamplesRoundTrip) {
    std::unique_ptr<CPrstKeyValue> value =
        stored<CPrstKeyValue>(*db, "CPrstKeyValue", "class=c\nsubclass=s\nkey=k\nvalue=v\nenabled=false");
    const std::string kvText = value->string();
    EXPECT_EQ(keysOf(kvText), (std::vector<std::string>{"class", "domains", "enabled", "key", "mod_time", "oid",
                                                         "subclass", "value"}));
    // The bytes are hex pairs joined by dashes. 00 and FF are among them because they would suffer
    // if the data were handled as a terminated string or as signed numbers.
    std::unique_ptr<CPrstSample> sample = stored<CPrstSample>(*db, "CPrstSample", "version=7\nrawdata=00-7F-FF");
    const std::string sampleText = sample->string();
    EXPECT_EQ(keysOf(sampleText), (std::vector<std::string>{"domains", "mod_time", "oid", "rawdata", "version"}));
    EXPECT_EQ(valueOf(sampleText, "rawdata"), "00-7F-FF");
    const int32_t kvPK = keyOf(*value);
    const int32_t samplePK = keyOf(*sample);
    PolicySession& other = another();
    EXPECT_EQ(other.read<CPrstKeyValue>("CPrstKeyValue", "hlx_keyvalues", kvPK)->string(), kvText);
    EXPECT_EQ(other.read<CPrstSample>("CPrstSample", "hlx_sample", samplePK)->string(), sampleText);
    // zz is not a hex byte. The version stays 7 although the text also carries version=8, so the
    // bytes are checked before the version is stored.
    hlx::CException e = failureOf([&] { sample->fromString("version=8\nrawdata=zz"); });
    EXPECT_EQ(e.message().formatted(), "Failed to set a sample record from text.");
    EXPECT_EQ(sample->version(), 7);
    hlx::CException missing = failureOf([&] { value->fromString("value=x"); });
    EXPECT_EQ(missing.reason().formatted(), "Missing 'key' key.");
}

TEST_F(AccountRecords, TheFactoryMakesEveryNewClass) {
    for (const char* className : {"CPrstDeviceAccount", "CPrstUserAccount", "CPrstDeviceAccessControl",
                                  "CPrstUserAccessControl", "CPrstKeyValue", "CPrstSample"}) {
        SCOPED_TRACE(className);
        std::unique_ptr<CPrstUserBase> made(db->factory()->create(className, db->context()));
        ASSERT_NE(made, nullptr);
        // Asking the object for its class catches a factory entry that makes an object of another
        // class.
        EXPECT_EQ(made->className(), className);
    }
}

// This test builds its own session instead of using the fixture, because the list of classes has
// to be extended by CPrstIPAddress before the session is made. The host is declared first and so
// outlives the session that refers to it.
TEST(AccountAddress, AnIPAddressReadsAndWritesItsText) {
    PolicyHost host;
    host.load();
    std::deque<std::string> classes = accountClasses();
    classes.push_back("CPrstIPAddress");
    PolicySession session(host, classes);
    std::unique_ptr<CPrstIPAddress> address = session.make<CPrstIPAddress>("CPrstIPAddress");
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(address->fromString("192.0.2.7"));
    EXPECT_EQ(address->string(), "192.0.2.7");
    address->setSource(12, "hlx_accounts");
    EXPECT_EQ(address->sourcePK(), 12);
    // Text that is not an address throws, and the address set earlier stays in place.
    hlx::CException e = failureOf([&] { address->fromString("no address"); });
    EXPECT_EQ(e.message().formatted(), "Cannot create an ip address.");
    EXPECT_EQ(address->string(), "192.0.2.7");
}

// Paging and removal over many entries.
class AccountEntries : public AccountSessions {};

// The 120 raw rows share access id 4242 and carry the domains 1000 to 1119. They are read in two
// steps: a select with a page size of 100, then one fastSelectNext for the last 20. That page is
// not full, and no third call follows.
TEST_F(AccountEntries, FindDomainIDsReadsOnePageOfAHundredAndTheRest) {
    for (int32_t n = 0; n < 120; ++n)
        rawUserEntry(4242, 1000 + n, 1 + n);
    CPrstUserAccessControl& entries = db->sample<CPrstUserAccessControl>("CPrstUserAccessControl");
    recorder().reset();
    std::deque<CDomainID> domains;
    entries.findDomainIDs({CAccessID(4242)}, domains, 6);
    ASSERT_EQ(domains.size(), 120u);
    EXPECT_EQ(domains.front(), CDomainID(1000));
    EXPECT_EQ(domains.back(), CDomainID(1119));
    const auto selects = recorder().arguments("fastSelect");
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0][0], "accesscontrol.accessids_1");
    EXPECT_EQ(selects[0][3], "100");
    const auto next = recorder().arguments("fastSelectNext");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0][2], "100");
}

// The statement name ends in the number of ids it takes, and a longer list is split: 12 ids run as
// a batch of 10 and a batch of 2, whose entries come back in one result.
TEST_F(AccountEntries, AccessIDArgumentsAreNumberedFromOneInEveryBatch) {
    using entry_t = CPrstUserAccessControl::base_t;
    struct Case {
        int32_t ids;
        std::vector<std::string> statements;
    };
    const std::vector<Case> cases{
        {1, {"accesscontrol.accessids_1"}},
        {9, {"accesscontrol.accessids_9"}},
        {12, {"accesscontrol.accessids_10", "accesscontrol.accessids_2"}},
    };
    // Runs on through the cases, as rows of earlier cases stay in the table and a primary key may
    // not repeat.
    int32_t pk = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids);
        std::deque<CAccessID> ids;
        for (int32_t n = 0; n < c.ids; ++n) {
            // Each case has its own range (7100, then 7900 to 7908, then 8200 to 8211), so rows
            // left by an earlier case are not found.
            ids.emplace_back(7000 + 100 * c.ids + n);
            rawUserEntry(7000 + 100 * c.ids + n, 1, pk++);
        }
        hlx::CStringMap arguments;
        EXPECT_EQ(entry_t::_accessIDArgs(ids, arguments), c.ids);
        EXPECT_EQ(arguments.getLong("ACCESS_ID_COUNT"), c.ids);
        EXPECT_EQ(arguments.getLong("ACCESS_ID_1"), ids.front().id());
        hlx::CStringMap taken;
        // Entries are moved, not copied. For 12 ids the map holds 13 entries, one per id and the
        // count; 10 go to taken, 3 stay behind, and the sizes still add up to 13. For 1 id both
        // entries move.
        entry_t::_takeArgs(10, arguments, taken);
        EXPECT_EQ(taken.size(), std::min<size_t>(10, static_cast<size_t>(c.ids) + 1));
        EXPECT_EQ(arguments.size() + taken.size(), static_cast<size_t>(c.ids) + 1);

        CPrstUserAccessControl& entries = db->sample<CPrstUserAccessControl>("CPrstUserAccessControl");
        recorder().reset();
        const CPrstLookupResult<entry_t> found(entries.selectByAccessIDs(ids, 6, 100));
        EXPECT_EQ(found.size(), static_cast<size_t>(c.ids));
        std::vector<std::string> statements;
        for (const auto& call : recorder().arguments("fastSelect"))
            statements.push_back(call[0]);
        EXPECT_EQ(statements, c.statements);
    }
    CPrstUserAccessControl& entries = db->sample<CPrstUserAccessControl>("CPrstUserAccessControl");
    // No row has access id 1, and the lookup gives an empty result instead of failing.
    const CPrstLookupResult<entry_t> none(entries.selectByAccessIDs({CAccessID(1)}, 6, 100));
    EXPECT_TRUE(none.empty());
}

// Removed rows no longer match the domain, so each round repeats the select and gets those that
// are left. Going on with fastSelectNext would page through a set that shrinks underneath it.
TEST_F(AccountEntries, TheDomainIDDeleterRemovesEveryEntrySelectingAfreshEachRound) {
    for (int32_t n = 0; n < 120; ++n)
        rawUserEntry(5000 + n, 77, 1 + n);
    // An entry of another domain, 78, which has to survive the deletion of 77.
    rawUserEntry(9999, 78, 500);
    recorder().reset();
    CPrstDomainIDDeleter<CPrstRole, CPrstUserAccessControl> deleter(db->session);
    EXPECT_EQ(deleter.deleteByDomainID(CDomainID(77)), 120);
    EXPECT_EQ(count("hlx_user_access_control"), 1);
    const auto selects = recorder().arguments("fastSelect");
    ASSERT_EQ(selects.size(), 3u);
    for (const auto& call : selects)
        EXPECT_EQ(call[0], "accesscontrol.domainid");
    EXPECT_EQ(recorder().calls("fastSelectNext"), 0);

    for (int32_t n = 0; n < 120; ++n)
        rawDeviceEntry(6000 + n, 88, 1 + n);
    CPrstDomainIDDeleter<CPrstDomain, CPrstDeviceAccessControl> devices(db->session);
    // The call operator does the work of deleteByDomainID and returns the number of deleted
    // entries as well.
    EXPECT_EQ(devices(CDomainID(88)), 120);
    EXPECT_EQ(count("hlx_access_control"), 0);
}

// Four device entries cross two accounts with two domains, and two user entries give u two roles.
// Removing cm leaves the two entries of keep, removing lab then leaves the one for other, and
// removing ops leaves the user entry for dev.
TEST_F(AccountEntries, RemovingAnAccountADomainOrARoleRemovesItsEntries) {
    std::unique_ptr<CPrstDomain> lab = storedDomain(*db, "name=lab");
    std::unique_ptr<CPrstDomain> other = storedDomain(*db, "name=other");
    std::unique_ptr<CPrstDeviceAccount> cm = device("name=cm");
    std::unique_ptr<CPrstDeviceAccount> keep = device("name=keep");
    deviceEntry("account=cm\ndomain=lab");
    deviceEntry("account=cm\ndomain=other");
    deviceEntry("account=keep\ndomain=lab");
    deviceEntry("account=keep\ndomain=other");
    std::unique_ptr<CPrstRole> ops = storedRole(*db, "name=ops");
    std::unique_ptr<CPrstRole> dev = storedRole(*db, "name=dev");
    std::unique_ptr<CPrstUserAccount> u = user("name=u");
    userEntry("account=u\nrole=ops");
    userEntry("account=u\nrole=dev");
    // The keys are noted before the objects are released, because the sessions below find the same
    // rows by key.
    const int32_t cmPK = keyOf(*cm);
    const int32_t labPK = keyOf(*lab);
    const int32_t opsPK = keyOf(*ops);
    cm.reset();
    lab.reset();
    ops.reset();

    // Refused without write: nothing goes.
    {
        PolicySession& refused = another();
        auto account = refused.read<CPrstDeviceAccount>("CPrstDeviceAccount", "hlx_accounts", cmPK);
        auto domain = readDomain(refused, labPK);
        auto role = readRole(refused, opsPK);
        for (CPrstUserBase* object : std::vector<CPrstUserBase*>{account.get(), domain.get(), role.get()}) {
            // The reference cast throws if the object is not a CISecuredObject, so no null check
            // is needed. With read alone, remove() has to refuse before it touches an entry; the
            // counts after the block confirm it.
            dynamic_cast<CISecuredObject&>(*object).setAccessRights(CAccessRights(CAccessRights::read));
            hlx::CException e = failureOf([&] { object->remove(); });
            EXPECT_EQ(e.reason().formatted(), "Access denied.");
        }
    }
    EXPECT_EQ(count("hlx_access_control"), 4);
    EXPECT_EQ(count("hlx_user_access_control"), 2);

    PolicySession& session = another();
    auto account = session.read<CPrstDeviceAccount>("CPrstDeviceAccount", "hlx_accounts", cmPK);
    account->remove();
    account->commit(2, 6);
    EXPECT_EQ(count("hlx_accounts"), 1);
    EXPECT_EQ(rows("SELECT ACCESS_ID FROM hlx_access_control ORDER BY PK"),
              (rows_t{{std::to_string(keep->uniqueID())}, {std::to_string(keep->uniqueID())}}));

    auto domain = readDomain(session, labPK);
    const std::string labID = std::to_string(domain->uniqueID());
    domain->remove();
    domain->commit(2, 6);
    EXPECT_EQ(count("hlx_access_control"), 1);
    EXPECT_EQ(count("hlx_access_control", "DOMAIN_ID = " + labID), 0);

    auto role = readRole(session, opsPK);
    // User entries keep the number of the role in DOMAIN_ID, the column that holds the domain in
    // device entries. It is taken before the removal, for the count afterwards.
    const std::string opsID = std::to_string(role->domainID().id());
    role->remove();
    role->commit(2, 6);
    EXPECT_EQ(count("hlx_user_access_control"), 1);
    EXPECT_EQ(count("hlx_user_access_control", "DOMAIN_ID = " + opsID), 0);
}

} // namespace
