#include "extended/escape_line_feeds.h"
#include "oodb_persistence/CPrstSelectArgs.h"
#include "standard/hlx_text.h"
#include "tftp_database/tests/query_sessions.h"
#include "tftp_database/tests/role_sessions.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace query_test;
using role_test::failureOf;

namespace {

// The values of the corpus of hostile argument values, decoded.
std::vector<std::string> hostileValues() {
    std::ifstream file(std::string(HLX_TEST_SOURCE_DIR) + "/../../../../class_a/test_support/sql/hostile_values.txt");
    EXPECT_TRUE(file.good());
    std::vector<std::string> values;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("@repeat ", 0) == 0) {
            const size_t blank = line.find(' ', 8);
            values.push_back(std::string(std::stoul(line.substr(8, blank - 8)), line.back()));
            continue;
        }
        values.push_back(hlx::process_control_chars(line));
    }
    return values;
}

// The keys of the policies that a statement selects with one value bound, run with SQLite directly;
// failed when SQLite refuses to run it (a LIKE pattern beyond its length limit).
std::set<std::string> boundKeys(const std::string& file, const std::string& sql, const std::string& value,
                                bool integer, bool& failed) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 30000);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    if (integer)
        sqlite3_bind_int64(statement, 1, std::strtoll(value.c_str(), nullptr, 10));
    else
        sqlite3_bind_text(statement, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    std::set<std::string> keys;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        keys.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    failed = step != SQLITE_DONE;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return keys;
}

class QueryValues : public QuerySessions {
protected:
    // The keys of the policies that a select through the session's proxy returns with the condition.
    std::set<std::string> selectedKeys(const std::string& condition) {
        CPrstTFTPPolicy& policies = db->sample<CPrstTFTPPolicy>("CPrstTFTPPolicy");
        CPrstSelectArgs args;
        std::unique_ptr<std::deque<CPrstTFTPPolicy*>> found(policies.select(condition, args, 6, 20, 1000));
        std::set<std::string> keys;
        for (CPrstTFTPPolicy* policy : *found) {
            keys.insert(std::to_string(keyOf(*policy)));
            delete policy;
        }
        return keys;
    }
    std::unique_ptr<CPrstSQLQuery> queryOf(const std::string& args, const std::string& whereTemplate) {
        std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
        query->fromString("name=q\ntag=t\nargs=" + args + "\nwhere_template=" + whereTemplate + "\n");
        return query;
    }
};

// Each value is data: where the where text is made, it selects what the value bound as a parameter
// selects, and no value makes the guard or SQLite refuse the text. A value that cannot be written
// fails with the refusal of its value, or of the number check for one that is no number.
TEST_F(QueryValues, NoHostileValueChangesWhatTheWhereTextSelects) {
    for (int i = 1; i <= 50; ++i)
        storedPolicy(*db, "p" + std::to_string(i));
    const std::string file = host.folder.file("kestrel.db");
    struct Template {
        std::string args, text, bound;
        bool integer;
    };
    const std::vector<Template> templates{
        {"name:string", "T.NAME like '[name]%'", "SELECT PK FROM tftp_policy T WHERE T.NAME like ? || '%'", false},
        {"name:string", "T.NAME = [name]", "SELECT PK FROM tftp_policy T WHERE T.NAME = ?", false},
        {"id:long", "T.OID >= [id]", "SELECT PK FROM tftp_policy T WHERE T.OID >= ?", true},
        {"id:long", "T.OID -[id] > 0", "SELECT PK FROM tftp_policy T WHERE T.OID - ? > 0", true},
    };
    const std::vector<std::string> values = hostileValues();
    ASSERT_GT(values.size(), 50u);
    int made = 0;
    for (const Template& t : templates) {
        std::unique_ptr<CPrstSQLQuery> query = queryOf(t.args, t.text);
        const std::string key = t.integer ? "q.id" : "q.name";
        for (const std::string& value : values) {
            SCOPED_TRACE(t.text + " with '" + hlx::escape_control_chars(value.substr(0, 40)) + "'");
            hlx::CStringMap arguments;
            arguments.set(key, value);
            std::string where;
            try {
                where = query->whereClause(arguments, "policy");
            } catch (hlx::CException& e) {
                const std::string message = e.message().formatted();
                const bool valueRefused = message.rfind("Unable to translate value '", 0) == 0;
                const bool noNumber = t.integer && message.rfind("Cannot deserialize number", 0) == 0;
                EXPECT_TRUE(valueRefused || noNumber) << message << " / " << e.reason().formatted();
                if (!t.integer) {
                    EXPECT_NE(value.find_first_of(std::string("\n\r\0", 3)), std::string::npos);
                }
                continue;
            }
            ++made;
            bool boundFailed = false;
            const std::set<std::string> bound = boundKeys(file, t.bound, value, t.integer, boundFailed);
            std::set<std::string> selected;
            try {
                selected = selectedKeys(where);
            } catch (hlx::CException& e) {
                EXPECT_TRUE(boundFailed) << where.substr(0, 200) << ": " << e.message().formatted() << " / "
                                         << e.reason().formatted();
                continue;
            }
            EXPECT_FALSE(boundFailed);
            EXPECT_EQ(selected, bound) << where.substr(0, 200);
        }
    }
    EXPECT_GT(made, 100);
}

