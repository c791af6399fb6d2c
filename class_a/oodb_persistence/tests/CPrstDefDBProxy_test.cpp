/*
 * Checks the default database proxy: which statements it builds, when it opens them, how it
 * converts column text, how it tests write access and what a refused statement leaves behind. The
 * fixture's build() returns the proxy for the key-value table, and a recorder counts the calls
 * that reach the facade. Two tests reset the recorder before building, because their expected
 * counts cover the build or the first operation alone.
 */
#include "oodb_persistence/testing/prst_proxy_test.h"

#include "oodb_persistence/CPrstAttrFunctor.h"
#include "oodb_persistence/CPrstDefDBProxy.h"
#include "extended/CExceptionFacade.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <sys/stat.h>
#include <fstream>
#include <unistd.h>

using namespace prst_test;

namespace {

// Copies the keys into a set, so that a missing name shows as a count of 0, where at() would
// throw.
std::set<std::string> tagNames(const CPrstDBProxy& proxy) {
    std::set<std::string> names;
    for (const auto& [name, specs] : proxy.tags())
        names.insert(name);
    return names;
}

// These three make the difference between the two modes tested below: 21 statements less 3 leaves
// 18.
const std::set<std::string> kLongCursorStatements = {"SELECT_FOR_CURSOR", "UPDATE_LONG_USING_CURSOR",
                                                     "DELETE_LONG_USING_CURSOR"};

} // namespace

TEST_F(KeyValues, TheDefaultSetOfTheStatementModes) {
    recorder->reset();
    CPrstDBProxy& proxy = build();
    // All 21 statements are registered, but the build opens just 15 of them, as the next count
    // shows.
    EXPECT_EQ(proxy.tags().size(), 21u);
    // Every statement that the build opens opened on SQLite, or the build would have thrown.
    EXPECT_EQ(recorder->calls("openStatement"), 15);
    EXPECT_EQ(recorder->lastArguments("setReady"), strings{"true"});
    EXPECT_EQ(proxy.pkStatement(), "SELECT_WITH_PRIMARY_KEY");
    EXPECT_EQ(proxy.traverseSource(), "FAST_SELECT_PK");
    for (const std::string& name : kLongCursorStatements)
        EXPECT_EQ(tagNames(proxy).count(name), 1u) << name;

    const CDBTagSpecs& greater = proxy.tags().at("FAST_SELECT_PK_GT");
    EXPECT_EQ(greater.serial(), 5);
    EXPECT_EQ(greater.spec().name(), "FAST_SELECT_PK_GT");
    EXPECT_EQ(greater.spec().statement(), "SELECT * FROM <<TABLE>> WHERE (PK > ?) ORDER BY PK ASC");
    EXPECT_EQ(greater.spec().argNames(), "PK");
    EXPECT_EQ(greater.spec().cursorNumber(), 8);
    EXPECT_EQ(greater.spec().tableNumber(), 0);
    EXPECT_EQ(greater.spec().cursorClause(), 3);
    EXPECT_EQ(greater.spec().statementType(), 2);
    EXPECT_EQ(greater.spec().transactionKind(), 4);
    // Number 9 is not given.
    EXPECT_EQ(proxy.tags().at("SELECT_LARGEST_PRIMARY_KEY").serial(), 10);
    // A serial of 22 among 21 statements fits a count that starts at 1 and leaves out 9.
    EXPECT_EQ(proxy.tags().at("SET_PK_GENERATOR_VALUE").serial(), 22);
    EXPECT_EQ(proxy.tags().at("DELETE_SHORT_USING_CURSOR").spec().cursorClause(), 1);
    EXPECT_EQ(proxy.tags().at("DELETE_SHORT_USING_CURSOR").spec().statementType(), 3);

    // Statement mode 256 has no long cursor statements.
    std::unique_ptr<CPrstDBSession> shortMode(
        new CPrstDBSession(host.folder.path(), &context.controller(), 6, 256));
    CPrstDefDBProxy other(kTable, CDBTypeStringMap(), 0, shortMode.get());
    // The counter starts at 4 and the proxy takes that value as its table number. It is called
    // directly here, without a factory.
    CPrstTableSeqNrPtr counter(new CPrstTableSeqNr(4));
    EXPECT_TRUE(other._buildStatements(counter, 0, 0, {}));
    EXPECT_EQ(other.tags().size(), 18u);
    EXPECT_EQ(other.tableNumber(), 4);
    for (const std::string& name : kLongCursorStatements)
        EXPECT_EQ(tagNames(other).count(name), 0u) << name;
}

TEST_F(KeyValues, ADeferringProxyOpensItsStatementsAtTheFirstOperation) {
    // The rows go in before the reset, so the statements used to insert them do not count.
    insertKeys(1, 3);
    recorder->reset();
    // With 1 the proxy registers its statements and leaves them closed: 21 tags, no openStatement
    // call.
    CPrstDBProxy& proxy = build(1);
    EXPECT_EQ(recorder->calls("openStatement"), 0);
    EXPECT_EQ(proxy.tags().size(), 21u);

    CDBResultList rows;
    EXPECT_TRUE(proxy.selectByPK(2, 0, "", CPrstSelectArgs(), 6, rows, 50));
    EXPECT_EQ(keysOf(rows), std::vector<int>{2});
    // The first select opens the whole set of 15, not just the statement it needs.
    EXPECT_EQ(recorder->calls("openStatement"), 15);
    // Tried once per proxy.
    proxy.selectByPK(3, 0, "", CPrstSelectArgs(), 6, rows, 50);
    EXPECT_EQ(recorder->calls("openStatement"), 15);
}

