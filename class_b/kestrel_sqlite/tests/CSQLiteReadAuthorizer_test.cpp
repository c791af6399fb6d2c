#include "kestrel_sqlite/CSQLiteReadAuthorizer.h"

#include "kestrel_sqlite/CSQLiteSchema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

namespace {
class ReadAuthorizer : public ::testing::Test {
protected:
    ReadAuthorizer() { connection.execute(schemaText()); }

    // The refusal's text, "<compiled>" when the text compiles, or SQLite's own failure.
    std::string compiled(const std::string& sql, CSQLiteReadAuthorizer::column_rule_t rule = nullptr) {
        try {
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
    EXPECT_EQ(compiled("SELECT T.* FROM hlx_user_accounts T WHERE T.NAME = ?"), "<compiled>");
    EXPECT_EQ(compiled("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) "
                       "SELECT upper(T.NAME), n.i FROM hlx_domains T, n"),
              "<compiled>");
    EXPECT_EQ(compiled("SELECT 1; -- only a comment follows\n;"), "<compiled>");
    EXPECT_EQ(compiled("INSERT INTO hlx_domains (NAME) VALUES ('x')"), "refused: It writes to the table 'hlx_domains'.");
    EXPECT_EQ(compiled("CREATE TABLE x (a)"), "refused: It changes the schema.");
    EXPECT_EQ(compiled("REINDEX"), "refused: It does more than read.");
    EXPECT_EQ(compiled("PRAGMA foreign_keys"), "refused: It runs the pragma 'foreign_keys'.");
    EXPECT_EQ(compiled("SELECT 1; SELECT 2"), "refused: The text holds more than one statement.");
    EXPECT_EQ(compiled("SELECT 1; garbage"), "refused: The text holds more than one statement.");
    EXPECT_EQ(compiled("SELECT * FROM no_such_table"), "failed: no such table: no_such_table");
}

// The rule that a further guard adds for the columns that must not be read.
TEST_F(ReadAuthorizer, AColumnRuleRefusesTheColumnsItNames) {
    const auto noPasswords = [](const std::string& table, const std::string& column) {
        return !(table == "hlx_user_accounts" && column == "PASS");
    };
    EXPECT_EQ(compiled("SELECT T.NAME FROM hlx_user_accounts T", noPasswords), "<compiled>");
    EXPECT_EQ(compiled("SELECT T.NAME FROM hlx_user_accounts T WHERE T.PASS LIKE 'a%'", noPasswords),
              "refused: It reads the column 'hlx_user_accounts.PASS'.");
    EXPECT_EQ(compiled("SELECT * FROM hlx_user_accounts", noPasswords),
              "refused: It reads the column 'hlx_user_accounts.PASS'.");
}

TEST_F(ReadAuthorizer, LeavesTheConnectionAsItWasOnceGone) {
    EXPECT_EQ(compiled("DELETE FROM hlx_domains"), "refused: It writes to the table 'hlx_domains'.");
    connection.execute("INSERT INTO hlx_domains (NAME) VALUES ('written')");
    EXPECT_EQ(connection.text("SELECT NAME FROM hlx_domains"), "written");
}
