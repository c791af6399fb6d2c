/*
 * Checks stored SQL queries from their text form to the where text they produce. A test sets a
 * query from key=value lines, usually commits it, and then reads it back through a second session
 * or through plain SQL on the same database, so that the rows are judged and not the objects in
 * memory. The where-text tests hand prefixed arguments and a class name to the query, which picks
 * the template for that class and puts each converted value in. Several tests write rows with raw
 * SQL to reach states that the setters refuse, and these need the query committed first and loaded
 * by a new session afterwards.
 */
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/testing/prst_raw_database.h"
#include "prst_generic/CPrstDeviceAccount.h"
#include "prst_generic/CPrstResourceTranslator.h"
#include "prst_generic/CPrstUserAccount.h"
#include "prst_generic/CSQLQueryGroupID.h"
#include "security/CSecurityException.h"
#include "tftp_database/testing/CPrstSeedFixture.h"
#include "tftp_database/tests/query_sessions.h"
#include "tftp_database/tests/role_sessions.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace query_test;
using role_test::failureOf;
using role_test::valueOf;

namespace {

// The two templates differ in operator and in the case of the name parameter, so the resulting
// text shows which one was used. Here the parameter stands inside a literal, so its value goes in
// without quotes of its own: edge01 gives 'edge01%'.
const char* const kTemplate = "T.NAME like '[name]%' and T.PRIORITY >= [prio]";
// [NAME] in capitals is filled by the argument declared as name.
const char* const kDomainTemplate = "T.NAME = '[NAME]' and T.PRIORITY >= [prio]";

// Two arguments and two target classes: the row counts of 2 in the first test depend on this text.
std::string exampleText(const std::string& name = "edge") {
    return lines({{"name", name},
                  {"description", "the edge routers"},
                  {"tag", "routers"},
                  {"where_template", kTemplate},
                  {"where_template_domain", kDomainTemplate},
                  {"args", "name:string,prio:long"},
                  {"target_classes", "policy,domain"}});
}

// Lets the tests write a query's arguments as a braced list of pairs next to the expected text.
class QueryRecords : public QuerySessions {
protected:
    // The keys go through unchanged, so callers write the prefix themselves, as in q.name or
    // query.prio. The default class, policy, has no template of its own in these tests and
    // therefore gets where_template.
    std::string where(CPrstSQLQuery& query, const std::vector<std::pair<std::string, std::string>>& arguments,
                      const std::string& className = "policy") {
        hlx::CStringMap map;
        for (const auto& [key, value] : arguments)
            map.set(key, value);
        return query.whereClause(map, className);
    }
};

// Follows one query through commit, reload and removal, with its dependent rows counted at both
// ends.
TEST_F(QueryRecords, AQueryComesBackUnchangedFromItsRowsAndGoesWithItsArgumentsTargetsAndLinks) {
    std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
    query->fromString(exampleText() + "domains=Observers\n");
    query->commit(2, 6);
    const int32_t pk = keyOf(*query);
    // The id is computed from the row's key, so the key has to exist first: it is read after the
    // commit.
    EXPECT_EQ(query->uniqueID(), ((pk + 725) << 4));
    const std::string text = query->string();
    EXPECT_EQ(valueOf(text, "args"), "name:string,prio:long");
    EXPECT_EQ(valueOf(text, "target_classes"), "policy,domain");
    EXPECT_EQ(valueOf(text, "tag"), "routers");
    EXPECT_EQ(valueOf(text, "where_template_domain"), kDomainTemplate);
    // Counted without a condition, so this holds only while no other query has arguments in the
    // database.
    EXPECT_EQ(count("hlx_sql_arg"), 2);
    EXPECT_EQ(count("hlx_sql_target"), 2);
    // The link rows carry the query's key in SRC_ATTR_REF, which is how arguments and targets are
    // tied to their query.
    EXPECT_EQ(count("hlx_sql_arg_links", "SRC_ATTR_REF = " + std::to_string(pk)), 2);
    EXPECT_EQ(count("hlx_sql_target_links", "SRC_ATTR_REF = " + std::to_string(pk)), 2);
    EXPECT_EQ(value("SELECT TAG FROM hlx_sql_query WHERE PK = " + std::to_string(pk)), "routers");

    // The second session has to build the query from the rows; equal text then proves that
    // arguments, targets and templates were all written and read back.
    PolicySession& other = another();
    std::unique_ptr<CPrstSQLQuery> loaded = readQuery(other, pk);
    EXPECT_EQ(loaded->string(), text);

    // The removal is carried out by the commit. It has to take the dependent rows along, since
    // nothing else here deletes them.
    loaded->remove();
    loaded->commit(2, 6);
    for (const char* table : {"hlx_sql_query", "hlx_sql_arg", "hlx_sql_target", "hlx_sql_arg_links",
                              "hlx_sql_target_links"})
        EXPECT_EQ(count(table), 0) << table;
}

// Pins the arithmetic between keys and ids, then its effect on the next key handed out.
TEST_F(QueryRecords, TheUniqueIDLiesInTheQueriesOwnRangeAndSettingItRaisesTheKeyGenerator) {
    std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
    // The key is moved up by 725 and shifted left by four bits: (1 + 725) * 16 = 11616. Key 0
    // gives 725 * 16 = 11600, the lower end of the range.
    EXPECT_EQ(query->_makeUniqueID(1), 11616);
    EXPECT_EQ(query->_makeUniqueID(0), 11600);
    // The way back: 11616 / 16 = 726, and 726 - 725 = 1.
    EXPECT_EQ(query->_keyOfID(11616), 1);
    // The id of key 40 reserves the keys up to 40 for the query that takes it.
    query->setOID((40 + 725) << 4);
    query->fromString(exampleText());
    query->commit(2, 6);
    // The id set above is 765 * 16 = 12240. Had it not moved the generator, this second query
    // could be given a key below 40 and later keys would run into the reserved one.
    std::unique_ptr<CPrstSQLQuery> next = storedQuery(*db, exampleText("next"));
    EXPECT_GT(keyOf(*next), 40);
    EXPECT_EQ(next->uniqueID(), (keyOf(*next) + 725) << 4);
}

// The expected state after each failure shows the order of reading: name, description, tag, then
// targets and arguments, with the check of arguments against templates last.
TEST_F(QueryRecords, TheTextSetterReadsItsKeysInOrderAndKeepsWhatWasSetBeforeAFailure) {
    std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
    // Taken from the session because the failure reason quotes the registered class names; a fixed
    // list would break when a class is added.
    const std::string classes = db->session->prototypeList();
    // An empty message means that the text is accepted. The last four fields are the state
    // expected afterwards, whether or not it was.
    struct Case {
        const char* title;
        std::string text;
        std::string message, reason;
        std::string targets, args, name, description;
    };
    // Holds the three keys that come first, so a case built on it gets as far as the targets,
    // templates or arguments.
    const std::string base = "name=n\ndescription=d\ntag=t\n";
    // Blanks around names and one trailing comma are tolerated, but two commas in a row give an
    // empty class name, which is refused. Arguments come back sorted by byte value, capitals
    // first: b, a, B is listed as B, a, b. When a name occurs twice the later type wins, so
    // a:long,a:string leaves a:string.
    const std::vector<Case> cases{
        {"no target classes", base, "", "", "*", "", "n", "d"},
        {"blanks around the targets", base + "target_classes= policy , domain ,\n", "", "", "policy,domain", "", "n",
         "d"},
        {"two commas", base + "target_classes=policy,,domain\n", "Failed to set a query record from text.",
         "Illegal target class name '', should be a comma-delimited list of '" + classes + "' class names.", "*", "",
         "n", "d"},
        {"a capital letter", base + "target_classes=Domain\n", "Failed to set a query record from text.",
         "Illegal target class name 'Domain', should be a comma-delimited list of '" + classes + "' class names.", "*",
         "", "n", "d"},
        {"no name", "description=x\ntag=t\n", "Failed to set a query record from text.", "Missing 'name' key.", "*", "",
         "n", "d"},
        {"empty tag", "name=m\ndescription=e\ntag=\n", "Failed to set a query record from text.",
         "Missing 'tag' key.", "*", "", "m", "e"},
        {"arguments in name order", base + "where_template=[b] [a] [B]\nargs= b : long , a:string,B:bool\n", "", "",
         "*", "B:bool,a:string,b:long", "n", "d"},
        {"a name twice", base + "where_template=[a]\nargs=a:long,a:string\n", "", "", "*", "a:string", "n", "d"},
        {"a last pair without colon", base + "where_template=[a] [b]\nargs=a:long,b\n", "oodb_persistence", "",
         "*", "a:long", "n", "d"},
        {"an unknown type", base + "where_template=[a] [b]\nargs=a:long,b:word\n", "Illegal type 'word'.", "", "*",
         "a:long", "n", "d"},
        {"an argument in no template", base + "where_template=[a]\nargs=a:long,c:long\n",
         "Failed to validate SQL where clause.", "Unable to resolve parameter '[c]' in 'where_template=[a]\\n'.", "*",
         "a:long,c:long", "n", "d"},
        {"empty args", base + "args=\n", "", "", "*", "", "n", "d"},
    };
    // One record serves the whole table, so what a case leaves behind would be seen by the next
    // one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Clears arguments and targets, because a case that fails early does not reach them and is
        // expected to show these reset values.
        query->fromString(base + "args=\ntarget_classes=*\n");
        query->setName("n");
        query->setDescription("d");
        if (c.message.empty()) {
            query->fromString(c.text);
        } else {
            // The call must throw; the state checks below then look at the half-set record.
            hlx::CException e = failureOf([&] { query->fromString(c.text); });
            // The text oodb_persistence in the message field is a marker for the failure on an
            // empty type, as from the pair b without a colon. For both type failures only the
            // message is compared.
            if (c.message == "oodb_persistence" || c.message.rfind("Illegal type", 0) == 0) {
                EXPECT_EQ(e.message().formatted(), c.message == "oodb_persistence" ? "Illegal type ''." : c.message);
            } else {
                EXPECT_EQ(e.message().formatted(), c.message);
                EXPECT_EQ(e.reason().formatted(), c.reason);
                EXPECT_EQ(e.module(), "prst_generic");
            }
        }
        // Checked after success and failure alike. The case with the empty tag, for example,
        // leaves the new name m and description e in place although the text was refused.
        EXPECT_EQ(query->targetClassList(), c.targets);
        EXPECT_EQ(query->_argumentsText(), c.args);
        EXPECT_EQ(query->name(), c.name);
        EXPECT_EQ(query->description(), c.description);
    }
}

