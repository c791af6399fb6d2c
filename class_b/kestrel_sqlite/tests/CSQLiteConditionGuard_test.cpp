/*
 * Feeds hostile and harmless condition, sort and join texts to the SQLite facade and checks what
 * comes of them. The first test compares a dump of the whole database after each hostile text with
 * one taken at the start, so that a text that did run shows even if its message is the expected
 * one. The second is the counterweight: texts that merely look suspicious, and the SQL that
 * conditions may use, must select exact keys. The last opens a facade of its own with a short time
 * limit and pages through it after two stopped queries.
 */
#include "condition_select_test.h"

#include "kestrel_sqlite/CSQLiteFacade.h"
#include "oodb/CDBException.h"

#include <chrono>
#include <sys/resource.h>

using sqlite_test::ConditionSelects;
using sqlite_test::keys_t;

namespace {
// The start of a refusal; the cases append the reason in parentheses, so the blank at the end is
// part of the compared message.
const std::string kRefused = "Condition refused for table 'tftp_policy'. ";

// Supplies the rows that the tests' expected keys rest on, and the two measures, contents and peak
// memory, that are taken before and after the hostile texts.
class Guard : public ConditionSelects {
protected:
    Guard() {
        // The first two names hold a closing parenthesis and a comment mark as plain data, which a
        // check that ignored quotes would refuse. The plain names 'a' and 'b' are there for the
        // comparisons by value.
        sql("INSERT INTO tftp_policy (PK, NAME) VALUES (1, 'a)b'), (2, 'x--y'), (3, 'a'), (4, 'b')");
        sql("INSERT INTO hlx_user_accounts (PK, NAME, PASS) VALUES (1, 'admin', 'enciphered-a'), "
            "(2, 'op', 'enciphered-b')");
        // Ties the policy with key 4, and no other, to domain 3; the domain conditions below
        // therefore expect just that key.
        sql("INSERT INTO hlx_domain_id (PK, DOMAIN_ID, SRC_PK, SRC_TABLE) VALUES (1, 3, 4, '3_tftp_policy')");
    }

    // The most memory the process has held so far, in bytes.
    static int64_t peakMemory() {
        // Linux gives ru_maxrss in KiB, hence the factor. It is a high-water mark that does not
        // fall when memory is freed, so a brief huge allocation still shows afterwards.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<int64_t>(usage.ru_maxrss) * 1024;
    }

