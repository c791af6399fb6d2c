/*
 * Checks the generic database proxy end to end against a SQLite back end: statement records and
 * table groups are written as spec files, a context reads them, a build makes one proxy per table,
 * and selects run through those proxies. A recorder counts the calls that reach the back-end
 * plug-in, so the tests can tell a statement opened at the build from one opened at first use,
 * reused or skipped. Specs must be written before the context is opened, and the recorder is reset
 * where a count has to start from zero. Failures are compared by their message, reason and place.
 */
#include "adapter_parts.h"
#include "extended/CExceptionFacade.h"
#include "kestrel_sqlite/CSQLiteSchema.h"
#include "oodb_persistence/CDBStatementFileReader.h"
#include "oodb_persistence/testing/prst_proxy_test.h"
#include "prst_generic/CGenericDBProxy.h"
#include "prst_generic/CGenericDBProxyAbstractFactory.h"
#include "prst_generic/CPrstGenericDBSession.h"

#include <array>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <tuple>
#include <vector>

using namespace prst_test;

namespace {

// The names matter to the group patterns: "hlx_*_links" takes in hlx_role_links but not hlx_roles,
// which lets one build show a table inside a group and one outside it.
const char* const kLinks = "hlx_role_links";
const char* const kRoles = "hlx_roles";
const char* const kKeyValues = "hlx_keyvalues";

// A statement record of the statement spec file.
std::string statement(const std::string& name, const std::string& group, const std::string& sql,
                      const std::string& more = std::string(), const std::string& argNames = "NO_KEY_DEFINED",
                      const std::string& argTypes = "[__DB_TYPE_STRING__]") {
    // The last "\n" leaves the blank line that ends the record, so each line passed in more must
    // bring its own line end: "cursor_num=700\n" gives that line and then the blank one, and an
    // empty more gives just the blank one.
    return "name=" + name + "\ngroup=" + group + "\narg_names=" + argNames + "\narg_types=" + argTypes +
           "\nstatement=" + sql + "\n" + more + "\n";
}

// Rows of hlx_keyvalues 1 to 5: 1 in domain 1, 2 in domain 2, 3 in both, 4 in domain 3, 5 in none.
const char* const kDomainRows = "INSERT INTO hlx_keyvalues (PK, KKEY) VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e');"
                                "INSERT INTO hlx_domain_id (PK, DOMAIN_ID, SRC_PK, SRC_TABLE) VALUES"
                                " (1,1,1,'1_hlx_keyvalues'),(2,2,2,'2_hlx_keyvalues'),(3,1,3,'1_hlx_keyvalues'),"
                                " (4,2,3,'2_hlx_keyvalues'),(5,3,4,'3_hlx_keyvalues'),(6,1,5,'1_hlx_sample');";

const char* const kByDomains = "SELECT T.* FROM <<TABLE>> T WHERE EXISTS (SELECT 1 FROM hlx_domain_id I WHERE "
                               "I.SRC_PK = T.PK AND <<DOMAIN_ID>>) ORDER BY T.PK";

// The statement arguments of the first count domains.
hlx::CStringMap domainArguments(int32_t count) {
    // A count of 2 gives DOM_ID_COUNT=2, DOMAIN_ID_1=1, SRC_TABLE_1=1_hlx_keyvalues, DOMAIN_ID_2=2
    // and SRC_TABLE_2=2_hlx_keyvalues. The count's name is DOM_ID_COUNT while the numbered values
    // start with DOMAIN_ID. A count of 0 sets nothing but the count.
    hlx::CStringMap arguments;
    arguments.set("DOM_ID_COUNT", count);
    for (int32_t k = 1; k <= count; ++k) {
        arguments.set("DOMAIN_ID_" + std::to_string(k), k);
        arguments.set("SRC_TABLE_" + std::to_string(k), std::to_string(k) + "_hlx_keyvalues");
    }
    return arguments;
}

// The failures of the generic proxy's own throw sites, whose where text may name another class.
void expectProxyFailure(hlx::CException e, const std::string& message, const std::string& reason,
                        const std::string& where) {
    EXPECT_EQ(e.message().formatted(), message);
    EXPECT_EQ(e.reason().formatted(), reason);
    EXPECT_EQ(e.where(), where);
    EXPECT_EQ(e.module(), "prst_generic");
    EXPECT_EQ(e.severity(), hlx::CException::error);
    EXPECT_EQ(e.errorCode(), 0u);
    // Finding the prefix with rfind at position 0 is a "starts with" test, so the throw may sit in
    // the header or in the source file of the proxy.
    EXPECT_EQ(e.file().rfind("class_a/prst_generic/CGenericDBProxy.", 0), 0u) << e.file();
}

// Holds one host for the whole test and one context at a time. A test calls specs() or
// newContext(), then build(), then proxy(); a further specs() starts over with a new context on
// the same host.
class GenericProxy : public ::testing::Test {
protected:
    GenericProxy() {
        host.load();
        recorder = host.recorder();
    }

