#include "oodb_persistence/testing/prst_failure.h"
#include "oodb_persistence/testing/prst_links.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace prst_test;

namespace {

using strings = std::vector<std::string>;

class References : public ObjectGraphs {
protected:
    // A stored policy with its stored secured-object record: the keys of both.
    std::pair<int32_t, int32_t> storePolicy(const std::string& name, int32_t memberships = 7) {
        std::unique_ptr<TstSecuredRecord> record = db->create<TstSecuredRecord>();
        record->memberships = memberships;
        const int32_t recordKey = record->pk();
        std::unique_ptr<TstPolicy> policy = db->create(new TstPolicy(db->controller(), record.release()));
        policy->name = name;
        policy->commit(2, 6);
        return {policy->pk(), recordKey};
    }
    // The policy of the key as the second connection reads it, owning its record or not.
    std::unique_ptr<TstPolicy> reread(int32_t pk, bool owning = true) {
        return other().load<TstPolicy>(pk, new TstPolicy(other().controller(), TstPolicy::idOf(pk), true, owning));
    }
    std::string stored(const std::string& table, const std::string& column, int32_t pk) {
        return raw().value("SELECT " + column + " FROM " + table + " WHERE PK = " + std::to_string(pk));
    }
    int32_t rows(const std::string& table) { return std::stoi(raw().value("SELECT COUNT(*) FROM " + table)); }
};

} // namespace

TEST_F(References, ANewForeignKeyHoldsMinusOneAndIsModified) {
    TstPolicy policy(db->controller(), true);
    EXPECT_EQ(policy.securedRef->value(), -1);
    EXPECT_TRUE(policy.securedRef->isModified());
    CPrstFKAttr<TstPolicy, TstSecuredRecord> key("OID", TstPolicy::kTable, &policy);
    EXPECT_EQ(key.value(), -1);
    EXPECT_TRUE(key.isModified());
    EXPECT_EQ(key.typeName(), "[__DB_TYPE_LONG__]");
}

TEST_F(References, ANewOwnedTargetIsWrittenFirstAndTheOwnerRowNamesItsKeyAndClass) {
    recorder().reset();
    const auto [policyKey, recordKey] = storePolicy("first", 7);
    EXPECT_EQ(writtenTables(), (strings{"hlx_secured_object", "tftp_policy"}));
    EXPECT_EQ(stored("tftp_policy", "SECURED_REF", policyKey), std::to_string(recordKey));
    EXPECT_EQ(stored("tftp_policy", "SECURED_REF_CL", policyKey), "TstSecuredRecord[simple]");
    EXPECT_EQ(stored("hlx_secured_object", "DOM_MEMBERSHIPS_REF", recordKey), "7");

    // The second connection reaches the record through the reference: class and flag from "_CL".
    std::unique_ptr<TstPolicy> read = reread(policyKey);
    const TstPolicy::ref_t::pointer_t pointer = read->securedRef->ref();
    EXPECT_EQ(pointer.id().className(), "TstSecuredRecord");
    EXPECT_FALSE(pointer.id().isComplex());
    EXPECT_EQ(pointer.id().topLevel().prototypeName(), "hlx_secured_object");
    EXPECT_EQ(pointer.id().topLevel().pk(), recordKey);
    EXPECT_EQ(read->securedRef->value(), recordKey);
    EXPECT_EQ(read->securedRef->pointer()->memberships.value(), 7);
}

TEST_F(References, AnOwnedTargetReadFromTheDatabaseWithCascadeIsWrittenAfterTheOwner) {
    const auto [policyKey, recordKey] = storePolicy("first", 7);
    std::unique_ptr<TstPolicy> read = reread(policyKey);
    read->securedRef->setCascade(true);
    read->securedRef->pointer()->memberships = 9;
    read->name = "second";
    recorder().reset();
    read->commit(2, 6);
    EXPECT_EQ(writtenTables(), (strings{"tftp_policy", "hlx_secured_object"}));
    EXPECT_FALSE(read->securedRef->commitPending());
    EXPECT_EQ(stored("hlx_secured_object", "DOM_MEMBERSHIPS_REF", recordKey), "9");
    EXPECT_EQ(stored("tftp_policy", "NAME", policyKey), "second");
}

