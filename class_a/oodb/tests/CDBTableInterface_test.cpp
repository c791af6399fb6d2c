#include "db_failure.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBFieldType.h"
#include "table_fakes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace oodb_test;

namespace {

const std::string& templateText(const std::string& name) {
    for (const CDBStatementTemplate& statement : DEFAULT_STATEMENT_TEMPLATES())
        if (statement.name == name)
            return statement.text;
    static const std::string none;
    ADD_FAILURE() << "no template " << name;
    return none;
}

// "NAME=TOKEN" lines as a type map.
CDBTypeStringMap typeMap(const std::string& lines) {
    return CDBTypeStringMap(hlx::CStringMap(lines));
}

CDBTagSpec tagSpec(const std::string& text, int32_t clause, const std::string& argNames,
                   const std::string& argTypes = std::string(), int32_t statementType = 2) {
    CDBTagSpec spec;
    spec.setStatement(text);
    spec.setCursorClause(clause);
    spec.setArgNames(argNames);
    spec.setArgTypes(argTypes);
    spec.setStatementType(statementType);
    spec.setTransactionKind(3);
    return spec;
}

CDBTagSpec numbered(int32_t cursor, int32_t tableNumber) {
    CDBTagSpec spec;
    spec.setCursorNumber(cursor);
    spec.setTableNumber(tableNumber);
    return spec;
}

} // namespace

TEST(TableInterface, StatementNumbersCombineTheGroupWithTheCursorOrARunningCounter) {
    CTableHarness harness;
    auto proxy = harness.newProxy();
    CFakeTable& table = CTableHarness::table(*proxy);

    EXPECT_EQ(table.statementNumber(numbered(-1, 3)), 100000 * 3 + 1 + 100000000);
    for (int i = 2; i < 100000; ++i)
        table.statementNumber(numbered(-1, -1));
    // The 100000th automatic statement wraps the counter; the group stays 3.
    EXPECT_EQ(table.statementNumber(numbered(-1, -1)), 100000 * 3 + 100000000);
    EXPECT_EQ(table.statementNumber(numbered(-1, -1)), 100000 * 3 + 1 + 100000000);

    EXPECT_EQ(table.statementNumber(numbered(7, 2)), 200007);
    EXPECT_EQ(table.statementNumber(numbered(-1, -1)), 100000 * 2 + 2 + 100000000);

    // While no spec named a group, automatic numbers lie just below 100000000.
    auto fresh = harness.newProxy();
    EXPECT_EQ(CTableHarness::table(*fresh).statementNumber(numbered(-1, -1)), 99900001);
}