    // The spec files of the test, then a context that reads them, opened.
    void specs(const std::string& statements, const std::string& groups) {
        // The files have to be in place before newContext(), because the context reads them when
        // it is set up; writing them later would leave it with the earlier statements.
        host.writeSpecFiles("spec_name=sql_statements\n\n" + statements, "spec_name=sql_table_groups\n\n" + groups);
        newContext();
    }
    CPrstTestContext& newContext(CPrstContext* persistenceContext = nullptr) {
        // Destroys the old context first. The assignment alone would construct the new one while
        // the old one was still open on the same host.
        context.reset();
        context = std::make_unique<CPrstTestContext>(&host, true, persistenceContext);
        context->open();
        return *context;
    }

    // Tables are passed on in the order given, and the tests rely on it: the last table built
    // gives the last recorded call, and a failing table leaves those after it without a proxy.
    void build(const std::vector<std::string>& tables, int32_t proxyMode = 0) {
        std::vector<CPrstProxyArgs> args;
        for (const std::string& table : tables)
            args.push_back(CPrstTestContext::table(table));
        context->build(args, proxyMode);
    }
    // The table must have been built in the current context. The cast also checks that the session
    // made a generic proxy and not another kind.
    CGenericDBProxy& proxy(const std::string& table) {
        auto* generic = dynamic_cast<CGenericDBProxy*>(&context->proxy(table));
        EXPECT_NE(generic, nullptr) << table;
        return *generic;
    }