TEST_F(QueryValues, AParameterInsideAQuotedNameOrACommentIsRefused) {
    storedPolicy(*db, "p1");
    for (const std::string& whereTemplate :
         {std::string("\"[name]\" = 1"), std::string("\\x22[name]\\x22 = 1"), std::string("T.NAME = `[name]`"),
          std::string("\\[[name]] = 1"), std::string("[x [name]] = 1"), std::string("T.NAME = 1 -- [name]"),
          std::string("T.NAME = 1 /* [name] */"), std::string("T.NAME = 1 /*/ [name] */")}) {
        SCOPED_TRACE(whereTemplate);
        std::unique_ptr<CPrstSQLQuery> query = queryOf("name:string", whereTemplate);
        hlx::CStringMap arguments;
        arguments.set("q.name", "x");
        hlx::CException e = failureOf([&] { query->whereClause(arguments, "policy"); });
        expectFailure(e, "Failed to create SQL where clause.",
                      "Parameter '[name]' must not stand inside a quoted name or a comment in '" +
                          hlx::escapeLineFeeds(query->whereClauseText()) + "'.",
                      "CPrstSQLQuery::_createWhereClause", "prst_generic");
    }
    // After a comment, a quoted name or a literal ends, the parameter is SQL's again.
    std::unique_ptr<CPrstSQLQuery> query = queryOf("name:string", "/* a */ \"N\" = '' || [name] || ''''");
    hlx::CStringMap arguments;
    arguments.set("q.name", "x");
    EXPECT_EQ(query->whereClause(arguments, "policy"), "/* a */ \"N\" = '' || 'x' || ''''");
}

// A template that reads a password, directly or through the columns that a NATURAL join or a USING
// list compares unseen by the guard's column rule, is refused by the back end with its reason; the
// words in a text are no join.
TEST_F(QueryValues, ASubqueryReadingPasswordsIsRefusedByTheBackEnd) {
    storedPolicy(*db, "p1");
    std::unique_ptr<CPrstTFTPPolicy> described = db->newPolicy();
    described->fromString("name=p2\ndescription=using");
    described->addTokenRoles(administratorToken());
    described->commit(2, 6);
    const std::string refused = "Condition refused for table 'tftp_policy'.";
    const std::string joins = "Joins by NATURAL or USING are not allowed.";
    const struct {
        std::string whereTemplate;
        std::string reason;
    } cases[] = {
        {"T.NAME = [name] OR T.NAME IN (SELECT U.PASS FROM hlx_user_accounts U)",
         "The column PASS of hlx_user_accounts cannot be read."},
        {"T.NAME = [name] AND EXISTS (SELECT 1 FROM hlx_user_accounts U NATURAL JOIN (SELECT 'x' AS PASS) V)", joins},
        {"T.NAME = [name] AND EXISTS (SELECT 1 FROM hlx_user_accounts U JOIN (SELECT 'x' AS PASS) V USING (PASS))",
         joins},
        {"T.NAME = [name] AND EXISTS (SELECT 1 FROM (SELECT 'x' AS PASS) V FULL JOIN hlx_user_accounts U "
         "USING (PASS) WHERE PASS LIKE 'x%')",
         joins},
        {"T.NAME = [name] AND EXISTS (SELECT 1 FROM hlx_user_accounts U nAtUrAl\tjoin (SELECT 1 AS PK) V)", joins},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whereTemplate);
        std::unique_ptr<CPrstSQLQuery> query = queryOf("name:string", c.whereTemplate);
        hlx::CStringMap arguments;
        arguments.set("q.name", "p1");
        const std::string where = query->whereClause(arguments, "policy");
        host.exceptionFacade()->clear();
        failureOf([&] { selectedKeys(where); });
        // The back end's refusal is the first failure of the select's stack.
        ASSERT_GT(host.exceptionFacade()->size(), 0u);
        hlx::CException& cause = host.exceptionFacade()->inner();
        EXPECT_EQ(cause.message().formatted(), refused);
        EXPECT_EQ(cause.reason().formatted(), c.reason);
        host.exceptionFacade()->clear();
    }
    std::unique_ptr<CPrstSQLQuery> query = queryOf("d:string", "T.DESCRIPTION = [d] OR T.NAME = 'natural'");
    hlx::CStringMap arguments;
    arguments.set("q.d", "using");
    EXPECT_EQ(selectedKeys(query->whereClause(arguments, "policy")),
              std::set<std::string>{std::to_string(keyOf(*described))});
}

} // namespace