// Covers which keys count as templates and what happens to the templates of an earlier text.
TEST_F(QueryRecords, WhereTemplateKeysAreCheckedAndReplacedAsAWhole) {
    std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
    const std::string classes = db->session->prototypeList();
    const std::string base = "name=n\ntag=t\n";
    // The key x_where_template does not begin with where_template, so it is passed over without a
    // failure and is missing from the text below.
    query->fromString(base + "where_template=a\nwhere_template_*=b\nwhere_template_domain=c\nx_where_template=d\n");
    EXPECT_EQ(query->whereClauseText(), "where_template=a\nwhere_template_*=b\nwhere_template_domain=c\n");
    // The three keys fail for different reasons: the class name is matched with its case, it must
    // not be empty, and it has to be separated by an underscore.
    for (const char* key : {"where_template_Domain", "where_template_", "where_templateX"}) {
        SCOPED_TRACE(key);
        hlx::CException e = failureOf([&] { query->fromString(base + key + "=z\n"); });
        expectFailure(e, "Failed to set a query record from text.",
                      std::string("Illegal override '") + key +
                          "', should be where_template_<class_name>, available class_names = " + classes + ".",
                      "CPrstSQLQuery::_validateWhereTemplName", "prst_generic");
    }
    // A text without template keys empties the whole set; templates are not merged with those set
    // before.
    query->fromString(base);
    EXPECT_EQ(query->whereClauseText(), "");
}