TEST(TableInterface, TheStatementTextAndFieldListThatReachPrepare) {
    struct Case {
        const char* title;
        std::string table;
        CDBTagSpec spec;
        std::string types;
        std::string text;
        std::string fields;
    };
    const std::string noKey = NO_KEY_DEFINED();
    const std::vector<Case> cases = {
        {"generator", "tftp_policy", tagSpec(templateText(NEXT_PK_FROM_GENERATOR()), 3, noKey), "",
         "SELECT NEXT VALUE FOR tftp_policy FROM RDB$GENERATORS WHERE (RDB$GENERATOR_NAME = 'TFTP_POLICY')", ""},
        {"both tables", "hosts", tagSpec(templateText(SELECT_PK_LOWER_BOUND()), 3, noKey), "",
         "SELECT * FROM hosts WHERE PK = (SELECT MIN(PK) FROM hosts)", ""},
        {"fields between blanks", "t", tagSpec("UPDATE <<TABLE>> SET <<FIELDS>> WHERE PK = ?", 2, "PK"),
         "name=S\npk=L\nb=S", "UPDATE t SET B=?,NAME=?,PK=?  WHERE PK = ?", "B,NAME,PK@PK"},
        {"names and values", "t", tagSpec(templateText(INSERT_ALL_FIELDS()), 2, noKey), "y=S\nx=L",
         "INSERT INTO t (X,Y ) VALUES (?,? )", "X,Y"},
        {"only the first occurrence", "t", tagSpec("<<FIELD_NAMES>>|<<FIELD_NAMES>>|<<FIELDS>>|<<FIELDS>>", 2, noKey),
         "x=L", "X |<<FIELD_NAMES>>|X=? |<<FIELDS>>", "X"},
        {"names without values list nothing", "t", tagSpec("(<<FIELD_NAMES>>)", 2, noKey), "x=L", "(X )", ""},
        {"clause 0 appends the names", "t", tagSpec("SELECT * FROM <<TABLE>> FOR UPDATE OF", 0, noKey), "pk=L\nname=S",
         "SELECT * FROM t FOR UPDATE OF NAME,PK", ""},
        {"clause 0 with a key", "t", tagSpec(templateText(SELECT_SINGLE_FOR_CURSOR()), 0, "PK"), "pk=L",
         "SELECT * FROM t WHERE (PK = ?) FOR UPDATE OF PK", "@PK"},
        {"clause 1 appends the own text", "t", tagSpec(templateText(DELETE_SHORT_USING_CURSOR()), 1, noKey), "",
         "DELETE FROM t WHERE CURRENT OF CURSOR_1", ""},
        {"clause 2 appends nothing", "t", tagSpec("SELECT 1", 2, noKey), "x=L", "SELECT 1", ""},
        {"two keys", "t", tagSpec(templateText(SELECT_PK_RANGE()), 3, PK_RANGE_NAMES()), "",
         "SELECT * FROM t WHERE (PK >= ? AND PK <= ?) ORDER BY PK ASC", "@PK_LOW,PK_HIGH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CTableHarness harness(c.table);
        auto proxy = harness.newProxy();
        CDBTableInterface* table = proxy->tableInterface();
        ASSERT_TRUE(table->create("S", c.spec, typeMap(c.types)));
        auto* statement = static_cast<CFakeTableStatement*>(table->statement("S"));
        ASSERT_NE(statement, nullptr);
        EXPECT_EQ(statement->preparedText, c.text);
        EXPECT_EQ(statement->preparedFields, c.fields);
        EXPECT_EQ(statement->preparedAppendMode, c.spec.cursorClause());
        EXPECT_EQ(statement->preparedOwnText, "CURSOR_1");
        EXPECT_EQ(statement->statementName, "S");
    }
}

TEST(TableInterface, TheListsFollowByteOrderAndTheNamesTheMapsOwnOrder) {
    CTableHarness harness;
    auto proxy = harness.newProxy();
    CDBTableInterface* table = proxy->tableInterface();
    // The setters keep names as given: "B" sorts before "a" by byte, after it without case.
    table->setSecondFieldMap(hlx::CStringMap(std::string("a=[__DB_TYPE_LONG__]\nB=[__DB_TYPE_STRING__]")));
    ASSERT_TRUE(table->create("S", tagSpec("SET <<FIELDS>> VALUES (<<FIELD_VALUES>>) <<FIELD_NAMES>>", 0, "PK"),
                              CDBTypeStringMap()));
    auto* statement = static_cast<CFakeTableStatement*>(table->statement("S"));
    EXPECT_EQ(statement->preparedText, "SET B=?,a=?  VALUES (?,? ) B,a  a,B");
    EXPECT_EQ(statement->preparedFields, "a,B@PK");
}

TEST(TableInterface, WithoutTypesTheStatementTypeChoosesTheFieldMap) {
    CTableHarness harness;
    auto proxy =
        harness.newProxy(typeMap("id=[__DB_TYPE_LONG__]\nName=[__DB_TYPE_STRING__]"), typeMap("pk=[__DB_TYPE_LONG__]"));
    CDBTableInterface* table = proxy->tableInterface();
    EXPECT_EQ(table->firstFieldMap().string(), "ID=[__DB_TYPE_LONG__]\nNAME=[__DB_TYPE_STRING__]\n");
    EXPECT_EQ(harness.tables->seen,
              std::vector<std::string>{"id=[__DB_TYPE_LONG__]\nName=[__DB_TYPE_STRING__]\n|pk=[__DB_TYPE_LONG__]\n"});
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {0, "SELECT ID,NAME"}, {3, "SELECT ID,NAME"}, {1, "SELECT PK"}, {2, "SELECT PK"}, {7, "SELECT PK"}};
    for (const auto& [type, text] : cases) {
        const std::string name = "S" + std::to_string(type);
        ASSERT_TRUE(table->create(name, tagSpec("SELECT", 0, NO_KEY_DEFINED(), "", type), CDBTypeStringMap()));
        auto* statement = static_cast<CFakeTableStatement*>(table->statement(name));
        EXPECT_EQ(statement->preparedText, text) << type;
        EXPECT_EQ(statement->kind, type);
    }
    // A given map wins, with its names in upper case.
    ASSERT_TRUE(
        table->create("given", tagSpec("SELECT", 0, NO_KEY_DEFINED(), "", 3), typeMap("zz=[__DB_TYPE_LONG__]")));
    EXPECT_EQ(static_cast<CFakeTableStatement*>(table->statement("given"))->preparedText, "SELECT ZZ");
}