TEST_F(KeyValues, ColumnConvertersComeFromTheDeclaredTokenFirst) {
    CDBTypeStringMap declared;
    // Declared as a boolean, the column reads "2" as true and writes false as "0". Both directions
    // have to follow the declared token.
    declared["KVALUE"] = "[__DB_TYPE_BOOL__]";
    declared["EXTRA"] = "[__DB_TYPE_LONG__]";
    // This token has no converter. The build accepts it, and the error appears when the column is
    // first converted.
    declared["ENABLED"] = "[__DB_TYPE_ANY__]";
    CPrstDBProxy& proxy = build(0, declared);

    bool flag = false;
    proxy.fromConverters().convertFrom("KVALUE", std::string("2"), flag);
    EXPECT_TRUE(flag);
    std::string text;
    proxy.toConverters().convertTo("KVALUE", false, text);
    EXPECT_EQ(text, "0");
    // The back end's token for a column the declaration lacks.
    std::string key;
    proxy.fromConverters().convertFrom("KKEY", std::string("a b"), key);
    EXPECT_EQ(key, "a b");
    int32_t extra = 0;
    proxy.fromConverters().convertFrom("EXTRA", std::string("12"), extra);
    EXPECT_EQ(extra, 12);
    // A token without converters leaves the column without one.
    expectRaised(prstFailure<14>([&] { proxy.fromConverters().convertFrom("ENABLED", std::string("1"), flag); }),
                 "Cannot find converter for attribute 'ENABLED'.", "No such attribute.",
                 "CPrstAttrFunctor::convertFrom");
}

TEST_F(KeyValues, TheWriteTestUsesTheNameWithoutQuotes) {
    CPrstDBProxy& built = build();
    auto& proxy = dynamic_cast<CPrstDefDBProxy&>(built);
    // The process id keeps test runs in the same working directory from touching each other's
    // files.
    const std::string name = "prst_write_" + std::to_string(::getpid());
    // An existing file shows that the test reached it: it is gone afterwards.
    { std::ofstream(name + "zz") << "x"; }
    // writeDB() works on the name with zz appended and removes that file afterwards. Had the
    // quotes stayed in the name, it would have used another file and the planted one would remain.
    EXPECT_TRUE(proxy.writeDB("\"" + name + "\""));
    struct stat st {};
    EXPECT_NE(::stat((name + "zz").c_str(), &st), 0);
    // The file is gone by now, so this call also covers a name that does not exist yet.
    EXPECT_TRUE(proxy.writeDB(name));
    EXPECT_NE(::stat((name + "zz").c_str(), &st), 0);

    host.takeFailure();
    // The folder is missing, so creating the file fails with ENOENT. The failure is returned as
    // false and the exception is put on the host's stack, not thrown.
    EXPECT_FALSE(proxy.writeDB("\"no_such_folder/t\""));
    CExceptionFacade* stack = host.exceptionFacade();
    ASSERT_EQ(stack->size(), 1u);
    hlx::CException& stacked = stack->outer();
    EXPECT_NE(dynamic_cast<CPrstException<3>*>(&stacked), nullptr);
    // The text keeps the quotes of the name as it was passed in.
    EXPECT_EQ(stacked.message().formatted(), "Unable to create or open database '\"no_such_folder/t\"'.");
    EXPECT_EQ(stacked.errorCode(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(stacked.where(), "CDBProxy::writeDB");
    EXPECT_EQ(stacked.module(), "oodb_persistence");
    // stacked refers to an entry of this stack, so clearing has to wait until the last check on
    // it.
    stack->clear();
}

TEST_F(KeyValues, AStatementThatTheBuildOpensAndTheBackEndRefusesEndsTheBuild) {
    // The refusal is tied to one statement of one table. hlx_sample comes first in the list and
    // builds normally.
    recorder->refuse("openStatement", "FAST_SELECT_PK", kTable);
    expectRaised(dbFailure<14>([&] {
                     context.build({CPrstTestContext::table("hlx_sample"), CPrstTestContext::table(kTable)});
                 }),
                 "Unable to open precompiled statement.", "Statement FAST_SELECT_PK in table hlx_keyvalues is illegal.",
                 "CPrstDefDBProxy::_openIfReq");
    EXPECT_TRUE(context.session().hasProxy("hlx_sample"));
    EXPECT_FALSE(context.session().hasProxy(kTable));
    // hlx_sample used number 0 and moved the counter to 1. The table that failed did not use up a
    // number.
    EXPECT_EQ(context.meta().tableSeqNr()->value(), 1);
    host.takeFailure();
}
