#include "db_failure.h"
#include "oodb/CDBTagSpec.h"
#include "oodb/CDBTagSpecs.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using oodb_test::dbFailure;
using oodb_test::expectRaised;

namespace {
CDBAdapterInfo* newAdapterInfo(const std::string& templ) {
    auto* info = new CDBAdapterInfo;
    (*info)["placeholder_templ"] = hlx::CStringMap("templ=" + templ);
    (*info)["part1"] = hlx::CStringMap("column=NAME\ntype=[__DB_TYPE_STRING__]");
    return info;
}

CDBTagSpec selectSpec() {
    CDBTagSpec spec;
    spec.setStatementType(2);
    spec.setCursorClause(3);
    spec.setArgNames("PK");
    spec.setArgTypes("[__DB_TYPE_LONG__]");
    spec.setStatement("SELECT * FROM <<TABLE>> WHERE (PK = ?)");
    spec.setTransactionKind(4);
    spec.setCursorNumber(6);
    spec.setTableNumber(3);
    return spec;
}

void expectSameSpec(const CDBTagSpec& a, const CDBTagSpec& b) {
    EXPECT_EQ(a.statement(), b.statement());
    EXPECT_EQ(a.argNames(), b.argNames());
    EXPECT_EQ(a.argTypes(), b.argTypes());
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.cursorNumber(), b.cursorNumber());
    EXPECT_EQ(a.cursorClause(), b.cursorClause());
    EXPECT_EQ(a.statementType(), b.statementType());
    EXPECT_EQ(a.transactionKind(), b.transactionKind());
    EXPECT_EQ(a.tableNumber(), b.tableNumber());
}
} // namespace

TEST(CDBTagSpec, Defaults) {
    const CDBTagSpec spec;
    EXPECT_EQ(spec.cursorNumber(), -1);
    EXPECT_EQ(spec.cursorClause(), 3);
    EXPECT_EQ(spec.statementType(), 2);
    EXPECT_EQ(spec.tableNumber(), -1);
    EXPECT_EQ(spec.adapterInfo(), nullptr);
    EXPECT_EQ(spec.statement(), "");
    EXPECT_EQ(spec.argNames(), "");
    EXPECT_EQ(spec.argTypes(), "");
    EXPECT_EQ(spec.name(), "");

    const CDBTagSpecs holder;
    EXPECT_EQ(holder.name(), "");
    EXPECT_EQ(holder.serial(), 0);
    EXPECT_EQ(holder.spec().name(), "");
}

TEST(CDBTagSpec, CopiesAreDeepAndIndependent) {
    CDBTagSpec original = selectSpec();
    original.setName("FAST_SELECT_PK");
    original.setAdapterInfo(newAdapterInfo("a"));
    CDBTagSpec assigned;
    assigned.setAdapterInfo(newAdapterInfo("old"));
    {
        const CDBTagSpec copy(original);
        assigned = copy;
    }
    expectSameSpec(assigned, original);
    ASSERT_NE(assigned.adapterInfo(), nullptr);
    EXPECT_NE(assigned.adapterInfo(), original.adapterInfo());
    EXPECT_EQ(assigned.adapterInfo()->at("placeholder_templ").get("templ"), "a");

    original.adapterInfo()->at("placeholder_templ")["templ"] = "changed";
    EXPECT_EQ(assigned.adapterInfo()->at("placeholder_templ").get("templ"), "a");

    // Giving a spec the map it already holds keeps it.
    assigned.setAdapterInfo(assigned.adapterInfo());
    EXPECT_EQ(assigned.adapterInfo()->size(), 2u);
}

TEST(CDBTagSpecs, InsertFillsAFreeHolderOnce) {
    CDBTagSpecs holder("FAST_SELECT_PK", 3);
    EXPECT_EQ(holder.serial(), 3);
    CDBTagSpec first = selectSpec();
    first.setName("whatever");
    holder.insert("FAST_SELECT_PK", first);
    EXPECT_EQ(first.name(), "FAST_SELECT_PK");
    expectSameSpec(holder.spec(), first);

    for (const char* name : {"FAST_SELECT_PK", "OTHER"}) {
        CDBTagSpec second;
        second.setStatement("DELETE FROM <<TABLE>> WHERE PK = ?");
        const hlx::CException e = dbFailure<16>([&] { holder.insert(name, second); });
        expectRaised(e, std::string("Cannot insert precompiled statement '") + name + "'.",
                     "Another statement already exists called: 'FAST_SELECT_PK'.", "CDBTagSpecs::insert");
        EXPECT_EQ(e.object(), &holder);
        EXPECT_EQ(second.name(), "");
        expectSameSpec(holder.spec(), first);
    }
}