    // Runs SQL over a connection of its own, beside the one the context holds, so the tables it
    // writes to must already exist. The busy timeout makes it wait up to 30 seconds for a lock
    // held elsewhere instead of failing at once.
    void exec(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(host.folder.file("kestrel.db").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 30000);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // SQLite allocates the error text, so it is released with sqlite3_free, which accepts the
        // null pointer left by a successful run.
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // The tests keep this text right after a first failure, to compare it with the reason given
    // when the same statement is used again.
    std::string stacked() {
        std::string text;
        host.exceptionFacade()->text(text);
        return text;
    }

    // Declared before the context, so it is destroyed after it: the context is given the host's
    // address and must not outlive it. The recorder is a plain pointer obtained from the host and
    // is not freed here.
    CPrstTestHost host;
    CIFacadeRecorder* recorder = nullptr;
    std::unique_ptr<CPrstTestContext> context;
};

} // namespace

// Three records cover the cases: a plain statement, one with precompile=true, and one whose group
// "ghost" is not in the group file and so reaches no table.
TEST_F(GenericProxy, SpecStatementsGoToTheTablesOfTheirGroup) {
    specs(statement("link.all", "links", "SELECT T.* FROM <<TABLE>> T ORDER BY T.PK", "cursor_num=700\n") +
              statement("link.early", "links", "SELECT T.* FROM <<TABLE>> T WHERE T.PK > 1",
                        "cursor_num=701\nprecompile=true\n") +
              statement("ghost.all", "ghost", "SELECT T.* FROM <<TABLE>> T", "cursor_num=702\n"),
          "group=links\ntables=hlx_*_links\n\n");
    recorder->reset();
    // The links table comes last so that its early statement is the last one opened.
    build({kRoles, kLinks});
    EXPECT_EQ(host.takeFailure(), "<nothing>");

    CGenericDBProxy& links = proxy(kLinks);
    EXPECT_EQ(proxy(kRoles).tags().count("link.all"), 0u);
    EXPECT_EQ(proxy(kRoles).tags().size(), 21u);
    // The 21 statements that hlx_roles has as well, plus link.all and link.early.
    EXPECT_EQ(links.tags().size(), 23u);
    EXPECT_EQ(links.tags().count("ghost.all"), 0u);
    const CDBTagSpecs& all = links.tags().at("link.all");
    EXPECT_EQ(all.serial(), 23);
    EXPECT_EQ(links.tags().at("link.early").serial(), 24);
    EXPECT_EQ(all.spec().statement(), "SELECT T.* FROM <<TABLE>> T ORDER BY T.PK");
    EXPECT_EQ(all.spec().cursorNumber(), 700);
    EXPECT_EQ(all.spec().tableNumber(), 1);
    EXPECT_EQ(all.spec().transactionKind(), 4);
    EXPECT_EQ(all.spec().cursorClause(), 3);
    EXPECT_EQ(all.spec().statementType(), 2);

    // precompile true opens at the build, the other one at its first use.
    EXPECT_EQ(recorder->calls("openStatement"), 15 + 15 + 1);
    EXPECT_EQ(recorder->lastArguments("openStatement"), (strings{kLinks, "link.early"}));
    CDBResultList rows;
    EXPECT_TRUE(links.fastSelect("link.all", hlx::CStringMap(), 10, rows, 2, 2));
    // One more than the 31 after the build: link.all is opened by its first select.
    EXPECT_EQ(recorder->calls("openStatement"), 32);
    EXPECT_EQ(recorder->lastArguments("openStatement"), (strings{kLinks, "link.all"}));
    EXPECT_TRUE(links.fastSelect("link.early", hlx::CStringMap(), 10, rows, 2, 2));
    EXPECT_TRUE(links.fastSelect("link.all", hlx::CStringMap(), 10, rows, 2, 2));
    // Still 32, because both statements are open by now and a repeated select opens nothing.
    EXPECT_EQ(recorder->calls("openStatement"), 32);
}

TEST_F(GenericProxy, AStatementThatDoesNotCompile) {
    // The SQL breaks off after WHERE, so the proxy can register it but the back end cannot compile
    // it.
    const std::string bad = "SELECT T.* FROM <<TABLE>> T WHERE";
    specs(statement("link.bad", "links", bad, "cursor_num=700\n"), "group=links\ntables=hlx_*_links\n\n");
    build({kLinks});
    CGenericDBProxy& links = proxy(kLinks);
    host.takeFailure();
    // Taken after the build, so the difference below counts only the attempts made by the two
    // selects.
    const int32_t opens = recorder->calls("openStatement");
    CDBResultList rows;
    expectRaised(dbFailure<1>([&] { links.fastSelect("link.bad", hlx::CStringMap(), 10, rows, 2, 2); }),
                 "Unable to open precompiled statement 'link.bad'.", "Statement didn't compile.",
                 "CPrstDBProxy::fastSelect");
    // Kept before the second select, whose reason must repeat this back-end text.
    const std::string backEnd = stacked();
    EXPECT_NE(backEnd, "");
    // The second use is refused from the remembered failure: another message, another kind of
    // failure, and the first error text as the reason.
    expectRaised(prstFailure<1>([&] { links.fastSelect("link.bad", hlx::CStringMap(), 10, rows, 2, 2); }),
                 "Precompiled statement link.bad, deemed unusable.", "Error when compiled: " + backEnd,
                 "CPrstDBProxy::fastSelect");
    // Two selects but a single attempt to open, so a statement that failed once is not compiled
    // again.
    EXPECT_EQ(recorder->calls("openStatement"), opens + 1);

    // Opened at the build, it ends the build; the proxies made before stay.
    specs(statement("link.bad", "pair", bad, "cursor_num=700\nprecompile=true\n"),
          "group=pair\ntables=hlx_roles,hlx_role_links\n\n");
    // The order decides the outcome: hlx_keyvalues is outside the group and gets its proxy,
    // hlx_role_links fails on the early statement, and hlx_roles is never reached.
    expectRaised(dbFailure<14>([&] {
                     build({kKeyValues, kLinks, kRoles});
                 }),
                 "Unable to open precompiled statement.", "Statement link.bad in table hlx_role_links is illegal.",
                 "CPrstDefDBProxy::_openIfReq");
    EXPECT_TRUE(context->session().hasProxy(kKeyValues));
    EXPECT_FALSE(context->session().hasProxy(kRoles));
}

// The record does not set precompile, yet the build fails, so the adapter of a template is looked
// up while the statements are built and not at the first select.
TEST_F(GenericProxy, AnUnknownTemplateAdapterFailsEveryTableOfItsGroup) {
    const std::string records = statement("role.bogus", "pair", "SELECT T.* FROM <<TABLE>> T WHERE <<BOGUS>>",
                                          "cursor_num=700\ngeneric_args=BOGUS\n", "<<BOGUS>>", "<<BOGUS>>");
    const std::string groups = "group=pair\ntables=hlx_roles,hlx_role_links\n\n";
    for (const char* table : {kRoles, kLinks}) {
        SCOPED_TRACE(table);
        // Written anew for each table, so each build starts in a fresh context and neither failure
        // depends on the one before.
        specs(records, groups);
        expectProxyFailure(hlx::test::caught<hlx::CException>([&] { build({table}); }),
                           "Cannot precompile sql statement 'role.bogus'.", "Cannot find template statement.",
                           "CGenericDBProxy::_precompileStatement");
    }
    // hlx_keyvalues is outside the group "pair", so the bad record does not touch it.
    specs(records, groups);
    EXPECT_NO_THROW(build({kKeyValues}));
}

TEST_F(GenericProxy, AFailedWriteTestPreparesNothing) {
    specs(statement("all.plain", "everything", "SELECT T.* FROM <<TABLE>> T", "cursor_num=700\nprecompile=true\n") +
              statement("all.by_domains", "everything", kByDomains, "cursor_num=701\ngeneric_args=DOMAIN_ID\n",
                        "<<DOMAIN_ID>>", "<<DOMAIN_ID>>"),
          "group=everything\ntables=*\n\n");
    // The folder does not exist, so the database file for this table cannot be created and the
    // write test fails with ENOENT.
    const std::string table = "no_such_folder/hlx_keyvalues";
    // Made directly, without the factory or a build, so that _buildStatements can be called alone
    // and the proxy examined after its failure.
    CGenericDBProxy made(table, CDBTypeStringMap(), 0, &context->session(), nullptr);
    // Clears out what earlier steps may have left, since exactly one failure is expected below.
    host.takeFailure();
    recorder->reset();
    // The result is true even though the write test failed; the failure shows in the exception
    // facade and in the recorded status instead.
    EXPECT_TRUE(made._buildStatements(context->meta().tableSeqNr(), 0, 1, {}));
    ASSERT_EQ(host.exceptionFacade()->size(), 1u);
    const hlx::CException failure = host.exceptionFacade()->outer();
    EXPECT_EQ(failure.message().formatted(), "Unable to create or open database '" + table + "'.");
    EXPECT_EQ(failure.errorCode(), uint32_t(ENOENT));
    EXPECT_EQ(recorder->lastArguments("setStatus"), strings{"2"});
    // Empty altogether: not even the default statements were registered, nor the plain and the
    // template record of the group.
    EXPECT_TRUE(made.tags().empty());
    EXPECT_TRUE(made.genericSpecs().empty());
    EXPECT_EQ(recorder->calls("openStatement"), 0);
    EXPECT_EQ(recorder->calls("prepareTable"), 0);
}

TEST_F(GenericProxy, ATemplateGetsOneInstancePerCount) {
    specs(statement("kv.by_domains", kKeyValues, kByDomains, "cursor_num=40\ngeneric_args=DOMAIN_ID\nprecompile=true\n",
                    "<<DOMAIN_ID>>", "<<DOMAIN_ID>>") +
              statement("kv.by_access", kKeyValues,
                        "SELECT T.* FROM <<TABLE>> T WHERE T.PK IN (SELECT A.DOMAIN_ID FROM "
                        "hlx_access_control A WHERE <<ACCESS_ID>>)",
                        "cursor_num=50\ngeneric_args=ACCESS_ID\n", "<<ACCESS_ID>>", "<<ACCESS_ID>>"),
          "group=hlx_keyvalues\ntables=hlx_keyvalues\n\n");
    // Inserted before the build. Row 5 has an entry for domain 1 too, but under 1_hlx_sample, so
    // it must stay out of the results and shows that SRC_TABLE is compared along with the domain.
    exec(kDomainRows);
    recorder->reset();
    build({kKeyValues});
    CGenericDBProxy& kv = proxy(kKeyValues);

    // Templates are registered, never opened by the build.
    EXPECT_EQ(recorder->calls("openStatement"), 15);
    // Templates are kept in genericSpecs() and not in tags(), which gets their instances once they
    // are used; a default statement is no template.
    EXPECT_TRUE(kv.hasTemplateStatement("kv.by_domains"));
    EXPECT_TRUE(kv.hasTemplateStatement("kv.by_access"));
    EXPECT_FALSE(kv.hasTemplateStatement("FAST_SELECT_PK"));
    EXPECT_EQ(kv.tags().count("kv.by_domains"), 0u);
    // Numbered after the default set in the order of the names.
    EXPECT_EQ(kv.genericSpecs().at("kv.by_access").serial(), 23);
    EXPECT_EQ(kv.genericSpecs().at("kv.by_domains").serial(), 24);

    // Their adapters travel with them and rebuild the proxy's two adapters.
    const partValues_t domainParts = {{"I", "DOMAIN_ID", "DOMAIN_ID", "[__DB_TYPE_UINT32__]"},
                                      {"I", "SRC_TABLE", "SRC_TABLE", "[__DB_TYPE_STRING__]"}};
    const partValues_t accessParts = {{"A", "ACCESS_ID", "ACCESS_ID", "[__DB_TYPE_UINT32__]"}};
    // Each template's stored adapter information must be enough to construct an equal adapter,
    // with the same name and the same parts in the same order.
    for (const auto& [name, adapter, parts] : {std::make_tuple("kv.by_domains", "DOMAIN_ID", domainParts),
                                               std::make_tuple("kv.by_access", "ACCESS_ID", accessParts)}) {
        const CDBAdapterInfo* info = kv.genericSpecs().at(name).spec().adapterInfo();
        ASSERT_NE(info, nullptr) << name;
        const CPrecmplStmntAdapter rebuilt(*info);
        EXPECT_EQ(rebuilt.name(), adapter);
        EXPECT_EQ(partsOf(rebuilt), parts);
    }

    CDBResultList rows;
    EXPECT_TRUE(kv.fastSelect("kv.by_domains", domainArguments(2), 10, rows, 2, 2));
    // Row 1 is in domain 1, row 2 in domain 2 and row 3 in both, yet row 3 comes back once.
    EXPECT_EQ(keysOf(rows), (std::vector<int>{1, 2, 3}));
    // The 15 opened by the build plus the instance for two domains, whose name is the template's
    // with "_2" added.
    EXPECT_EQ(recorder->calls("openStatement"), 16);
    EXPECT_EQ(recorder->lastArguments("openStatement"), (strings{kKeyValues, "kv.by_domains_2"}));
    rows.clear();
    EXPECT_TRUE(kv.fastSelect("kv.by_domains", domainArguments(2), 10, rows, 2, 2));
    EXPECT_EQ(keysOf(rows), (std::vector<int>{1, 2, 3}));
    // The same count again finds the instance by its name, so nothing new is opened.
    EXPECT_EQ(recorder->calls("openStatement"), 16);

    rows.clear();
    EXPECT_TRUE(kv.fastSelect("kv.by_domains", domainArguments(3), 10, rows, 2, 2));
    EXPECT_EQ(keysOf(rows), (std::vector<int>{1, 2, 3, 4}));
    const CDBTagSpec& three = kv.tags().at("kv.by_domains_3").spec();
    EXPECT_EQ(three.name(), "kv.by_domains_3");
    // The template's cursor number plus the count: 40 + 3 = 43. The template itself keeps 40.
    EXPECT_EQ(three.cursorNumber(), 43);
    // Arguments are grouped by part, all the domain ids first and then all the source tables, not
    // in pairs per domain.
    EXPECT_EQ(three.argNames(), "DOMAIN_ID_1,DOMAIN_ID_2,DOMAIN_ID_3,SRC_TABLE_1,SRC_TABLE_2,SRC_TABLE_3");
    EXPECT_EQ(kv.genericSpecs().at("kv.by_domains").spec().cursorNumber(), 40);

    // The count is taken whichever placeholder the template has.
    hlx::CStringMap access;
    // Exactly one count is positive, so it is the one used: 5 access ids and 0 domains give the
    // suffix "_5", although the placeholder is DOMAIN_ID.
    access.set("ACCESS_ID_COUNT", int32_t(5));
    access.set("DOM_ID_COUNT", int32_t(0));
    int32_t count = 0;
    EXPECT_EQ(kv.templateInstanceName("kv.by_domains", access, count), "kv.by_domains_5");
    EXPECT_EQ(count, 5);

    // Taken here so that the end of the test can show that no refused select registered an
    // instance.
    const size_t tags = kv.tags().size();
    // A reader of no domain finds nothing, the plug-in not asked, and no next page either.
    for (const char* accessIds : {static_cast<const char*>(nullptr), "0"}) {
        SCOPED_TRACE(accessIds == nullptr ? "no access-id count" : "access-id count 0");
        hlx::CStringMap none;
        none.set("DOM_ID_COUNT", int32_t(0));
        if (accessIds != nullptr)
            none.set("ACCESS_ID_COUNT", std::string(accessIds));
        // Reset in each round, so the empty sequence below proves that neither the select nor the
        // request for the next page reached the plug-in.
        recorder->reset();
        rows.clear();
        EXPECT_TRUE(kv.fastSelect("kv.by_domains", none, 10, rows, 2, 2));
        EXPECT_TRUE(rows.empty());
        EXPECT_TRUE(kv._fastSelectNext(10, rows));
        EXPECT_TRUE(rows.empty());
        EXPECT_EQ(recorder->sequence(), strings{});
    }
    // The same count on a plain statement is no reason to skip it.
    hlx::CStringMap plainNone;
    plainNone.set("DOM_ID_COUNT", int32_t(0));
    // Every key is greater than 0, so all five rows are expected, including row 5, which no domain
    // condition filters here.
    plainNone.set("PK", int32_t(0));
    rows.clear();
    EXPECT_TRUE(kv.fastSelect("FAST_SELECT_PK_GT", plainNone, 10, rows, 2, 2));
    EXPECT_EQ(keysOf(rows), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(recorder->calls("fastSelect"), 1);

    // A null pointer stands for an argument that is absent, which differs from "0": an absent
    // count beside a 0 selects nothing, while two absent counts are refused.
    struct {
        const char* title;
        const char* domains;
        const char* accessIds;
    } const refused[] = {
        {"both absent", nullptr, nullptr}, {"both positive", "2", "1"},
        {"a negative one", "-1", "0"},     {"beside a negative", "2", "-1"},
    };
    const int32_t opens = recorder->calls("openStatement");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.title);
        // Starts from a complete set for two domains and changes only the counts, so a refusal
        // cannot come from missing values.
        hlx::CStringMap arguments = domainArguments(2);
        arguments.erase("DOM_ID_COUNT");
        if (c.domains != nullptr)
            arguments.set("DOM_ID_COUNT", std::string(c.domains));
        if (c.accessIds != nullptr)
            arguments.set("ACCESS_ID_COUNT", std::string(c.accessIds));
        expectProxyFailure(
            hlx::test::caught<hlx::CException>([&] { kv.fastSelect("kv.by_domains", arguments, 10, rows, 2, 2); }),
            "Unable to precompile templated statement.", "Internal error.", "CDHCPDBProxy::_templatedArgs");
    }
    EXPECT_EQ(recorder->calls("openStatement"), opens);
    // The refusal comes before anything is prepared: no statement was opened and no instance was
    // added.
    EXPECT_EQ(kv.tags().size(), tags);
}

