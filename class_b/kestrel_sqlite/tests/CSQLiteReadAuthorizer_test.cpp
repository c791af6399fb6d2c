/*
 * Compiles SQL through a temporary read authorizer on an in-memory database and compares the
 * outcome, flattened to one string, with the exact text expected. A statement passes, is refused
 * by the authorizer, or fails in SQLite itself, and the prefix of the string keeps the last two
 * apart. Later tests run SQL on the connection directly, to show what it still allows once the
 * authorizer is gone and what it refuses or limits by itself.
 */
#include "kestrel_sqlite/CSQLiteReadAuthorizer.h"

#include "kestrel_sqlite/CSQLiteSchema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

namespace {
class ReadAuthorizer : public ::testing::Test {
protected:
    // The tables must exist before anything compiles, since SQLite resolves names at compile time
    // and would otherwise report "no such table" in place of the expected result.
    ReadAuthorizer() { connection.execute(schemaText()); }

    // The refusal's text, "<compiled>" when the text compiles, or SQLite's own failure.
    std::string compiled(const std::string& sql, CSQLiteReadAuthorizer::column_rule_t rule = nullptr) {
        try {
            // The authorizer is a temporary, so it is destroyed at the end of this statement, or
            // while the exception unwinds. Nothing is stepped: a text that compiles is never run.
            CSQLiteReadAuthorizer(connection, std::move(rule)).compile(sql);
            return "<compiled>";
        } catch (const CSQLiteError& e) {
            return (CSQLiteReadAuthorizer::isRefusal(e) ? "refused: " : "failed: ") + std::string(e.what());
        }
    }

    CSQLiteConnection connection{":memory:", true};
};
} // namespace

TEST_F(ReadAuthorizer, AllowsReadingAndRefusesTheRest) {
    // The parameter stays unbound, which is fine because the statement is only compiled.
    EXPECT_EQ(compiled("SELECT T.* FROM hlx_user_accounts T WHERE T.NAME = ?"), "<compiled>");
    EXPECT_EQ(compiled("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) "
                       "SELECT upper(T.NAME), n.i FROM hlx_domains T, n"),
              "<compiled>");
    // A tail of comments, blanks and semicolons does not count as a second statement.
    EXPECT_EQ(compiled("SELECT 1; -- only a comment follows\n;"), "<compiled>");
    EXPECT_EQ(compiled("INSERT INTO hlx_domains (NAME) VALUES ('x')"), "refused: It writes to the table 'hlx_domains'.");
    EXPECT_EQ(compiled("CREATE TABLE x (a)"), "refused: It changes the schema.");
    EXPECT_EQ(compiled("REINDEX"), "refused: It does more than read.");
    EXPECT_EQ(compiled("PRAGMA foreign_keys"), "refused: It runs the pragma 'foreign_keys'.");
    EXPECT_EQ(compiled("SELECT 1; SELECT 2"), "refused: The text holds more than one statement.");
    // The tail is no valid SQL, yet the result is the refusal and not a syntax error.
    EXPECT_EQ(compiled("SELECT 1; garbage"), "refused: The text holds more than one statement.");
    EXPECT_EQ(compiled("SELECT * FROM no_such_table"), "failed: no such table: no_such_table");
}

// The rule that a further guard adds for the columns that must not be read.
TEST_F(ReadAuthorizer, AColumnRuleRefusesTheColumnsItNames) {
    // True lets the column be read, false refuses it.
    const auto noPasswords = [](const std::string& table, const std::string& column) {
        return !(table == "hlx_user_accounts" && column == "PASS");
    };
    EXPECT_EQ(compiled("SELECT T.NAME FROM hlx_user_accounts T", noPasswords), "<compiled>");
    // A column used only in the condition counts as read, though it is not in the result.
    EXPECT_EQ(compiled("SELECT T.NAME FROM hlx_user_accounts T WHERE T.PASS LIKE 'a%'", noPasswords),
              "refused: It reads the column 'hlx_user_accounts.PASS'.");
    EXPECT_EQ(compiled("SELECT * FROM hlx_user_accounts", noPasswords),
              "refused: It reads the column 'hlx_user_accounts.PASS'.");
}