    // Every row of every table, in key order.
    std::string contents() {
        // Reads past the facade through a connection of its own: it sees what is committed, and
        // the PASS column too, so a changed password would alter the dump.
        CSQLiteConnection connection(database());
        std::string all;
        CSQLiteStatement tables(connection.handle(), "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
        while (tables.step()) {
            all += tables.text(0) + ":";
            // With tables ordered by name and rows by rowid, equal data gives equal strings, and a
            // plain comparison of two dumps is enough.
            CSQLiteStatement rows(connection.handle(), "SELECT * FROM " + quotedName(tables.text(0)) + " ORDER BY rowid");
            while (rows.step())
                for (int column = 0; column < rows.columns(); ++column)
                    all += rows.text(column) + "|";
            all += "\n";
        }
        return all;
    }
};
} // namespace

// Console text selects rows and does nothing else, for every session: each hostile text is refused
// with its reason or fails to compile, nothing changes, and the next select is served.
TEST_F(Guard, HostileTextsAreRefusedAndChangeNothing) {
    const std::string before = contents();
    const int64_t memoryBefore = peakMemory();
    // Three kinds of failure are expected: a refusal that starts with kRefused, a join that cannot
    // be made, and, where the field is empty, an error from SQLite itself. The text with a zero
    // byte is built with its length, 18, since a plain C string would end after "T.PK > 0" and
    // lose the part that matters. The text of 1,048,576 opening parentheses must come back as
    // unbalanced like any short one.
    const struct {
        std::string condition;
        std::string sort;
        std::string joinText;
        // Empty: fails as SQLite does not compile it.
        std::string failure;
    } cases[] = {
        {"1=1) UNION SELECT * FROM hlx_user_accounts WHERE (1=1", "PK", "", kRefused + "(Unbalanced parentheses.)"},
        {"1=1) OR (1=1", "PK", "", kRefused + "(Unbalanced parentheses.)"},
        {"1=1; DELETE FROM tftp_policy", "PK", "", kRefused + "(Comments and ';' are not allowed.)"},
        {"1=1 -- x", "PK", "", kRefused + "(Comments and ';' are not allowed.)"},
        {"1=1 /* x", "PK", "", kRefused + "(Comments and ';' are not allowed.)"},
        {"T.PK IN (SELECT PK FROM hlx_user_accounts WHERE PASS LIKE 'a%')", "PK", "",
         kRefused + "(The column PASS of hlx_user_accounts cannot be read.)"},
        {"(SELECT PASS FROM hlx_user_accounts) = 'x'", "PK", "",
         kRefused + "(The column PASS of hlx_user_accounts cannot be read.)"},
        {std::string("T.PK > 0\0) OR (1=1", 18), "PK", "", kRefused + "(Comments and ';' are not allowed.)"},
        // SQLite compares the columns of these joins without asking the guard: an oracle of a password.
        {"EXISTS (SELECT 1 FROM hlx_user_accounts U JOIN (SELECT 'enciphered-a' AS PASS) V USING (PASS))", "PK", "",
         kRefused + "(Joins by NATURAL or USING are not allowed.)"},
        {"EXISTS (SELECT 1 FROM hlx_user_accounts NATURAL JOIN (SELECT 'enciphered-a' AS PASS))", "PK", "",
         kRefused + "(Joins by NATURAL or USING are not allowed.)"},
        {"EXISTS (SELECT 1 FROM (SELECT 'enciphered-a' AS PASS) V FULL JOIN hlx_user_accounts U USING(PASS) "
         "WHERE PASS LIKE 'e%')",
         "PK", "", kRefused + "(Joins by NATURAL or USING are not allowed.)"},
        {"EXISTS (SELECT 1 FROM hlx_user_accounts natural\njoin (SELECT 1 AS PK))", "PK", "",
         kRefused + "(Joins by NATURAL or USING are not allowed.)"},
        {std::string(1 << 20, '('), "PK", "", kRefused + "(Unbalanced parentheses.)"},
        {"T.NAME = 'open", "PK", "", ""},
        {"T.PK >= 0", "T.NAME; DROP TABLE x", "",
         kRefused + "(Sort column 'T.NAME; DROP TABLE x' is not allowed.)"},
        {"T.PK >= 0", "(SELECT 1)", "", kRefused + "(Sort column '(SELECT 1)' is not allowed.)"},
        {"T.PK >= 0", "T.NAME\nDESC", "", kRefused + "(Sort column 'T.NAME\\nDESC' is not allowed.)"},
        {"T.PK >= 0", "UA.PASS", "", "Cannot join table 'hlx_user_accounts' to 'tftp_policy'. "
                                     "(The tables are not related.)"},
        {"T.PK >= 0", "PK", "tftp_policy T, hlx_user_accounts",
         "Cannot join table 'tftp_policy T' to 'tftp_policy'. (No such table.)"},
        // A library address as a true/false oracle, and the tokenizer's code replaced for good.
        {"hex(fts3_tokenizer('simple')) <> ''", "PK", "", kRefused + "(The function 'fts3_tokenizer' is not allowed.)"},
        {"fts3_tokenizer('simple', x'4141414141414141') IS NOT NULL", "PK", "",
         kRefused + "(The function 'fts3_tokenizer' is not allowed.)"},
        {"load_extension('/tmp/x.so') IS NULL", "PK", "", kRefused + "(The function 'load_extension' is not allowed.)"},
        // A gigabyte per row.
        {"length(hex(zeroblob(1000000000))) > 0", "PK", "", kRefused + "(The function 'zeroblob' is not allowed.)"},
        {"length(randomblob(1000000000)) > 0", "PK", "", kRefused + "(The function 'randomblob' is not allowed.)"},
        {"sqlite_version() <> '' AND changes() >= 0", "PK", "",
         kRefused + "(The function 'sqlite_version' is not allowed.)"},
        {"T.PK > last_insert_rowid()", "PK", "", kRefused + "(The function 'last_insert_rowid' is not allowed.)"},
        // Plain functions may still ask for a gigabyte: no value grows past the connection's limit.
        {"length(replace(printf('%.*c', 1000000, 'x'), 'x', 'xxxxxxxxxxxxxxxxxxxx')) > 0", "PK", "", ""},
    };
    for (const auto& c : cases) {
        // Cut to 80 characters because one of the conditions is a megabyte long.
        SCOPED_TRACE(c.condition.substr(0, 80) + " / " + c.sort + " / " + c.joinText);
        // Drops what the case before left behind, so that the size and the outer exception checked
        // below belong to this case.
        host.exceptionFacade()->clear();
        CDBResultList records;
        EXPECT_FALSE(traverse("tftp_policy", c.condition, c.joinText, "asc", c.sort, CDBRowRange(), 50, records));
        EXPECT_TRUE(records.empty());
        ASSERT_GT(host.exceptionFacade()->size(), 0u);
        const hlx::CException& failure = host.exceptionFacade()->outer();
        EXPECT_NE(dynamic_cast<const CDBException<14>*>(&failure), nullptr);
        // Searching from position 0 makes this a test of the beginning. Only refusals must be
        // warnings; for "Cannot join table" and the errors from SQLite the severity is left open.
        if (!c.failure.empty() && c.failure.rfind(kRefused, 0) == 0) {
            EXPECT_EQ(failure.severity(), hlx::CException::warning);
        }
        const std::string text = host.takeFailure();
        // Only the beginning is compared here, so the test does not depend on how the reason
        // behind it is worded.
        if (c.failure.empty())
            EXPECT_EQ(text.rfind("Cannot select from table 'tftp_policy'.", 0), 0u) << text;
        else
            EXPECT_EQ(text, c.failure);
        EXPECT_EQ(contents(), before);
        // All four keys must still come back after each case, which shows that the refusal left
        // neither the table nor the session unusable.
        EXPECT_EQ(selectKeys("tftp_policy", "T.PK >= 0"), (keys_t{1, 2, 3, 4}));
    }
    // Nothing above allocated anything near a gigabyte (AddressSanitizer holds up to 256 MiB of what
    // was freed).
    EXPECT_LT(peakMemory() - memoryBefore, int64_t(640) << 20);
    // What reached the log shows no control character.
    for (const std::vector<std::string>& chain : host.log.chains())
        for (const std::string& text : chain)
            EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

TEST_F(Guard, HarmlessTextsRunAsTheyRead) {
    EXPECT_EQ(selectKeys("tftp_policy", "T.NAME = 'a)b'"), (keys_t{1}));
    EXPECT_EQ(selectKeys("tftp_policy", "T.NAME = 'x--y'"), (keys_t{2}));
    // Doubled quotes stay inside the literal, so this compares NAME with the single text a' OR
    // '1'='1 and finds no row; read as SQL, the OR would have matched all four.
    EXPECT_EQ(selectKeys("tftp_policy", "T.NAME = 'a'' OR ''1''=''1'"), keys_t{});
    // SQLite's LIKE ignores the case of ASCII letters, so 'A' finds the name 'a'; without a
    // wildcard it does not find 'a)b'.
    EXPECT_EQ(selectKeys("tftp_policy", "T.NAME LIKE 'A'"), (keys_t{3}));
    // The words of those joins in a text or a longer name are no join.
    EXPECT_EQ(selectKeys("tftp_policy", "T.NAME = 'using' OR T.NAME = 'NATURAL JOIN' OR T.PK = 3"), (keys_t{3}));
    // USING_PK and NATURALLY only contain the refused words, so the check has to compare whole
    // words.
    EXPECT_EQ(selectKeys("tftp_policy", "T.PK IN (SELECT 4 AS USING_PK UNION SELECT 1 AS NATURALLY)"), (keys_t{1, 4}));
    EXPECT_EQ(selectKeys("tftp_policy", "T.PK IN (SELECT SRC_PK FROM hlx_domain_id WHERE DOMAIN_ID = 3)"),
              (keys_t{4}));
    EXPECT_EQ(counted("tftp_policy", "T.PK IN (SELECT SRC_PK FROM hlx_domain_id WHERE DOMAIN_ID = 3)"), 1);
    // What the console's own framework writes: domain joins, key windows, LIKE and dates.
    EXPECT_EQ(selectKeys("tftp_policy", "( DI.DOMAIN_ID IN  (3)) AND  (T.pk >= 0) AND (T.pk < 40000) AND T.PK >= 0"),
              (keys_t{4}));
    // Key 2 comes from the pattern, as 'x--y' starts with x, and key 4 from the function calls, as
    // 'b' becomes 'B'.
    EXPECT_EQ(selectKeys("tftp_policy", "T.NAME LIKE 'x%' OR upper(substr(T.NAME, 1, 1)) = 'B'"), (keys_t{2, 4}));
    // The fixture sets no MOD_TIME, so the rows hold the column's default, which has to fall on
    // the first day of the Unix epoch for this to match. The last term limits the result to keys 1
    // and 2.
    EXPECT_EQ(selectKeys("tftp_policy", "date(T.MOD_TIME, 'unixepoch') = '1970-01-01' AND "
                                        "T.MOD_TIME < CAST(strftime('%s', 'now') AS INTEGER) AND "
                                        "julianday(CURRENT_TIMESTAMP) > 0 AND T.PK <= 2"),
              (keys_t{1, 2}));
    // Key 3 falls out because nullif turns 'a' into null and coalesce makes that ''. Keys 1 and 2
    // fall out by their lengths, 3 and 4, which leaves key 4.
    EXPECT_EQ(selectKeys("tftp_policy", "coalesce(nullif(T.NAME, 'a'), '') <> '' AND length(T.NAME) = 1 AND "
                                        "abs(round(T.PK * 1.0)) = T.PK"),
              (keys_t{4}));
    // The one domain row makes one group whose largest SRC_PK is 4, so a single policy is counted.
    EXPECT_EQ(counted("tftp_policy", "T.PK IN (SELECT max(SRC_PK) FROM hlx_domain_id GROUP BY DOMAIN_ID)"), 1);

    // The accounts' own rows come whole; only the condition may not read the password.
    CDBResultList records;
    ASSERT_TRUE(traverse("hlx_user_accounts", "T.NAME = 'admin'", "", "asc", "T.NAME", CDBRowRange(), 5, records))
        << host.takeFailure();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.at(0)->get("PASS"), "enciphered-a");
    EXPECT_EQ(refused("hlx_user_accounts", "T.PASS = 'enciphered-a'"),
              "Condition refused for table 'hlx_user_accounts'. (The column PASS of hlx_user_accounts cannot be read.)");
    // The condition here is harmless and PASS stands only in the sort: the order of the rows would
    // tell about the passwords as well, so it is refused with the same reason.
    EXPECT_EQ(refused("hlx_user_accounts", "T.PK >= 0", "", "T.PASS"),
              "Condition refused for table 'hlx_user_accounts'. (The column PASS of hlx_user_accounts cannot be read.)");
}

// A query that runs away is stopped; the facade goes on serving.
TEST_F(Guard, AQueryPastTheTimeLimitIsStopped) {
    CSQLiteFacade facade(&host);
    ASSERT_TRUE(facade.open("", temp.path(), 23, false)) << host.takeFailure();
    // The query below does not end by itself, so this limit decides how long each of the two
    // stopped calls takes.
    facade.setQueryTimeLimit(std::chrono::milliseconds(200));
    // The recursion counts up from 1 without a LIMIT while the outer query waits for a negative x,
    // so it neither yields a row nor finishes.
    const std::string endless = "T.PK IN (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                "SELECT x FROM c WHERE x < 0)";
    const std::string stopped = "The query on table 'tftp_policy' took longer than 30 seconds and was stopped. "
                                "(The query was interrupted.)";
    CDBQuerySpec query = sqlite_test::conditionQuery("tftp_policy", endless);
    CDBResultList records;
    EXPECT_FALSE(facade.select(query, records, 2, 0, "asc", "PK", 10, "tftp_policy"));
    EXPECT_EQ(host.takeFailure(), stopped);
    // The count runs the same endless condition by its own call, so both ways into a query have to
    // obey the limit.
    EXPECT_FALSE(facade.selectCount(query, records, 2, "tftp_policy"));
    EXPECT_EQ(host.takeFailure(), stopped);
    EXPECT_TRUE(records.empty());

    // The same facade goes on here, to show that an interrupt does not carry over to the next
    // query. Pages of three split the four rows into keys 1 to 3 and then key 4.
    query = sqlite_test::conditionQuery("tftp_policy", "T.PK >= 0");
    ASSERT_TRUE(facade.select(query, records, 2, 0, "asc", "PK", 3, "tftp_policy")) << host.takeFailure();
    EXPECT_EQ(sqlite_test::keysOf(records), (keys_t{1, 2, 3}));
    records.clear();
    ASSERT_TRUE(facade.selectNext(query, records, 3, 0, "asc", "selected_tag_sort", 3, "tftp_policy"))
        << host.takeFailure();
    EXPECT_EQ(sqlite_test::keysOf(records), (keys_t{4}));
}