TEST_F(GenericProxy, ANameTemplateSelectsTheRowsOfAnyOfItsNamesAndTakesNoOtherCount) {
    specs(statement("domain.by_names", "hlx_domains", "SELECT T.* FROM <<TABLE>> T WHERE <<NAME>> ORDER BY T.PK",
                    "cursor_num=60\ngeneric_args=NAME\n", "<<NAME>>", "<<NAME>>"),
          "group=hlx_domains\ntables=hlx_domains\n\n");
    // Two rows share the name 'a' and one differs from it only by letter case, which shows both
    // that a name may give several rows and that case counts.
    exec("INSERT INTO hlx_domains (PK, OID, NAME) VALUES (101, 11, 'a'), (102, 12, 'b'), (103, 13, 'A'), "
         "(104, 14, 'a')");
    build({"hlx_domains"});
    CGenericDBProxy& domains = proxy("hlx_domains");
    ASSERT_TRUE(domains.hasTemplateStatement("domain.by_names"));

    hlx::CStringMap arguments;
    arguments.set("NAME_COUNT", int32_t(2));
    arguments.set("NAME_1", "a");
    arguments.set("NAME_2", "b");
    CDBResultList rows;
    EXPECT_TRUE(domains.fastSelect("domain.by_names", arguments, 10, rows, 2, 2));
    // Compared exactly, every row of each name, in key order.
    EXPECT_EQ(keysOf(rows), (std::vector<int>{101, 102, 104}));
    const CDBTagSpec& two = domains.tags().at("domain.by_names_2").spec();
    EXPECT_EQ(two.argNames(), "NAME_1,NAME_2");
    // 60 + 2, by the same rule as for the domain templates.
    EXPECT_EQ(two.cursorNumber(), 62);

    // Everything else stays as in the select that just succeeded, so the added count alone causes
    // the refusal.
    arguments.set("DOM_ID_COUNT", int32_t(1));
    expectProxyFailure(
        hlx::test::caught<hlx::CException>([&] { domains.fastSelect("domain.by_names", arguments, 10, rows, 2, 2); }),
        "Unable to precompile templated statement.", "Internal error.", "CDHCPDBProxy::_templatedArgs");
    // No name at all selects nothing, without the plug-in.
    hlx::CStringMap none;
    // A count of 0 is a valid request with an empty result, unlike a missing count.
    none.set("NAME_COUNT", int32_t(0));
    recorder->reset();
    rows.clear();
    EXPECT_TRUE(domains.fastSelect("domain.by_names", none, 10, rows, 2, 2));
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(recorder->calls("fastSelect"), 0);
}

