/*
 * Opens named SQL statements on tables of a test database, runs them with arguments given as text
 * and compares the keys, records or failure texts that come back. Opening fills the placeholders,
 * checks that the text is one reading statement with a mark for each argument name, and keeps it
 * under its table and name. Running looks it up by that pair, converts the arguments to their
 * declared types and binds them. The statements belong to one facade and its open connection, so
 * another facade does not see them and closing drops them.
 */
#include "sqlite_statement_test.h"

#include <string>
#include <vector>

using sqlite_test::LONG_TYPE;
using sqlite_test::STRING_TYPE;
using sqlite_test::Statements;
using keys_t = std::vector<int64_t>;

namespace {
// The order by key makes the result comparable with a fixed list of keys; without it SQLite
// promises no order.
const std::string BY_NAME = "SELECT T.* FROM <<TABLE>> T WHERE T.NAME = ? ORDER BY T.PK";
} // namespace

TEST_F(Statements, AStatementByNameRunsOnEveryTableWithNames) {
    for (const char* table : {"hlx_domains", "hlx_domain_groups", "tftp_policy"}) {
        SCOPED_TRACE(table);
        // Two rows share the name b, so the lookup has to return more than one record, and the
        // rows before and after them must stay out.
        sql(std::string("INSERT INTO ") + table + " (PK, NAME) VALUES (1, 'a'), (2, 'b'), (3, 'b'), (4, 'c')");
        EXPECT_FALSE(has(table, "by_name"));
        ASSERT_TRUE(open(table, "by_name", BY_NAME, "NAME", STRING_TYPE)) << host.takeFailure();
        EXPECT_TRUE(has(table, "by_name"));
        CDBResultList records;
        ASSERT_TRUE(fast(table, "by_name", "NAME=b", 50, records)) << host.takeFailure();
        EXPECT_EQ(sqlite_test::keysOf(records), (keys_t{2, 3}));
        for (const CDBResultPtr& record : records) {
            EXPECT_EQ(record->prototype()->name(), table);
            EXPECT_EQ(record->get("NAME"), "b");
            EXPECT_TRUE(record->hasData());
            EXPECT_FALSE(record->isModified());
        }
        // Bound, never spliced: the text is one literal.
        EXPECT_EQ(fastKeys(table, "by_name", "NAME=x' OR '1'='1", 50), keys_t{});
        // Runs the same open statement once more after a run without rows, so it has to be reset
        // and bound anew between runs.
        EXPECT_EQ(fastKeys(table, "by_name", "NAME=c", 50), (keys_t{4}));
    }
}

// The shape of the link attributes' lookup "link2many.src.ref_name".
TEST_F(Statements, ALinkLookupFindsTheLinksOfOneOwner) {
    // Row 2 differs from the wanted links in the owner and row 3 in the attribute name. A lookup
    // that ignored either mark would return one row too many.
    sql("INSERT INTO hlx_role_links (PK, SRC_ATTR_NAME, SRC_ATTR_REF, DEST_ATTR_REF) VALUES "
        "(1, 'CAPABILITIES', 7, 11), (2, 'CAPABILITIES', 8, 12), (3, 'OTHER', 7, 13), (4, 'CAPABILITIES', 7, 14)");
    // Names and types are two comma-separated lists that go with the marks by position: the first
    // mark takes SRC_ATTR_NAME as a string, the second SRC_ATTR_REF as a number.
    ASSERT_TRUE(open("hlx_role_links", "link2many.src.ref_name",
                     "SELECT T.* FROM <<TABLE>> T WHERE T.SRC_ATTR_NAME = ? AND T.SRC_ATTR_REF = ? ORDER BY T.PK",
                     "SRC_ATTR_NAME,SRC_ATTR_REF", STRING_TYPE + "," + LONG_TYPE))
        << host.takeFailure();
    CDBResultList records;
    ASSERT_TRUE(fast("hlx_role_links", "link2many.src.ref_name", "SRC_ATTR_NAME=CAPABILITIES\nSRC_ATTR_REF=7", 50,
                     records))
        << host.takeFailure();
    EXPECT_EQ(sqlite_test::keysOf(records), (keys_t{1, 4}));
    EXPECT_EQ(records.at(1)->get("DEST_ATTR_REF"), "14");
}