// Whether the policy's commit, refresh, rollback and removal reach its loaded, changed record: only
// through an owning reference.
TEST_F(References, WithoutOwningNothingOfTheSourceReachesTheTarget) {
    for (const bool owning : {false, true}) {
        SCOPED_TRACE(owning ? "owning" : "not owning");
        const auto [policyKey, recordKey] = storePolicy("p", 7);
        std::unique_ptr<TstPolicy> read = reread(policyKey, owning);
        read->securedRef->setCascade(true);
        TstSecuredRecord* record = &*(*read->securedRef->pointer());
        record->memberships = 11;
        read->name = "changed";
        const int32_t reached = owning ? 1 : 0;

        recorder().reset();
        read->commit(2, 6);
        EXPECT_EQ(callsNaming("commitRecord", "hlx_secured_object"), reached);
        EXPECT_EQ(stored("hlx_secured_object", "DOM_MEMBERSHIPS_REF", recordKey), owning ? "11" : "7");
        recorder().reset();
        read->refresh(2, 6);
        EXPECT_EQ(callsNaming("refreshRecord", "hlx_secured_object"), reached);
        recorder().reset();
        read->rollback(2, 6);
        EXPECT_EQ(callsNaming("rollbackRecord", "hlx_secured_object"), reached);
        read->remove();
        EXPECT_EQ(record->isRemoved(), owning);
    }
}

TEST_F(References, RemovingAnOwnerWithAnOwningCascadingReferenceDeletesTheTargetRowAtTheCommit) {
    const auto [policyKey, recordKey] = storePolicy("gone", 7);
    const auto [keptKey, keptRecordKey] = storePolicy("kept", 8);
    std::unique_ptr<TstPolicy> read = reread(policyKey);
    read->securedRef->setCascade(true);
    read->remove();
    EXPECT_EQ(rows("hlx_secured_object"), 2);
    read->commit(2, 6);
    EXPECT_EQ(stored("tftp_policy", "PK", policyKey), "<none>");
    EXPECT_EQ(stored("hlx_secured_object", "PK", recordKey), "<none>");
    EXPECT_EQ(stored("hlx_secured_object", "PK", keptRecordKey), std::to_string(keptRecordKey));
    EXPECT_EQ(rows("tftp_policy"), 1);
}

TEST_F(References, AnIdentifierOfTheUndefinedPrototypeTakesTheForeignKeysAndAnotherOneIsRefused) {
    const TstPolicy unset(db->controller(), true);
    EXPECT_EQ(unset.securedRef->ref().id().topLevel().prototypeName(), "undefined");
    std::unique_ptr<TstPolicy> plain = db->create<TstPolicy>();
    plain->commit(2, 6);
    EXPECT_EQ(plain->securedRef->ref().id().topLevel().prototypeName(), "hlx_secured_object");
    EXPECT_EQ(stored("tftp_policy", "SECURED_REF", plain->pk()), "-1");

    std::unique_ptr<TstPolicy> policy = db->create<TstPolicy>();
    policy->securedRef.reset();
    policy->securedRef = std::make_unique<TstPolicy::ref_t>(
        "SECURED_REF", TstPolicy::kTable, CPrstID("TstSecuredRecord", false, CPrstSimpleID("hlx_keyvalues", 4)),
        policy.get(), true);
    policy->name = "refused";
    const hlx::CException e = prstFailure<14>([&] { policy->commit(2, 6); });
    expectTemplateFailure(e, "Cannot update from foreign key.",
                          "Input id prototype 'hlx_keyvalues' does not match foreign key prototype "
                          "'hlx_secured_object'.",
                          "CPrstRefAttr<SRC_CLASS,REF_CLASS,SRC_TYPE,DEST_PTR>::CPrstRefAttr", "CPrstRefAttr");
    EXPECT_EQ(e.object(), policy->securedRef.get());
    EXPECT_EQ(rows("tftp_policy"), 1);
}