TEST_F(GenericProxy, AnInstanceThatDoesNotCompile) {
    // The second placeholder stays in the instance, which the back end refuses.
    specs(statement("kv.twice", kKeyValues,
                    "SELECT T.* FROM <<TABLE>> T, hlx_domain_id I WHERE I.SRC_PK = T.PK AND <<DOMAIN_ID>> OR "
                    "<<DOMAIN_ID>>",
                    "cursor_num=40\ngeneric_args=DOMAIN_ID\n", "<<DOMAIN_ID>>", "<<DOMAIN_ID>>"),
          "group=hlx_keyvalues\ntables=hlx_keyvalues\n\n");
    build({kKeyValues});
    CGenericDBProxy& kv = proxy(kKeyValues);
    host.takeFailure();
    const int32_t opens = recorder->calls("openStatement");
    CDBResultList rows;
    // The message names the template and the instance, here kv.twice and kv.twice_1, since the
    // instance is what fails and the template is what the caller asked for.
    expectRaised(dbFailure<1>([&] { kv.fastSelect("kv.twice", domainArguments(1), 10, rows, 2, 2); }),
                 "Unable to open generic precompiled statement <kv.twice,kv.twice_1>.", "Statement didn't compile.",
                 "CPrstDBProxy::fastSelect");
    const std::string backEnd = stacked();
    EXPECT_NE(backEnd, "");
    expectRaised(prstFailure<1>([&] { kv.fastSelect("kv.twice", domainArguments(1), 10, rows, 2, 2); }),
                 "Generic precompiled statement <kv.twice,kv.twice_1>, deemed unusable.",
                 "Error when compiled: " + backEnd, "CPrstDBProxy::fastSelect");
    // The failed instance is remembered under its own name, so the second select with the same
    // count makes no further attempt.
    EXPECT_EQ(recorder->calls("openStatement"), opens + 1);
}