TEST(CDBTagSpecs, AdapterInfoOnlyUnderTheStoredName) {
    CDBTagSpecs free("FAST_SELECT_PK", 1);
    std::unique_ptr<CDBAdapterInfo> mine(newAdapterInfo("mine"));
    expectRaised(dbFailure<16>([&] { free.setAdapterInfo("FAST_SELECT_PK", mine.get()); }),
                 "Cannot set adapter info for tag 'FAST_SELECT_PK'.", "No such tag.", "CDBTagSpecs::setAdapterInfo");
    EXPECT_EQ(free.spec().adapterInfo(), nullptr);

    CDBTagSpecs holder("FAST_SELECT_PK", 1);
    CDBTagSpec spec = selectSpec();
    holder.insert("FAST_SELECT_PK", spec);
    expectRaised(dbFailure<16>([&] { holder.setAdapterInfo("fast_select_pk", mine.get()); }),
                 "Cannot set adapter info for tag 'fast_select_pk'.", "No such tag.", "CDBTagSpecs::setAdapterInfo");
    EXPECT_EQ(holder.spec().adapterInfo(), nullptr);
    // mine is still the caller's: the sanitizer build reports a double free otherwise.
    mine.reset();

    holder.setAdapterInfo("FAST_SELECT_PK", newAdapterInfo("first"));
    holder.setAdapterInfo("FAST_SELECT_PK", newAdapterInfo("second"));
    EXPECT_EQ(holder.spec().adapterInfo()->at("placeholder_templ").get("templ"), "second");
}

TEST(CDBTagSpecs, CopiesOutliveTheOriginal) {
    auto original = std::make_unique<CDBTagSpecs>("SELECT_WITH_PRIMARY_KEY", 8);
    CDBTagSpec spec = selectSpec();
    original->insert("SELECT_WITH_PRIMARY_KEY", spec);
    original->setAdapterInfo("SELECT_WITH_PRIMARY_KEY", newAdapterInfo("kept"));

    const CDBTagSpecs copy(*original);
    CDBTagSpecs assigned("other", 1);
    assigned = *original;
    const CDBAdapterInfo* before = original->spec().adapterInfo();
    original.reset();

    const CDBTagSpecs* const holders[] = {&copy, &assigned};
    for (const CDBTagSpecs* holder : holders) {
        EXPECT_EQ(holder->name(), "SELECT_WITH_PRIMARY_KEY");
        EXPECT_EQ(holder->serial(), 8);
        expectSameSpec(holder->spec(), spec);
        ASSERT_NE(holder->spec().adapterInfo(), nullptr);
        EXPECT_NE(holder->spec().adapterInfo(), before);
        EXPECT_EQ(holder->spec().adapterInfo()->size(), 2u);
        EXPECT_EQ(holder->spec().adapterInfo()->at("placeholder_templ").get("templ"), "kept");
        EXPECT_EQ(holder->spec().adapterInfo()->at("part1").get("column"), "NAME");
    }
}

TEST(CDBTagSpecs, SelfAssignmentChangesNothing) {
    CDBTagSpecs holder("SELECT_WITH_PRIMARY_KEY", 5);
    CDBTagSpec spec = selectSpec();
    holder.insert("SELECT_WITH_PRIMARY_KEY", spec);
    holder.setAdapterInfo("SELECT_WITH_PRIMARY_KEY", newAdapterInfo("same"));
    const CDBAdapterInfo* info = holder.spec().adapterInfo();

    CDBTagSpecs& alias = holder;
    holder = alias;
    EXPECT_EQ(holder.name(), "SELECT_WITH_PRIMARY_KEY");
    EXPECT_EQ(holder.serial(), 5);
    expectSameSpec(holder.spec(), spec);
    EXPECT_EQ(holder.spec().adapterInfo(), info);
    EXPECT_EQ(info->at("placeholder_templ").get("templ"), "same");
}