TEST_F(Statements, StatementsThatCannotRunAreRefusedWithTheReason) {
    // The attach case names this file, which attaching and using it could create; its absence is
    // checked after the loop.
    const std::string attached = temp.file("other.db");
    struct Case {
        const char* what;
        std::string text;
        std::string argNames;
        std::string argTypes;
        std::string failure;
    };
    // Cases without argument names still pass a type, and the failure then counts 0 arguments, so
    // the names decide the count and not the types. The case that starts with WITH shows that the
    // first word of a text is not enough to tell a read from a write.
    const std::vector<Case> cases = {
        {"a placeholder left", "SELECT T.* FROM <<TABLE>> T WHERE <<DOMAIN_ID>>", "", STRING_TYPE,
         "Statement 'refused' uses the unknown placeholder '<<DOMAIN_ID>>'. (No such placeholder.)"},
        {"two statements", "SELECT T.* FROM <<TABLE>> T; SELECT 1", "", STRING_TYPE,
         "Statement 'refused' is not one statement that only reads. (The text holds more than one statement.)"},
        {"a write", "UPDATE <<TABLE>> SET NAME = 'x'", "", STRING_TYPE,
         "Statement 'refused' is not one statement that only reads. (It writes to the table 'tftp_policy'.)"},
        {"a write inside a select", "WITH gone AS (SELECT 1) DELETE FROM <<TABLE>>", "", STRING_TYPE,
         "Statement 'refused' is not one statement that only reads. (It writes to the table 'tftp_policy'.)"},
        {"a pragma that sets a value", "PRAGMA journal_mode = DELETE", "", STRING_TYPE,
         "Statement 'refused' is not one statement that only reads. (It runs the pragma 'journal_mode'.)"},
        {"an attach", "ATTACH DATABASE '" + attached + "' AS other", "", STRING_TYPE,
         "Statement 'refused' is not one statement that only reads. (It attaches or detaches a database.)"},
        {"a transaction", "BEGIN IMMEDIATE", "", STRING_TYPE,
         "Statement 'refused' is not one statement that only reads. (It begins or ends a transaction.)"},
        {"two names for one mark", BY_NAME, "NAME,DESCRIPTION", STRING_TYPE + "," + STRING_TYPE,
         "Statement 'refused' has 2 arguments but 1 marks. (Each argument name takes one mark.)"},
        {"a mark without a name", BY_NAME, "", STRING_TYPE,
         "Statement 'refused' has 0 arguments but 1 marks. (Each argument name takes one mark.)"},
        {"a column twice", "SELECT T.*, T.NAME FROM <<TABLE>> T", "", STRING_TYPE,
         "Statement 'refused' returns the column 'NAME' twice. (A record holds each column once.)"},
        {"a syntax error", "SELECT T.* FORM <<TABLE>> T", "", STRING_TYPE,
         "Cannot compile statement 'refused' for table 'tftp_policy'. (near \"FORM\": syntax error)"},
        {"no text", "", "", STRING_TYPE,
         "Cannot compile statement 'refused' for table 'tftp_policy'. (the statement text is empty)"},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.what);
        EXPECT_FALSE(open("tftp_policy", "refused", refused.text, refused.argNames, refused.argTypes));
        EXPECT_EQ(host.takeFailure(), refused.failure);
        EXPECT_FALSE(has("tftp_policy", "refused"));
    }
    // Nothing of them ran.
    EXPECT_FALSE(sqlite_test::exists(attached));
    EXPECT_EQ(CSQLiteConnection(database()).text("PRAGMA journal_mode"), "wal");
    EXPECT_FALSE(open("no_such_table", "by_name", BY_NAME, "NAME", STRING_TYPE));
    EXPECT_NE(host.takeFailure().find("Table 'no_such_table' does not exist"), std::string::npos);
}