// The back end's shipped spec files set up every table of the schema; the check grows with them.
TEST_F(GenericProxy, TheShippedSpecFilesBuildEveryTable) {
    // Called without specs(), so the context works with the spec files the host already has.
    newContext();
    std::vector<std::string> tables;
    for (const CSQLiteTable* table : CSQLiteSchema::instance().recordTables())
        tables.push_back(table->name());
    ASSERT_NO_THROW(build(tables)) << host.takeFailure();
    EXPECT_EQ(context->session().proxyCount(), tables.size());

    const CDBStatementFileReader& statements = *context->controller().statementReader();
    for (const auto& [name, spec] : statements) {
        // A statement without generic arguments is no template and has no instances to try.
        if (spec.genericArgs().empty())
            continue;
        for (const std::string& table : tables) {
            // A template is checked only on the tables of its group, as other proxies do not
            // register it.
            CGenericDBProxy& generic = proxy(table);
            if (!generic.inTableGroup(spec.group()))
                continue;
            SCOPED_TRACE(name + " on " + table);
            ASSERT_TRUE(generic.hasTemplateStatement(name));
            // One value and several values give differently shaped conditions, so both are tried.
            for (int32_t count : {1, 3}) {
                CDBTagSpecs set;
                generic.instantiateTemplate(name, count, set);
                auto facade = *context->session().facade();
                // The build registers templates without opening them. Opening an instance on the
                // real table is what brings out a wrong column name or broken SQL in a template.
                EXPECT_TRUE(facade->openStatement(table, set)) << host.takeFailure();
            }
        }
    }
}

TEST_F(GenericProxy, TheFactoryHandsTheSessionContextToEveryProxy) {
    // Only its address is used, as a recognisable context pointer; the test compares it and never
    // reads through it.
    static char marker;
    CPrstContext* persistenceContext = reinterpret_cast<CPrstContext*>(&marker);
    newContext(persistenceContext);
    auto* session = dynamic_cast<CPrstGenericDBSession*>(&context->session());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->context(), persistenceContext);
    build({kKeyValues, kRoles});
    auto* factory = dynamic_cast<CGenericDBProxyAbstractFactory*>(context->abstractFactory()->dbProxyFactory());
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->context(), persistenceContext);
    for (const char* table : {kKeyValues, kRoles})
        EXPECT_EQ(proxy(table).context(), persistenceContext) << table;

    // The caller owns the clone, hence the unique_ptr. The clone must carry the same context
    // pointer, or proxies made through it would lose the context.
    std::unique_ptr<CPrstDBSession> clone(context->meta().cloneSession(&context->session()));
    auto* generic = dynamic_cast<CPrstGenericDBSession*>(clone.get());
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->context(), persistenceContext);
}