TEST(TableInterface, TheTypeMapCarriesTheFunctionsAndTheKeysUpToTheShorterList) {
    CTableHarness harness;
    auto proxy = harness.newProxy();
    CDBTableInterface* table = proxy->tableInterface();
    const std::string types = "[__DB_TYPE_LONG__],[__DB_TYPE_STRING__]";
    ASSERT_TRUE(table->create("keys", tagSpec("SELECT", 2, "A,B,C", types), typeMap("x=[__DB_TYPE_TIME__]\nmax=own")));
    const CDBTypeStringMap& prepared = static_cast<CFakeTableStatement*>(table->statement("keys"))->preparedTypes;
    EXPECT_EQ(prepared.get("X"), "[__DB_TYPE_TIME__]");
    EXPECT_EQ(prepared.get("A"), "[__DB_TYPE_LONG__]");
    EXPECT_EQ(prepared.get("B"), "[__DB_TYPE_STRING__]");
    EXPECT_FALSE(prepared.exists("C"));
    EXPECT_EQ(prepared.get("MAX"), "[__DB_TYPE_ANY_NUMERIC__]");
    EXPECT_EQ(prepared.get("COUNT"), "[__DB_TYPE_NUMERIC__]");
    EXPECT_EQ(prepared.size(), SQL_FUNCTION_TYPES().size() + 3);

    ASSERT_TRUE(
        table->create("none", tagSpec("SELECT", 2, NO_KEY_DEFINED(), STRING_PARAMETER_TYPES()), CDBTypeStringMap()));
    auto* none = static_cast<CFakeTableStatement*>(table->statement("none"));
    EXPECT_EQ(none->preparedTypes.size(), SQL_FUNCTION_TYPES().size());
    EXPECT_EQ(none->preparedFields.find('@'), std::string::npos);
}

TEST(TableInterface, CreateRunsInTheInternalTransactionAndNumbersTheStatement) {
    CTableHarness harness;
    auto proxy = harness.newProxy();
    harness.script.take();
    CDBTagSpec spec = tagSpec("SELECT", 2, NO_KEY_DEFINED(), "", 3);
    spec.setTransactionKind(4);
    spec.setCursorNumber(9);
    spec.setTableNumber(3);
    ASSERT_TRUE(proxy->tableInterface()->create("S", spec, CDBTypeStringMap()));
    EXPECT_EQ(harness.script.take(), "begin 4 prepare S commit");
    auto* statement = static_cast<CFakeTableStatement*>(proxy->tableInterface()->statement("S"));
    EXPECT_EQ(statement->statementValue(), 1004);
    EXPECT_EQ(statement->number, 300009);
    EXPECT_EQ(statement->kind, 3);
    EXPECT_TRUE(proxy->tableInterface()->hasStatement("S"));
    EXPECT_FALSE(proxy->tableInterface()->hasStatement("s"));
    EXPECT_EQ(proxy->tableInterface()->statement("s"), nullptr);
}

TEST(TableInterface, ANameStoredTwiceIsLoggedAndKeepsTheFirstStatement) {
    CTableHarness harness;
    auto proxy = harness.newProxy();
    CDBTableInterface* table = proxy->tableInterface();
    CFakeTableStatement* first = addStatement(*proxy, "S");
    harness.logged();
    EXPECT_TRUE(table->create("S", tagSpec("OTHER", 2, NO_KEY_DEFINED()), CDBTypeStringMap()));
    EXPECT_EQ(harness.logged(), std::vector<std::string>{"4 oodb: Attempt to insert statement 'S' twice."});
    EXPECT_EQ(table->statement("S"), first);
    EXPECT_EQ(first->preparedText, "SELECT * FROM tftp_policy");
    EXPECT_EQ(harness.script.statements.made.load(), 2);
    EXPECT_EQ(harness.script.statements.destroyed.load(), 1);
}

TEST(TableInterface, AStatementThatDoesNotPrecompileIsRolledBackDeletedAndRefused) {
    CTableHarness harness;
    auto proxy = harness.newProxy();
    CDBTableInterface* table = proxy->tableInterface();
    addStatement(*proxy, "kept");
    harness.script.take();
    harness.script.prepareAnswer = false;

    hlx::CException e = dbFailure<5>(
        [&] { table->create("S", tagSpec("DELETE FROM <<TABLE>> WHERE CURRENT OF", 1, NO_KEY_DEFINED()), {}); });
    EXPECT_EQ(e.message().text(), "Unable to precompile statement 'DELETE FROM tftp_policy WHERE CURRENT OF "
                                  "CURSOR_1'.");
    EXPECT_EQ(e.reason().text(), "Illegal arguments.");
    EXPECT_EQ(e.where(), "CDBTableInterface::create");
    EXPECT_EQ(e.module(), "oodb");
    EXPECT_EQ(e.severity(), hlx::CException::info);
    EXPECT_EQ(harness.script.take(), "begin 3 prepare S rollback 1");
    EXPECT_EQ(harness.script.statements.alive(), 1);
    EXPECT_FALSE(table->hasStatement("S"));
    EXPECT_TRUE(table->hasStatement("kept"));
}