TEST_F(Statements, ArgumentsMustBeThereAndNumbersMustBeNumbers) {
    sql("INSERT INTO tftp_policy (PK, NAME) VALUES (1, 'a'), (2, 'b')");
    ASSERT_TRUE(open("tftp_policy", "by_name", BY_NAME, "NAME", STRING_TYPE)) << host.takeFailure();
    ASSERT_TRUE(open("tftp_policy", "by_key", "SELECT T.* FROM <<TABLE>> T WHERE T.PK = ?", "PK", LONG_TYPE))
        << host.takeFailure();
    // Compares the integer key with a real number, so that a fraction lost on the way to the
    // statement would change the result.
    ASSERT_TRUE(open("tftp_policy", "by_real", "SELECT T.* FROM <<TABLE>> T WHERE T.PK < ?", "LIMIT_VALUE",
                     "[__DB_TYPE_DOUBLE__]"))
        << host.takeFailure();

    CDBResultList records;
    // The text that an absent key reads as is never bound.
    EXPECT_FALSE(fast("tftp_policy", "by_name", "OTHER=b", 50, records));
    EXPECT_EQ(host.takeFailure(), "Argument 'NAME' of statement 'by_name' is missing. (No such argument.)");
    // The value 2x must not be read as 2, which would find a row, and the last value is above
    // 9223372036854775807, the largest 64-bit signed integer.
    for (const char* value : {"abc", "", "2x", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(fast("tftp_policy", "by_key", std::string("PK=") + value, 50, records));
        EXPECT_EQ(host.takeFailure(), "Argument 'PK' of statement 'by_key' is not a number. (Its type is a number.)");
    }
    // Common number parsers accept nan, but SQLite stores it as NULL, and a comparison with NULL
    // matches no row. Without the refusal the caller would get an empty result in place of an
    // error.
    EXPECT_FALSE(fast("tftp_policy", "by_real", "LIMIT_VALUE=nan", 50, records));
    EXPECT_EQ(host.takeFailure(),
              "Argument 'LIMIT_VALUE' of statement 'by_real' is not a number. (Its type is a number.)");
    // The list was passed to each refused call above, and none of them added a record.
    EXPECT_TRUE(records.empty());

    // Names of arguments match without regard to case, as the query's keys do.
    EXPECT_EQ(fastKeys("tftp_policy", "by_name", "name=b", 50), (keys_t{2}));
    EXPECT_EQ(fastKeys("tftp_policy", "by_key", "PK=2", 50), (keys_t{2}));
    // Key 1 is below 1.5 and key 2 is not. Cut down to 1, the limit would find nothing.
    EXPECT_EQ(fastKeys("tftp_policy", "by_real", "LIMIT_VALUE=1.5", 50), (keys_t{1}));
    EXPECT_FALSE(fast("tftp_policy", "not_opened", "", 50, records));
    EXPECT_EQ(host.takeFailure(),
              "Statement 'not_opened' is not open for table 'tftp_policy'. (No such statement.)");
}

TEST_F(Statements, OpeningANameAgainKeepsTheFirstStatement) {
    // The two rows swap name and description, so the statements give different answers for the
    // value a: by name it is row 1, by description row 2.
    sql("INSERT INTO tftp_policy (PK, NAME, DESCRIPTION) VALUES (1, 'a', 'b'), (2, 'b', 'a')");
    ASSERT_TRUE(open("tftp_policy", "lookup", BY_NAME, "NAME", STRING_TYPE)) << host.takeFailure();
    EXPECT_TRUE(open("tftp_policy", "lookup", "SELECT T.* FROM <<TABLE>> T WHERE T.DESCRIPTION = ?", "DESCRIPTION",
                     STRING_TYPE))
        << host.takeFailure();
    // Succeeds although the text would not compile, so for a name that is already open the new
    // text is not looked at.
    EXPECT_TRUE(open("tftp_policy", "lookup", "not even SQL"));
    EXPECT_EQ(fastKeys("tftp_policy", "lookup", "NAME=a", 50), (keys_t{1}));
    // Another table's statement of the same name is its own.
    EXPECT_FALSE(has("hlx_domains", "lookup"));
}

TEST_F(Statements, AFacadeSeesOnlyItsOwnStatements) {
    ASSERT_TRUE(open("tftp_policy", "by_name", BY_NAME, "NAME", STRING_TYPE)) << host.takeFailure();
    // A second facade beside the fixture's own, with no statement opened on it.
    sqlite_test::facade_t other = opened();
    CDBTagSpecs specs("by_name", 1);
    EXPECT_FALSE(other->hasStatement("tftp_policy", specs));
    CDBQuerySpec query;
    query.setTarget("by_name");
    query.setArgument("NAME", "a");
    CDBResultList records;
    EXPECT_FALSE(other->fastSelect(query, records, 2, 0, 50, "tftp_policy", 2));
    EXPECT_EQ(host.takeFailure(), "Statement 'by_name' is not open for table 'tftp_policy'. (No such statement.)");
    EXPECT_TRUE(has("tftp_policy", "by_name"));

    // Closing takes the statements with the connection.
    db->close();
    EXPECT_FALSE(has("tftp_policy", "by_name"));
    // Drops any failure text left by the calls on the closed facade, so that a message printed
    // below belongs to the new open.
    host.takeFailure();
    ASSERT_TRUE(db->open("", temp.path(), 23, false)) << host.takeFailure();
    // Opening the database again does not bring statements back; a caller has to open them anew.
    EXPECT_FALSE(has("tftp_policy", "by_name"));
}

TEST_F(Statements, ThePlaceholdersAreFilledFromTheTable) {
    // The row names its own table in SRC_TABLE, so the condition matches it once the placeholder
    // in the quotes has become hlx_address. The other placeholders stand in quotes too, which
    // returns their filled text as column values. Their question marks are then plain text to
    // SQLite and need no argument names.
    sql("INSERT INTO hlx_address (PK, ADDR, SRC_PK, SRC_TABLE) VALUES (1, '10.0.0.1', 5, 'hlx_address')");
    // Every written column, the key left out, in the table's order.
    ASSERT_TRUE(open("hlx_address", "fields",
                     "SELECT T.PK, '<<FIELD_NAMES>>' AS NAMES, '<<FIELDS>>' AS PAIRS, '<<FIELD_VALUES>>' AS MARKS, "
                     "'<<UPPER_TABLE>>' AS UPPER_NAME FROM <<TABLE>> T WHERE T.SRC_TABLE = '<<TABLE>>'"))
        << host.takeFailure();
    CDBResultList records;
    ASSERT_TRUE(fast("hlx_address", "fields", "", 50, records)) << host.takeFailure();
    ASSERT_EQ(records.size(), 1);
    // A record holds the columns of the result, no others.
    EXPECT_EQ(records.at(0)->string(), hlx::CStringMap("PK=1\nNAMES=ADDR,SRC_PK,SRC_TABLE\n"
                                                       "PAIRS=ADDR=?,SRC_PK=?,SRC_TABLE=?\nMARKS=?,?,?\n"
                                                       "UPPER_NAME=HLX_ADDRESS")
                                           .string());
}

// An instance of a template statement for three domains, as the statement generator writes it.
TEST_F(Statements, ATemplateInstanceFindsTheRowsOfExactlyItsDomains) {
    sql("INSERT INTO tftp_policy (PK, NAME) VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e')");
    // Policy 4 is in domains 3 and 7. The last entry has the key of policy 3 but belongs to
    // another table, so it must not put that policy into domain 3. Domain -1 is stored signed,
    // while its table prefix is the same 32 bits read unsigned, 4294967295.
    sql("INSERT INTO hlx_domain_id (PK, DOMAIN_ID, SRC_PK, SRC_TABLE) VALUES "
        "(1, 3, 1, '3_tftp_policy'), (2, 7, 2, '7_tftp_policy'), (3, 9, 3, '9_tftp_policy'), "
        "(4, 3, 4, '3_tftp_policy'), (5, 7, 4, '7_tftp_policy'), (6, -1, 5, '4294967295_tftp_policy'), "
        "(7, 3, 3, '3_hlx_domains')");
    // EXISTS returns a policy once however many of its domains match; a join would return policy 4
    // twice.
    const std::string text = "SELECT T.* FROM <<TABLE>> T WHERE EXISTS (SELECT 1 FROM hlx_domain_id I WHERE "
                             "I.SRC_PK = T.PK AND  I.DOMAIN_ID IN ( ?,?,? ) AND I.SRC_TABLE IN ( ?,?,? )  ) "
                             "ORDER BY T.PK";
    // The value -1 has to reach the statement as -1 despite the unsigned type, because the stored
    // column holds -1 and SQLite would not find it equal to 4294967295.
    const std::string uint32 = "[__DB_TYPE_UINT32__]";
    ASSERT_TRUE(open("tftp_policy", "policy.domains_3", text,
                     "DOMAIN_ID_1,DOMAIN_ID_2,DOMAIN_ID_3,SRC_TABLE_1,SRC_TABLE_2,SRC_TABLE_3",
                     uint32 + "," + uint32 + "," + uint32 + "," + STRING_TYPE + "," + STRING_TYPE + "," + STRING_TYPE))
        << host.takeFailure();
    // Policy 1 matches through domain 3, policy 2 through 7, policy 4 through both and policy 5
    // through -1. Policy 3 stays out: domain 9 is not asked for, and 3_hlx_domains is not among
    // the table values.
    EXPECT_EQ(fastKeys("tftp_policy", "policy.domains_3",
                       "DOMAIN_ID_1=3\nDOMAIN_ID_2=7\nDOMAIN_ID_3=-1\nSRC_TABLE_1=3_tftp_policy\n"
                       "SRC_TABLE_2=7_tftp_policy\nSRC_TABLE_3=4294967295_tftp_policy",
                       50),
              (keys_t{1, 2, 4, 5}));
    // Fewer domains than marks are passed by repeating one. A duplicate in an IN list changes
    // nothing, so this asks for domain 9 alone.
    EXPECT_EQ(fastKeys("tftp_policy", "policy.domains_3",
                       "DOMAIN_ID_1=9\nDOMAIN_ID_2=9\nDOMAIN_ID_3=9\nSRC_TABLE_1=9_tftp_policy\n"
                       "SRC_TABLE_2=9_tftp_policy\nSRC_TABLE_3=9_tftp_policy",
                       50),
              (keys_t{3}));
}