// Each row of the table sets one query and builds one where text, by class, argument type and
// place of the parameter.
TEST_F(QueryRecords, TheWhereClauseTakesEachValueByItsTypeIntoTheTemplateOfTheClass) {
    std::unique_ptr<CPrstDomain> lab = storedDomain(*db, "name=lab");
    std::unique_ptr<CPrstDomain> core = storedDomain(*db, "name=core");
    // A domain name given as a value appears in the where text as this number, which the database
    // assigns, so the expectation has to be computed.
    const std::string labID = std::to_string(lab->domainID().id());
    struct Case {
        const char* title;
        // The third text goes into where_template_domain, so it matters only for rows whose class
        // is domain. Each declared argument must occur in the template that is used: with the
        // override T.P = 1 the argument prio is refused for domain, although where_template holds
        // [prio] and setting the text succeeded.
        std::string args, whereTemplate, overrides;
        // A value may come under q. or query. and q. is preferred: with q.prio 1 and query.prio 2
        // the text gets 1.
        std::vector<std::pair<std::string, std::string>> arguments;
        std::string className;
        std::string where;   // or the failure's reason
        std::string message; // empty: no failure
    };
    // Two times one day apart (1577923200 - 1577836800 = 86400 seconds), written as UTC text
    // because that is the form the interval argument takes.
    const std::string interval = hlx::CTimeT(1577836800).dateUTC() + "," + hlx::CTimeT(1577923200).dateUTC();
    // The bounds are in seconds and both ends are included. Only the first two times of an
    // interval are used, but a third one is still converted, so a bad third time fails.
    const std::string bounds = "T.mod_time >= 1577836800 and T.mod_time <= 1577923200";
    // A negative number outside a literal is put in parentheses: T.P -[p] with -5 becomes T.P
    // -(-5), where a bare value would give two hyphens and start an SQL comment. Inside quotes the
    // number stands plain, with its leading blank dropped. An escaped bracket stays as text, and
    // only the first occurrence of a repeated parameter is replaced, so [prio] in the second place
    // remains.
    const std::vector<Case> cases{
        {"the example, another class", "name:string,prio:long", kTemplate, kDomainTemplate,
         {{"q.name", "edge01"}, {"query.prio", "5"}}, "policy", "T.NAME like 'edge01%' and T.PRIORITY >= 5", ""},
        {"the example for domain", "name:string,prio:long", kTemplate, kDomainTemplate,
         {{"q.name", "edge01"}, {"query.prio", "5"}}, "domain", "T.NAME = 'edge01' and T.PRIORITY >= 5", ""},
        {"the example with the interval", "name:string,prio:long", kTemplate, kDomainTemplate,
         {{"q.name", "edge01"}, {"query.prio", "5"}, {"q.mod_time_interval", interval}}, "domain",
         "(T.NAME = 'edge01' and T.PRIORITY >= 5) and " + bounds, ""},
        {"q. wins", "prio:long", "T.P = [prio]", "", {{"q.prio", "1"}, {"query.prio", "2"}}, "policy", "T.P = 1", ""},
        {"missing", "prio:long", "T.P = [prio]", "", {}, "policy",
         "Missing parameter 'prio' of type 'long', formatted as 'q.prio' or 'query.prio'.", "Failed to execute query."},
        {"capitals", "prio:long", "T.P = [PRIO]", "", {{"q.prio", "1"}}, "policy", "T.P = 1", ""},
        {"a literal bracket", "name:string", "T.N = '\\[name]' or T.N = [name]", "", {{"q.name", "x"}}, "policy",
         "T.N = '[name]' or T.N = 'x'", ""},
        {"a repeated parameter", "prio:long", "T.P = [prio] or T.Q = [prio]", "", {{"q.prio", "1"}}, "policy",
         "T.P = 1 or T.Q = [prio]", ""},
        {"an override without the argument", "prio:long", "T.P = [prio]", "T.P = 1", {{"q.prio", "1"}}, "domain",
         "Unable to resolve parameter '[prio]' in 'where_template=T.P = [prio]\\nwhere_template_domain=T.P = 1\\n'.",
         "Failed to create SQL where clause."},
        {"TRUE", "on:bool", "T.E = [on]", "", {{"q.on", "TRUE"}}, "policy", "T.E = 1", ""},
        {"yes", "on:bool", "T.E = [on]", "", {{"q.on", "yes"}}, "policy", "Illegal value.",
         "Unable to translate value 'yes' to required type 'bool'."},
        {"a domain name", "d:domain_id", "T.D = [d]", "", {{"q.d", "lab"}}, "policy", "T.D = " + labID, ""},
        {"two domain names", "d:domain_id", "T.D = [d]", "", {{"q.d", "lab,core"}}, "policy", "Illegal value.",
         "Unable to translate value '" + labID + "," + std::to_string(core->domainID().id()) +
             "' to required type 'domain_id'."},
        {"rights words", "r:access_rights", "T.R = [r]", "", {{"q.r", "read,write"}}, "policy", "T.R = 3", ""},
        {"a rights mask", "r:access_rights", "T.R = [r]", "", {{"q.r", "3"}}, "policy", "T.R = 3", ""},
        {"a negative long", "p:long", "T.P -[p] > 0", "", {{"q.p", "-5"}}, "policy", "T.P -(-5) > 0", ""},
        {"an empty long", "p:long", "T.P = [p]", "", {{"q.p", ""}}, "policy", "Illegal value.",
         "Unable to translate value '' to required type 'long'."},
        {"a double", "x:double", "T.X < [x]", "", {{"q.x", " -2.5"}}, "policy", "T.X < (-2.5)", ""},
        {"an infinite double", "x:double", "T.X < [x]", "", {{"q.x", "inf"}}, "policy", "Illegal value.",
         "Unable to translate value 'inf' to required type 'double'."},
        {"a number in a literal", "p:long", "T.N = '[p]'", "", {{"q.p", " -5"}}, "policy", "T.N = '-5'", ""},
        {"three interval times", "", "T.A = 1", "", {{"q.mod_time_interval", interval + "," + hlx::CTimeT(1578009600).dateUTC()}},
         "policy", "(T.A = 1) and " + bounds, ""},
        {"a bad third time", "", "T.A = 1", "", {{"q.mod_time_interval", interval + ",soon"}}, "policy",
         "Illegal value.", "Unable to translate value 'soon' to required type 'time_stamp'."},
        {"one time", "", "", "", {{"q.mod_time_interval", "A"}}, "policy",
         "Parameter 'q.mod_time_interval' needs two times separated by ','.", "Failed to execute query."},
        {"a comma at the end", "", "", "", {{"q.mod_time_interval", "A,"}}, "policy",
         "Parameter 'q.mod_time_interval' needs two times separated by ','.", "Failed to execute query."},
        {"an empty first time", "", "", "", {{"q.mod_time_interval", ",B"}}, "policy",
         "Parameter 'q.mod_time_interval' needs two times separated by ','.", "Failed to execute query."},
        {"a backslash at the end", "", "T.A = 1 \\", "", {}, "policy", "T.A = 1 \\", ""},
        {"no template", "", "", "", {}, "policy", "", ""},
        {"no template with the interval", "", "", "", {{"q.mod_time_interval", interval}}, "policy", bounds, ""},
        {"a quoted name", "p:long", "\"[p]\" = 1", "", {{"q.p", "1"}}, "policy",
         "Parameter '[p]' must not stand inside a quoted name or a comment in 'where_template=\"[p]\" = 1\\n'.",
         "Failed to create SQL where clause."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::string text = "name=q\ntag=t\nargs=" + c.args + "\n";
        // An empty field leaves its key out altogether, so the rows without a template test a
        // query that has none, not one with an empty text.
        if (!c.whereTemplate.empty())
            text += "where_template=" + c.whereTemplate + "\n";
        if (!c.overrides.empty())
            text += "where_template_domain=" + c.overrides + "\n";
        // A new query for each row, so no template or argument is carried over.
        std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
        // Stands outside the failure check on purpose: each row's text must be accepted, and an
        // expected failure has to come from building the where text.
        query->fromString(text);
        if (c.message.empty()) {
            EXPECT_EQ(where(*query, c.arguments, c.className), c.where);
            continue;
        }
        hlx::CException e = failureOf([&] { where(*query, c.arguments, c.className); });
        // This reason marks a value that could not be converted to its type. The module is
        // compared only for the other failures, which are to come from prst_generic.
        if (c.where == "Illegal value.") {
            EXPECT_EQ(e.message().formatted(), c.message);
            EXPECT_EQ(e.reason().formatted(), c.where);
        } else {
            EXPECT_EQ(e.message().formatted(), c.message);
            EXPECT_EQ(e.reason().formatted(), c.where);
            EXPECT_EQ(e.module(), "prst_generic");
        }
    }
}

// The same name is translated to an id by the session in its default mode, as the previous test
// shows.
TEST_F(QueryRecords, ANumericSessionTranslatesNoName) {
    storedDomain(*db, "name=lab");
    std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
    query->fromString("name=q\ntag=t\nargs=d:domain_id\nwhere_template=T.D = [d]\n");
    // With the numeric setting on, the value must already be a number. The stored domain lab is
    // not looked up, and its name fails in the number conversion.
    db->context()->setNumeric(1);
    hlx::CException e = failureOf([&] { where(*query, {{"q.d", "lab"}}); });
    EXPECT_EQ(e.message().formatted(), "Cannot deserialize number 'lab' from text.");
    // Returns the context to its default, as the fixture's session outlives this check.
    db->context()->setNumeric(0);
}

// A star accepts names that belong to no class at all, while a list is compared with the exact
// spelling, so Domain does not match domain.
TEST_F(QueryRecords, TargetsAcceptTheirClassesOrEveryClassWithAStar) {
    std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
    query->fromString("name=q\ntag=t\ntarget_classes=*\n");
    query->validateTarget("Domain");
    query->validateTarget("nothing_known");
    // The repeated policy is kept, both in the text of the refusal and as a second row once
    // committed.
    query->fromString("name=q\ntag=t\ntarget_classes=policy,domain,policy\n");
    query->validateTarget("domain");
    hlx::CException e = failureOf([&] { query->validateTarget("Domain"); });
    expectFailure(e, "Invalid target class 'Domain' for query.", "Acceptable classes are 'policy,domain,policy'.",
                  "CPrstSQLQuery::validateTarget", "prst_generic");
    query->commit(2, 6);
    // Targets are a list and not a set: the two mentions of policy make two rows.
    EXPECT_EQ(count("hlx_sql_target", "NAME = 'policy'"), 2);
}

// Covers access by position, access by name, and a link row whose key does not fit.
TEST_F(QueryRecords, TheLinksRefuseWhatTheyDoNotHold) {
    std::unique_ptr<CPrstSQLQuery> query =
        storedQuery(*db, "name=q\ntag=t\ntarget_classes=policy,domain,sql_query\nargs=a:long\nwhere_template=[a]\n");
    // With three targets the valid positions are 0 to 2, so 3 is the first one past the end. The
    // message gives 3 as the upper bound there, but 0 for a negative position.
    for (const int32_t position : {3, -1}) {
        hlx::CException e = failureOf([&] { query->targets()[position]; });
        EXPECT_EQ(e.message().formatted(), "Cannot reference element " + std::to_string(position) +
                                               " within range <0," + (position < 0 ? "0" : "3") + ">.");
        EXPECT_EQ(e.reason().formatted(), "Out of bounds.");
    }
    // Indexing by an unknown name throws and does not add an element, as a std::map would.
    hlx::CException missing = failureOf([&] { query->arguments()["b"]; });
    EXPECT_EQ(missing.message().formatted(), "Unable to find element indexed by 'b'.");
    EXPECT_EQ(missing.reason().formatted(), "No such element.");
    const int32_t pk = keyOf(*query);
    // The link row repeats the argument's name as its key. Changing an argument's name by SQL
    // therefore means changing both tables.
    EXPECT_EQ(rows("SELECT DEST_ATTR_REF_CL, DEST_NAME_KEY, DEST_ATTR_NAME FROM hlx_sql_arg_links WHERE SRC_ATTR_REF = " +
                   std::to_string(pk)),
              (rows_t{{"CPrstSQLArg[simple]", "a", "NO BILINK"}}));

    // Written behind the first session's back, then read by a new one. Loading the query still
    // works; the failure comes when its arguments are first walked.
    raw().execute("UPDATE hlx_sql_arg_links SET DEST_NAME_KEY = 'WRONG_SUBCLASS'");
    PolicySession& other = another();
    std::unique_ptr<CPrstSQLQuery> loaded = readQuery(other, pk);
    hlx::CException wrong = failureOf([&] { loaded->_argumentsText(); });
    EXPECT_EQ(wrong.message().formatted(), "Illegal method call.");
}

// Both refusals are raised by the commit, so changing or removing the record in memory goes
// through without a failure.
TEST_F(QueryRecords, TheCommitCheckRefusesAChangeOrARemovalWithoutWrite) {
    std::unique_ptr<CPrstSQLQuery> query = storedQuery(*db, "name=q\ntag=t\n");
    // The commit that takes the write right away is itself accepted; it is the next change that is
    // refused.
    query->setAccessRights(CAccessRights(CAccessRights::read));
    query->commit(2, 6);
    query->setTag("u");
    hlx::CException changed = failureOf([&] { query->commit(2, 6); });
    expectFailure(changed, "Cannot commit record " + std::to_string(query->uniqueID()) + " of class CPrstSQLQuery.",
                  "Access denied.", "CPersistentSecuredObject::commit", "prst_generic");
    std::unique_ptr<CPrstSQLQuery> other = storedQuery(*db, "name=r\ntag=t\n");
    other->setAccessRights(CAccessRights(CAccessRights::read));
    // Here the reduced rights were not committed before the removal, and the commit is refused all
    // the same.
    other->remove();
    hlx::CException removed = failureOf([&] { other->commit(2, 6); });
    EXPECT_EQ(removed.reason().formatted(), "Access denied.");
    // Both rows are still there, so the refused removal deleted nothing.
    EXPECT_EQ(count("hlx_sql_query"), 2);
}

// A known property maps to its column under the alias of the table that holds it: T for the query,
// SQT for targets, SQA for arguments. An unknown or differently spelled name is passed on behind
// T. without a failure, so args gives SQA.NAME but Args gives T.Args.
TEST_F(QueryRecords, PropertyColumnsNameTheQueryTablesAliases) {
    std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
    EXPECT_EQ(query->columnRef("where_template"), "T.WHERE_CLAUSE");
    EXPECT_EQ(query->columnRef("target_classes"), "SQT.NAME");
    EXPECT_EQ(query->columnRef("args"), "SQA.NAME");
    EXPECT_EQ(query->columnRef("Args"), "T.Args");
    EXPECT_EQ(query->columnRef(""), "T.");
    // An empty condition gets no parentheses and no joining word.
    EXPECT_EQ(CPrstSQLQuery::_modTimeWindow("", {"1", "2"}), "T.mod_time >= 1 and T.mod_time <= 2");
    // The condition is wrapped because AND binds tighter than OR: without the parentheses, A = 1
    // OR B = 2 would let rows match A = 1 outside the window.
    EXPECT_EQ(CPrstSQLQuery::_modTimeWindow("A = 1", {"1", "2"}), "(A = 1) and T.mod_time >= 1 and T.mod_time <= 2");
}

// Three queries share one name and differ in tag and domains, so the tags tell which of them a
// lookup found.
TEST_F(QueryRecords, LookupsFindEveryQueryOfANameAndWithinATokensDomains) {
    // Stores a query called twin in the given domains; the tag identifies it in the results.
    const auto inDomainsOf = [&](const std::string& tag, const std::vector<int32_t>& domains) {
        std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
        query->fromString("name=twin\ntag=" + tag);
        {
            // The proxy lives in a block of its own, so it is destroyed before the commit.
            CDomainMembershipsProxy memberships = query->domainMemberships();
            // Takes the administrators domain out first, so that a match cannot come from that
            // membership.
            memberships->erase(CDomainID::administrators().id(), true);
            for (const int32_t domain : domains)
                memberships->add(domain, CDomainID::device);
        }
        query->commit(2, 6);
    };
    // Query a is in domain 1, b in 7 and 1, c in 3. A lookup by name alone ignores domains and
    // finds all three.
    inDomainsOf("a", {1});
    inDomainsOf("b", {7, 1});
    inDomainsOf("c", {3});
    const CPrstLookupResult<CPrstSQLQuery> byName(queries(*db).selectByName("twin", 6, 50));
    EXPECT_EQ(byName.size(), 3u);
    EXPECT_EQ(CPrstLookupResult<CPrstSQLQuery>(queries(*db).selectByName("none", 6, 50)).size(), 0u);

    // A token for domain 7 also reaches what lies in domain 1, as the result with a shows.
    const CUserAccessToken token(CDomainID(7), "*", CAccessRights(CAccessRights::all));
    const CPrstLookupResult<CPrstSQLQuery> inDomains(queries(*db).selectByDomainName("twin", token, 6, 50));
    std::vector<std::string> tags;
    for (CPrstSQLQuery* query : *inDomains.list)
        tags.push_back(query->tag());
    // Query b is in both domains and is still listed once; c, in domain 3, is left out.
    EXPECT_EQ(tags, (std::vector<std::string>{"a", "b"}));
    // The result alone does not show which statement ran. The recorded arguments prove that the
    // form for two domain names was chosen.
    bool ranTwoDomains = false;
    for (const auto& call : recorder().arguments("fastSelect"))
        for (const std::string& argument : call)
            ranTwoDomains = ranTwoDomains || argument == "query.dom_name_2";
    EXPECT_TRUE(ranTwoDomains);

    // The same restriction with the id in place of the name: the id fits one query, so one comes
    // back.
    const CPrstLookupResult<CPrstSQLQuery> byID(
        queries(*db).selectByDomainIdentity(inDomains.first().uniqueID(), token, 6, 50));
    EXPECT_EQ(byID.size(), 1u);

    // A token without domains gives an empty result and no failure.
    CUserAccessToken noDomains;
    noDomains.revokeAll();
    EXPECT_EQ(CPrstLookupResult<CPrstSQLQuery>(queries(*db).selectByDomainName("twin", noDomains, 6, 50))
                  .size(),
              0u);
}

// Works on records that are not committed, then on the rows of a stored query.
TEST_F(QueryRecords, ArgumentAndTargetRecordsHaveTheirTextForms) {
    std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
    CPrstSQLQuery::arg_ptr_t argument = query->newArgument("a", "long");
    EXPECT_EQ(argument->string(), "name=a\ntype=long\n");
    argument->fromString("name=b\ntype=string");
    EXPECT_EQ(argument->name(), "b");
    EXPECT_EQ(argument->argType(), "string");
    // The name is taken before the type is checked, so the refused text leaves the new name c with
    // the old type string.
    hlx::CException e = failureOf([&] { argument->fromString("name=c\ntype=word"); });
    EXPECT_EQ(e.message().formatted(), "Illegal type 'word'.");
    EXPECT_EQ(argument->name(), "c");
    EXPECT_EQ(argument->argType(), "string");
    CPrstSQLQuery::target_ptr_t target = query->newTarget("domain");
    EXPECT_EQ(target->string(), "name=domain\n");
    // An empty text is accepted for a target and clears its name.
    target->fromString("");
    EXPECT_EQ(target->name(), "");

    // The lookups of the records by name, and of a query by name and id.
    std::unique_ptr<CPrstSQLQuery> stored =
        storedQuery(*db, "name=q\ntag=t\nargs=a:long\nwhere_template=[a]\ntarget_classes=domain\n");
    // The record from above, now named c and without a row, only serves as the sample that the
    // lookup runs through; the match is the stored query's argument a.
    CPrstSQLArg& arguments = *argument.object();
    EXPECT_EQ(CPrstLookupResult<CPrstSQLArg>(CPrstSQLArg::selectByName(arguments, "a", 6, 50)).size(), 1u);
    CPrstSQLTarget& targets = *target.object();
    EXPECT_EQ(CPrstLookupResult<CPrstSQLTarget>(CPrstSQLTarget::selectByName(targets, "domain", 6, 50)).size(), 1u);
    // The map's keys are the parameter names of the statement that selects by name and id
    // together.
    hlx::CStringMap both;
    both.set("NAME", "q");
    both.set("OID", stored->uniqueID());
    EXPECT_EQ(CPrstLookupResult<CPrstSQLQuery>(
                  queries(*db).fastSelect(CPrstSQLQuery::QUERY_NAME_OID(), both, 0, 6, 50))
                  .size(),
              1u);
}

// Order and commas of the list are kept and an unknown name stays as it was, so nowhere comes
// through between two numbers.
TEST_F(QueryRecords, TheTranslatorReplacesKnownNamesAndKeepsTheOthers) {
    std::unique_ptr<CPrstDomain> lab = storedDomain(*db, "name=lab");
    std::unique_ptr<CPrstDomain> core = storedDomain(*db, "name=core");
    std::unique_ptr<CPrstDomainGroup> group = storedGroup(*db, "name=racks");
    const CPrstResourceTranslator translator(db->context());
    EXPECT_EQ(translator.translateDomains("lab,nowhere,core"), std::to_string(lab->domainID().id()) + ",nowhere," +
                                                                   std::to_string(core->domainID().id()));
    EXPECT_EQ(translator.translateDomains(""), "");
    EXPECT_EQ(translator.translateDomainGroups("racks,x"), group->domainGroupID().text() + ",x");
    // The words are combined into one mask, read and write giving 3, and an empty text gives 0. No
    // context is needed for this, unlike for the names.
    EXPECT_EQ(CPrstResourceTranslator::translateRights("read,write"), "3");
    EXPECT_EQ(CPrstResourceTranslator::translateRights(""), "0");
    EXPECT_EQ(translator.domainName(lab->domainID()), "lab");
    // An id that belongs to no domain is returned as its number in text form.
    EXPECT_EQ(translator.domainName(CDomainID(123456)), "123456");
    // A group id that was not set is -1, in its number and in its text.
    EXPECT_EQ(CSQLQueryGroupID().get(), -1);
    EXPECT_EQ(CSQLQueryGroupID().text(), "-1");
    CSQLQueryGroupID id;
    id.fromText("12");
    EXPECT_EQ(id.get(), 12);
}

// The addresses of the prototypes are compared, so a replaced prototype would be noticed as well
// as an added one.
TEST_F(QueryRecords, TheQueriesRegisterTheirPrototypesOncePerSession) {
    using arg_link_t = CPrstSQLQuery::arg_link_t;
    using target_link_t = CPrstSQLQuery::target_link_t;
    CPrstAbstractFactory* factory = db->factory();
    // Reads through the result of find without a check, so the four classes have to be registered
    // before it is called.
    const auto prototypes = [&] {
        return std::vector<const void*>{factory->prototypeMap<arg_link_t>()->find("CPrstLinkByName")->second,
                                        factory->prototypeMap<CPrstSQLArg>()->find("CPrstSQLArg")->second,
                                        factory->prototypeMap<target_link_t>()->find("CPrstLink2Many")->second,
                                        factory->prototypeMap<CPrstSQLTarget>()->find("CPrstSQLTarget")->second};
    };
    // Taken before this test makes a query of its own, as the state that must not change.
    const std::vector<const void*> first = prototypes();
    std::unique_ptr<CPrstSQLQuery> one = newQuery(*db);
    std::unique_ptr<CPrstSQLQuery> two = newQuery(*db);
    // Copying a query runs another constructor, which must not register anything either.
    CPrstSQLQuery copy(*two);
    EXPECT_EQ(prototypes(), first);
    for (const void* prototype : first)
        EXPECT_NE(prototype, nullptr);
    // Exactly one entry: a repeated registration under another name would make the count grow.
    EXPECT_EQ(std::distance(factory->prototypeMap<target_link_t>()->begin(),
                            factory->prototypeMap<target_link_t>()->end()),
              1);
    // The argument links are registered as CPrstLinkByName, so nothing may be found under the name
    // of the plain link class.
    auto* argLinks = factory->prototypeMap<CPrstLink2Many<CPrstSQLQuery, CPrstSQLArg>>();
    EXPECT_EQ(argLinks->find("CPrstLink2Many"), argLinks->end());

    // A session that has made no query has no argument prototype.
    PolicySession& bare = another(policyClasses());
    // Built directly and not through the factory, since it is only the sample that createNew is
    // given.
    CPrstSQLArg argument(bare.controller(), false);
    hlx::CException e = failureOf([&] {
        CPrstUserClassFactory<CPrstSQLArg>(bare.session).createNew("CPrstSQLArg", "hlx_sql_arg", false, &argument);
    });
    EXPECT_EQ(e.message().formatted(), "Unable to find a factory for class 'CPrstSQLArg'.");
    EXPECT_EQ(e.reason().formatted(), "No such factory.");
}

// Compares the number of reads before and after each use of two pointers to the same argument.
TEST_F(QueryRecords, JoinedPointersLoadAnArgumentOnce) {
    std::unique_ptr<CPrstSQLQuery> query = storedQuery(*db, "name=q\ntag=t\nargs=a:long\nwhere_template=[a]\n");
    const int32_t pk = std::stoi(value("SELECT PK FROM hlx_sql_arg"));
    // A new session has not loaded the argument yet, so the first use has to read it.
    PolicySession& other = another();
    const CPrstID id("CPrstSQLArg", false, CPrstSimpleID("hlx_sql_arg", pk));
    // Made from the class, table and key alone, without an object.
    CPrstSQLQuery::arg_ptr_t first(other.session, id, false, nullptr, nullptr);
    CPrstSQLQuery::arg_ptr_t second(first);
    // Adds up the recorded read operations of five kinds, so the test does not depend on which one
    // the load uses.
    const auto reads = [&] {
        int32_t total = 0;
        for (const char* operation : {"createTraverse", "select", "selectTraverse", "refreshRecord", "fastSelect"})
            total += recorder().calls(operation);
        return total;
    };
    // Counted after both pointers exist, so the increase below belongs to the first access.
    const int32_t before = reads();
    EXPECT_EQ(first->name(), "a");
    const int32_t afterFirst = reads();
    EXPECT_GT(afterFirst, before);
    // The copied pointer sees the object that the first one loaded, and the count stays the same
    // through both checks.
    EXPECT_EQ(second.object(), first.object());
    EXPECT_EQ(second->argType(), "long");
    EXPECT_EQ(reads(), afterFirst);
}

// The session names just the base class and the query class; arguments, targets and links are not
// listed, yet a query can be made and committed.
TEST_F(QueryRecords, TheInitializerRegistersTheQueryClassAlone) {
    PolicySession& session = another({"CPrstSecuredObjectImpl", "CPrstSQLQuery"});
    EXPECT_TRUE(session.factory()->hasPrototype("CPrstSQLQuery"));
    std::unique_ptr<CPrstSQLQuery> query = newQuery(session);
    query->fromString("name=alone\ntag=t\n");
    query->commit(2, 6);
    EXPECT_EQ(count("hlx_sql_query", "NAME = 'alone'"), 1);
}

// The name twin exists in both account tables, which makes the order of the search visible.
TEST_F(QueryRecords, AnAccountNameGivesTheDeviceAccountsAccessIDBeforeTheUserAccounts) {
    std::unique_ptr<CPrstDeviceAccount> device = db->make<CPrstDeviceAccount>("CPrstDeviceAccount");
    device->fromString("name=twin");
    device->commit(2, 6);
    // The user accounts' ids differ from the device account's: the first key of each table is taken.
    std::unique_ptr<CPrstUserAccount> alone = db->make<CPrstUserAccount>("CPrstUserAccount");
    // Takes the first key of the user table, so that the user twin gets a different one from the
    // device twin.
    alone->fromString("name=alone");
    alone->commit(2, 6);
    std::unique_ptr<CPrstUserAccount> user = db->make<CPrstUserAccount>("CPrstUserAccount");
    user->fromString("name=twin");
    user->commit(2, 6);
    // A precondition: with equal ids the check below could not tell which table had answered.
    ASSERT_NE(device->accessID().text(), user->accessID().text());
    const CPrstResourceTranslator translator(db->context());
    // twin gives the device account's id, nobody is in neither table and stays, and alone is found
    // among the user accounts.
    EXPECT_EQ(translator.translateAccounts("twin,nobody,alone"),
              device->accessID().text() + ",nobody," + alone->accessID().text());
    std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
    query->fromString("name=q\ntag=t\nargs=a:access_id\nwhere_template=T.ACCESS_ID = [a]\n");
    // An argument of type access_id goes through the same translation, so its value may be an
    // account name.
    EXPECT_EQ(where(*query, {{"q.a", "alone"}}), "T.ACCESS_ID = " + alone->accessID().text());
}

// A backslash or a bracket in an argument's name would let its parameter run into an escape or end
// early; the name is refused before any record is made, whichever road sets it.
TEST_F(QueryRecords, ArgumentNamesHoldNoBackslashOrBracket) {
    // Covers a backslash in the middle and at the end, and each bracket, also as the whole name.
    for (const std::string& name :
         {std::string("a\\x"), std::string("a\\"), std::string("a[b"), std::string("a]"), std::string("]")}) {
        SCOPED_TRACE(name);
        std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
        // The second argument b is valid and has a real [b] in the template, so the refusal can
        // only be due to the first name.
        hlx::CException set = failureOf([&] {
            query->fromString("name=q\ntag=t\nargs=" + name + ":string,b:string\nwhere_template=[" + name +
                              "]\\[b] [b]\n");
        });
        expectFailure(set, "Failed to set a query record from text.", "Illegal argument name '" + name + "'.",
                      "CPrstSQLQuery::newArgument", "prst_generic");
        // Adding an argument directly, without a text, meets the same check.
        hlx::CException added = failureOf([&] { query->addArgument(name, "string"); });
        EXPECT_EQ(added.reason().formatted(), "Illegal argument name '" + name + "'.");
    }
    // Dots and hyphens remain allowed in a name, and the parameter with them is stored as usual.
    std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
    query->fromString("name=q\ntag=t\nargs=a.b-c:string\nwhere_template=T.NAME = [a.b-c]\n");
    query->commit(2, 6);
    EXPECT_EQ(count("hlx_sql_arg"), 1);
}

// A template that closes a parenthesis it did not open would reach out of the parentheses around
// it: refused when set, and, for a row that holds one all the same, when its where text is built,
// before the modification-time window is put around it.
TEST_F(QueryRecords, ATemplateWhoseParenthesesDoNotPairUpIsRefused) {
    // No newline is missing at the end: each template line is appended to this text directly.
    const std::string base = "name=q\ntag=t\nargs=name:string\n";
    // The escapes are decoded before the count: \x29 is a closing parenthesis and \x27 a quote. In
    // the last text the first parenthesis lies in a literal and does not count, the second closes
    // nothing. The third text shows that an override is checked too, and that one left open is
    // refused as well.
    for (const std::string& templates :
         {std::string("where_template=T.NAME = [name]) OR (1 = 1\n"),
          std::string("where_template=T.NAME = [name]\\x29 OR (1 = 1\n"),
          std::string("where_template=T.NAME = [name]\nwhere_template_domain=(T.NAME = [name]\n"),
          std::string("where_template=T.NAME = '[name]' \\x27)\\x27)\n")}) {
        SCOPED_TRACE(templates);
        std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
        hlx::CException e = failureOf([&] { query->fromString(base + templates); });
        expectFailure(e, "Failed to set a query record from text.", "Unbalanced parentheses.", "CPrstSQLQuery::string",
                      "prst_generic");
    }
    // Parentheses inside a literal or a quoted name are ignored, whether the quotes are written
    // plainly or as escapes.
    for (const std::string& templates : {std::string("where_template=(T.NAME = [name]) OR T.NAME = ')'\n"),
                                         std::string("where_template=T.NAME = [name] OR T.NAME = \\x27)\\x27\n"),
                                         std::string("where_template=\\x28T.NAME = [name]\\x29\n"),
                                         std::string("where_template=T.\"(\" = [name]\n")}) {
        SCOPED_TRACE(templates);
        EXPECT_NO_THROW(newQuery(*db)->fromString(base + templates));
    }

    // Starts from a valid template, because the setter would refuse the ones written below.
    std::unique_ptr<CPrstSQLQuery> stored = storedQuery(*db, base + "where_template=T.NAME = [name]\n");
    const std::string interval = hlx::CTimeT(1577836800).dateUTC() + "," + hlx::CTimeT(1577923200).dateUTC();
    for (const std::string& written :
         {std::string("T.NAME = [name]) OR (1 = 1"), std::string("T.NAME = [name]\\x29 OR (1 = 1")}) {
        SCOPED_TRACE(written);
        // The text goes into an SQL literal, so it must hold no single quote. char(10) adds the
        // newline that ends a template line in the column.
        raw().execute("UPDATE hlx_sql_query SET WHERE_CLAUSE = 'where_template=" + written + "' || char(10)");
        // Loading does not check the template; the query is read without a failure and refused
        // when its where text is built.
        std::unique_ptr<CPrstSQLQuery> loaded = readQuery(another(), keyOf(*stored));
        // With the window the text would read (T.NAME = 'x') OR (1 = 1) and so on. That pairs up
        // as a whole, so a count taken after the wrapping would miss it.
        for (const bool window : {false, true}) {
            std::vector<std::pair<std::string, std::string>> arguments{{"q.name", "x"}};
            if (window)
                arguments.emplace_back("q.mod_time_interval", interval);
            hlx::CException e = failureOf([&] { where(*loaded, arguments); });
            expectFailure(e, "Failed to create SQL where clause.", "Unbalanced parentheses.",
                          "CPrstSQLQuery::_createWhereClause", "prst_generic");
        }
    }
}

// An argument row that names its parameter across an escape, written into the file: the template
// that passed the old scan finds no such parameter, and nothing is read beside the template.
TEST_F(QueryRecords, AStoredArgumentNameThatEndsInAnEscapeIsNoParameter) {
    std::unique_ptr<CPrstSQLQuery> stored =
        storedQuery(*db, "name=q\ntag=t\nargs=a:string,b:string\nwhere_template=[a] [b]\n");
    // Three places have to agree: the argument's name, the key in its link row and the parameter
    // in the template. Otherwise the test would fail on the mismatch and not on the escape.
    raw().execute("UPDATE hlx_sql_arg SET NAME = 'a\\x' WHERE NAME = 'a';"
                  "UPDATE hlx_sql_arg_links SET DEST_NAME_KEY = 'a\\x' WHERE DEST_NAME_KEY = 'a';"
                  "UPDATE hlx_sql_query SET WHERE_CLAUSE = 'where_template=[a\\x]\\[b]' || char(10)");
    std::unique_ptr<CPrstSQLQuery> loaded = readQuery(another(), keyOf(*stored));
    // Makes sure that the changed name was loaded, so that the failure below is about the
    // template.
    ASSERT_EQ(loaded->_argumentsText(), "a\\x:string,b:string");
    // Values for both arguments are given, so a missing value cannot be the cause of the refusal.
    hlx::CException e = failureOf([&] { where(*loaded, {{"q.a\\x", "A"}, {"q.b", "B"}}); });
    expectFailure(e, "Failed to create SQL where clause.",
                  "Unable to resolve parameter '[a\\x]' in 'where_template=[a\\x]\\[b]\\n'.",
                  "CPrstSQLQuery::_createWhereClause", "prst_generic");
}

// Runs without the session fixture of the other tests: the database is made by the seed fixture
// and judged by SQL.
TEST(QuerySeeding, TheFixtureStoresAQueryInAGivenDomain) {
    hlx::test::CTempDir folder;
    CPrstSeedFixture fixture(folder.file("db"), folder.file("storage"));
    fixture.open();
    // The second argument names the domain. The test creates no domain itself, so the row for lab
    // read below has to come from the fixture, which returns the new query's id.
    const int32_t oid = fixture.query("name=edge\ntag=routers\nargs=name:string\nwhere_template=T.NAME = [name]", "lab");
    EXPECT_EQ(CPrstResourceTranslator::DOMAIN_GROUP_ID_NAME(), "domain_group.id");
    EXPECT_EQ(CPrstResourceTranslator::SQL_QUERY_GROUP_NAME(), "sql_query_group.name");
    // Closed before the file is opened a second time, so the checks read what was left on disk.
    fixture.close();
    prst_test::RawDatabase raw(folder.file("db/kestrel.db"));
    EXPECT_EQ(raw.value("SELECT OID FROM hlx_sql_query WHERE NAME = 'edge'"), std::to_string(oid));
    const std::string lab = raw.value("SELECT OID FROM hlx_domains WHERE NAME = 'lab'");
    // The membership row carries the domain's id twice, as a number and as a prefix of the table
    // name: for an id of 7 the source would be 7_hlx_sql_query.
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM hlx_domain_id WHERE DOMAIN_ID = " + lab +
                        " AND SRC_TABLE = '" + lab + "_hlx_sql_query'"),
              "1");
}

} // namespace