TEST_F(ReadAuthorizer, LeavesTheConnectionAsItWasOnceGone) {
    EXPECT_EQ(compiled("DELETE FROM hlx_domains"), "refused: It writes to the table 'hlx_domains'.");
    // The same connection now accepts a write to the table that was just refused.
    connection.execute("INSERT INTO hlx_domains (NAME) VALUES ('written')");
    EXPECT_EQ(connection.text("SELECT NAME FROM hlx_domains"), "written");
}

// SQL from outside calls plain functions only: none that reads or changes the connection's state,
// loads code or makes a large value from nothing.
TEST_F(ReadAuthorizer, OnlyPlainFunctionsAreCalled) {
    // LIKE and CURRENT_TIMESTAMP are here because SQLite implements both as functions, so they
    // meet the function check too.
    EXPECT_EQ(compiled("SELECT upper(T.NAME), length(T.NAME), count(*), max(T.PK), group_concat(T.NAME), "
                       "date('now'), strftime('%s', T.NAME), CURRENT_TIMESTAMP, T.NAME LIKE 'a%', "
                       "coalesce(NULL, 1), printf('%d', 1), row_number() OVER () FROM hlx_domains T"),
              "<compiled>");
    for (const char* call : {"fts3_tokenizer('simple')", "load_extension('x')", "sqlite_version()",
                             "sqlite_compileoption_used('x')", "changes()", "total_changes()",
                             "last_insert_rowid()", "zeroblob(10)", "randomblob(10)", "RandomBlob(10)"}) {
        std::string name = std::string(call).substr(0, std::string(call).find('('));
        // The refusal gives the function's name in lower case, however the text spelled it.
        if (name == "RandomBlob")
            name = "randomblob";
        EXPECT_EQ(compiled("SELECT 1 FROM hlx_domains T WHERE " + std::string(call) + " IS NOT NULL"),
                  "refused: It calls the function '" + name + "'.");
    }
}

// What a refused text would have done, the connection does not do even when asked past the
// authorizer: it shows no tokenizer's address, keeps its tokenizers, and no value grows past the
// limit.
TEST_F(ReadAuthorizer, TheConnectionKeepsItsTokenizersAndBoundsItsValues) {
    EXPECT_EQ(connection.text("SELECT hex(fts3_tokenizer('simple'))"), "");
    try {
        connection.text("SELECT fts3_tokenizer('simple', x'4141414141414141')");
        ADD_FAILURE() << "the tokenizer was replaced";
    } catch (const CSQLiteError& e) {
        EXPECT_EQ(std::string(e.what()), "fts3tokenize disabled");
    }
    connection.execute("CREATE VIRTUAL TABLE temp.words USING fts3(body, tokenize=simple); "
                       "INSERT INTO temp.words VALUES ('tokens still split')");
    EXPECT_EQ(connection.integer("SELECT count(*) FROM temp.words WHERE body MATCH 'split'"), 1);

    // The limit is inclusive: a value of exactly this size is still made.
    EXPECT_EQ(connection.integer("SELECT length(zeroblob(" + std::to_string(CSQLiteConnection::kMaxValueBytes) + "))"),
              CSQLiteConnection::kMaxValueBytes);
    try {
        // Hex writes two characters per byte, so this asks for 2,000,000,000 characters.
        connection.integer("SELECT length(hex(zeroblob(1000000000)))");
        ADD_FAILURE() << "a gigabyte was made";
    } catch (const CSQLiteError& e) {
        // The low byte is the primary result code; the mask drops any extended code above it.
        EXPECT_EQ(e.code() & 0xff, SQLITE_TOOBIG) << e.what();
    }
    // Defensive: SQLite's own structures cannot be written even through a pragma.
    connection.execute("PRAGMA writable_schema = ON");
    EXPECT_THROW(connection.execute("UPDATE sqlite_schema SET sql = 'x' WHERE name = 'hlx_domains'"), CSQLiteError);
}