TEST(TableInterface, ABackEndThatMakesNoStatementIsRefusedBeforeTheInternalTransactionBegins) {
    CTableHarness harness;
    auto proxy = harness.newProxy();
    CDBTableInterface* table = proxy->tableInterface();
    harness.script.take();
    harness.script.makeNoStatement = true;

    hlx::CException e =
        dbFailure<13>([&] { table->create("S", tagSpec("SELECT * FROM <<TABLE>>", 2, NO_KEY_DEFINED()), {}); });
    expectRaised(e, "Cannot create statement for table 'tftp_policy'.", "The back end made no statement.",
                 "CDBTableInterface::create");
    EXPECT_EQ(harness.script.take(), "");
    EXPECT_FALSE(table->hasStatement("S"));

    harness.script.makeNoStatement = false;
    EXPECT_TRUE(table->create("S", tagSpec("SELECT * FROM <<TABLE>>", 2, NO_KEY_DEFINED()), {}));
    EXPECT_TRUE(table->hasStatement("S"));
}

TEST(TableInterface, DeletingAStatementFreesItAndAnUnknownNameIsRefused) {
    CTableHarness harness;
    auto proxy = harness.newProxy();
    CDBTableInterface* table = proxy->tableInterface();
    addStatement(*proxy, "A");
    addStatement(*proxy, "B");
    table->deleteStmnt("A");
    EXPECT_FALSE(table->hasStatement("A"));
    EXPECT_EQ(harness.script.statements.alive(), 1);

    expectRaised(dbFailure<7>([&] { table->deleteStmnt("A"); }), "Unable to find precompiled statement 'A'.",
                 "No such statement.", "CDBTableInterface::deleteStmnt");
    EXPECT_TRUE(table->hasStatement("B"));
    EXPECT_EQ(harness.script.statements.alive(), 1);
}

TEST(TableInterface, NumericKeysAreSoughtAsTextWithSixDecimals) {
    CTableHarness harness;
    auto proxy = harness.newProxy();
    CFakeTable& table = CTableHarness::table(*proxy);
    harness.script.take();
    harness.script.seekStatuses = {0, 2, 5};
    EXPECT_EQ(table.seek(42.0), 0);
    EXPECT_EQ(table.seekNext(-1.5), 2);
    EXPECT_EQ(table.seek(1e20), 5);
    EXPECT_EQ(harness.script.take(), "seek 42.000000 seekNext -1.500000 seek 100000000000000000000.000000");
}

TEST(TableInterface, FieldMapsAreEqualWhenTheSecondMapsHoldTheSameTokens) {
    CTableHarness harness;
    auto first = harness.newProxy();
    auto second = harness.newProxy();
    CDBTableInterface& a = *first->tableInterface();
    CDBTableInterface& b = *second->tableInterface();
    EXPECT_TRUE(a.fieldMapsEqual(b));

    const struct {
        std::string left;
        std::string right;
        bool equal;
    } cases[] = {
        {"PK=[__DB_TYPE_LONG__]", "", false},
        {"PK=[__DB_TYPE_LONG__]\nNAME=[__DB_TYPE_STRING__]", "PK=[__DB_TYPE_LONG__]", false},
        {"PK=[__DB_TYPE_LONG__]\nNAME=[__DB_TYPE_STRING__]", "name=[__DB_TYPE_STRING__]\npk=[__DB_TYPE_LONG__]", true},
        {"PK=[__DB_TYPE_LONG__]", "PK=[__DB_TYPE_long__]", false},
        {"PK=[__DB_TYPE_LONG__]", "ID=[__DB_TYPE_LONG__]", false},
    };
    for (const auto& c : cases) {
        a.setSecondFieldMap(hlx::CStringMap(c.left));
        b.setSecondFieldMap(hlx::CStringMap(c.right));
        EXPECT_EQ(a.fieldMapsEqual(b), c.equal) << c.left << " / " << c.right;
        EXPECT_EQ(b.fieldMapsEqual(a), c.equal) << c.right << " / " << c.left;
    }
}
