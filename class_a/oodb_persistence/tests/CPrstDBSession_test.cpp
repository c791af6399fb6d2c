/*
 * Checks how sessions find the spec files, open the database through a plugin, share one
 * connection and close it again. Building a CPrstTestContext already reads the spec files, so a
 * bad file fails in its constructor, before any open. Tests that need a database plugin call
 * host.load() first, then open the context and compare the calls kept by a recorder. Resetting
 * that recorder between steps limits the comparison to the calls of the next step. The last test
 * needs no connection and covers the session's own lists of object names and proxies.
 */
#include "oodb_persistence/testing/prst_failure.h"

#include "extended/CConfigNames.h"
#include "oodb/CDBException.h"
#include "oodb_persistence/CDBStatementFileReader.h"
#include "oodb_persistence/CPrstController.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/testing/CPrstTestContext.h"
#include "oodb_persistence/testing/CPrstTestHost.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using prst_test::CPrstTestContext;
using prst_test::CPrstTestHost;
using prst_test::dbFailure;
using prst_test::expectRaised;
using strings = std::vector<std::string>;

namespace {

// Any failure of stat counts as absent, so a path below an unreadable folder gives false as well.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class Session : public ::testing::Test {
protected:
    // Runs ahead of each test body, so the database name is set before a context is built. The
    // name comes back in the file prst.db and in the error texts below.
    Session() { host.settings.set(hlx::CConfigNames::systemDbName(), "prst"); }

    CPrstTestHost host;
};

} // namespace

TEST_F(Session, OpensThroughTheFirstDatabasePluginAndClosesWithStatusZero) {
    host.load();
    CIFacadeRecorder* recorder = host.recorder();
    CPrstTestContext context(&host);
    context.open();

    // The third argument is the schema version, 23 when open() is called without one. The refusal
    // test further down passes 24 instead.
    EXPECT_EQ(recorder->lastArguments("open"), (strings{"prst", host.folder.path(), "23", "true"}));
    // configure must follow open, since it works on the opened database.
    EXPECT_EQ(recorder->sequence(), (strings{"createFacade", "open", "configure"}));
    EXPECT_EQ(recorder->lastArguments("configure"), strings{"config"});
    EXPECT_TRUE(exists(host.folder.file("prst.db")));
    EXPECT_TRUE(context.controller().isConnected());

    hlx::CStringMap aliases;
    aliases.set("hlx_domains", "D");
    context.session().setTableAliases(&aliases);
    // The facade gets the aliases as the map's text form, so the expected value is built with
    // string() and not spelled out.
    EXPECT_EQ(recorder->lastArguments("setTableAliases"), strings{aliases.string()});

    // Drops the calls of the opening, so that the sequence below holds those of close() alone.
    recorder->reset();
    context.session().close();
    // The status has to be written first, while the connection is still there to take it.
    EXPECT_EQ(recorder->sequence(), (strings{"setStatus", "close"}));
    EXPECT_EQ(recorder->lastArguments("setStatus"), strings{"0"});
}

TEST_F(Session, AStatementsFileThatIsNoRegularFileIsRefusedWithTheTrueReason) {
    host.folder.mkdir("folder.spec");
    // Nothing writes to this fifo, so an ordinary blocking open for reading would wait forever.
    // The expected ENXIO shows that the reader gives up instead of hanging.
    ASSERT_EQ(::mkfifo(host.folder.file("fifo.spec").c_str(), 0600), 0);
    for (const auto& [name, code] : std::vector<std::pair<std::string, uint32_t>>{{"folder.spec", EISDIR},
                                                                                  {"fifo.spec", ENXIO}}) {
        SCOPED_TRACE(name);
        host.settings.set(hlx::CConfigNames::systemDbStatementsFile(), name);
        hlx::CException e = hlx::test::caught<hlx::CException>([&] { CPrstTestContext context(&host); });
        // One path is named, not two: the entry exists in the database folder, so the search ends
        // there. A file found nowhere gives the longer text with "or", as for missing.spec below.
        EXPECT_EQ(e.message().formatted(), "Cannot open spec file '" + host.folder.file(name) + "'.");
        EXPECT_EQ(e.errorCode(), code);
    }
}

TEST_F(Session, TheStatementFileSettingNamesTheFileRead) {
    const std::string record = "group=all_tables\narg_names=PK\narg_types=[__DB_TYPE_LONG__]\n"
                               "statement=SELECT T.* FROM <<TABLE>> T WHERE T.PK = ?\n";
    // This file holds two records and other.spec holds one, so the statement count alone tells
    // which of them a context has read.
    host.writeSpecFiles("spec_name=sql_statements\n\nname=first\ncursor_num=1\n" + record +
                            "\nname=second\ncursor_num=2\n" + record,
                        hlx::test::readFile(CPrstTestHost::shippedSpecFile("sql_table_groups.spec")));
    host.folder.write("other.spec", "spec_name=other\n\nname=only_here\n" + record);
    const size_t shipped = 2;
    host.settings.set(hlx::CConfigNames::systemDbStatementsFile(), "");
    {
        CPrstTestContext context(&host);
        EXPECT_EQ(context.controller().statementReader()->size(), shipped);
    }
    host.settings.set(hlx::CConfigNames::systemDbStatementsFile(), "other.spec");
    {
        // A new context is needed for each setting, because the file is read during construction.
        // The inner block ends the previous one first.
        CPrstTestContext context(&host);
        EXPECT_EQ(context.controller().statementReader()->size(), 1u);
        EXPECT_EQ(context.controller().statementReader()->begin()->first, "only_here");
        // The line spec_name=other does not rename the database; its name still comes from the
        // settings.
        EXPECT_EQ(context.controller().databaseName(), "prst");
    }
    host.settings.set(hlx::CConfigNames::systemDbStatementsFile(), "missing.spec");
    hlx::CException e = hlx::test::caught<hlx::CException>([&] { CPrstTestContext context(&host); });
    // Both places searched are named. The second one is './' here, as this test sets no program
    // folder.
    EXPECT_EQ(e.message().formatted(),
              "Cannot open spec file '" + host.folder.file("missing.spec") + "' or './missing.spec'.");
    host.takeFailure();
}

TEST(SessionSpecFiles, EachIsReadFromTheDatabaseFolderWhenThereElseFromTheProgramsFolder) {
    // Two separate folders, with a statement name that tells its origin, let firstStatement() show
    // which copy was read.
    hlx::test::CTempDir database;
    hlx::test::CTempDir program;
    CPrstTestHost host(database.path(), database.path());
    host.setProgramFolder(program.path());
    const std::string record = "group=all_tables\narg_names=PK\narg_types=[__DB_TYPE_LONG__]\n"
                               "statement=SELECT T.* FROM <<TABLE>> T WHERE T.PK = ?\n";
    const auto statements = [&](const std::string& name) {
        return "spec_name=sql_statements\n\nname=" + name + "\ncursor_num=1\n" + record;
    };
    const std::string groups = hlx::test::readFile(CPrstTestHost::shippedSpecFile("sql_table_groups.spec"));
    program.write("sql_statements.spec", statements("from_the_program"));
    // The groups file stays in the program folder throughout. When the statements later come from
    // the database folder, one context therefore reads its two files from different places.
    program.write("sql_table_groups.spec", groups);
    // Builds a fresh context per call so that the files are read again. The deduced return type is
    // a value, so the name is copied before the context goes.
    const auto firstStatement = [&] {
        CPrstTestContext context(&host);
        return context.controller().statementReader()->begin()->first;
    };
    EXPECT_EQ(firstStatement(), "from_the_program");

    // A copy in the database folder overrides the shipped one, each file on its own.
    database.write("sql_statements.spec", statements("from_the_database"));
    EXPECT_EQ(firstStatement(), "from_the_database");

    // A file that is there but cannot be read is not passed over.
    ASSERT_EQ(::remove(database.file("sql_statements.spec").c_str()), 0);
    // A folder under the file's name exists but cannot be read as a file. The program folder still
    // has a good copy, yet the error names the database path alone, so there is no fallback.
    database.mkdir("sql_statements.spec");
    hlx::CException unreadable = hlx::test::caught<hlx::CException>([&] { CPrstTestContext context(&host); });
    EXPECT_EQ(unreadable.message().formatted(), "Cannot open spec file '" + database.file("sql_statements.spec") + "'.");
    host.takeFailure();

    ASSERT_EQ(::rmdir(database.file("sql_statements.spec").c_str()), 0);
    // With both copies gone the error lists both paths, database folder first, and carries ENOENT.
    ASSERT_EQ(::remove(program.file("sql_statements.spec").c_str()), 0);
    hlx::CException missing = hlx::test::caught<hlx::CException>([&] { CPrstTestContext context(&host); });
    EXPECT_EQ(missing.message().formatted(), "Cannot open spec file '" + database.file("sql_statements.spec") +
                                                 "' or '" + program.file("sql_statements.spec") + "'.");
    EXPECT_EQ(missing.errorCode(), uint32_t(ENOENT));
    host.takeFailure();
}

TEST_F(Session, ASessionMadeAfterTheConnectionSharesItAndOpensNothing) {
    host.load();
    CIFacadeRecorder* recorder = host.recorder();
    CPrstTestContext context(&host);
    // Made before the connection exists, to be opened after it. The second session below is made
    // once the connection is there.
    std::unique_ptr<CPrstDBSession> early(context.meta().createSession());
    context.open();
    recorder->reset();

    std::unique_ptr<CPrstDBSession> second(context.meta().createSession());
    // The facade is present from creation, before this session's own open().
    EXPECT_TRUE(second->facade().valid());
    EXPECT_EQ(second->facade(), context.controller().facade());
    second->open(23, true);
    // A session made before the connection gets it when it opens.
    early->open(23, true);
    EXPECT_EQ(early->facade(), context.controller().facade());
    // Neither open() reached the facade: a connection is opened once and then handed to the other
    // sessions.
    EXPECT_EQ(recorder->sequence(), strings{});
}

TEST_F(Session, OnlyTheFirstDatabasePluginOfTheHostsListIsAsked) {
    // prst_recorder stands last in this string and is still the one asked, while prst_recorder_b
    // stands first and records nothing. Being named first here is therefore not what makes a
    // plugin the first of the host's list.
    host.load("prst_recorder_b,kestrel_sqlite,prst_recorder");
    CPrstTestContext context(&host);
    context.open();
    EXPECT_EQ(host.recorder("prst_recorder")->calls("createFacade"), 1);
    EXPECT_EQ(host.recorder("prst_recorder_b")->sequence(), strings{});
}

TEST_F(Session, WithoutADatabasePluginOpenFailsOnTheNullFacadeAndCloseFindsNoConnection) {
    CPrstTestContext context(&host);
    // No plugin was loaded. The search logs its error and leaves a null facade, and the exception
    // comes from using that pointer.
    hlx::CException e = hlx::test::caught<hlx::CException>([&] { context.open(); });
    EXPECT_EQ(e.text(), "Cannot dereference pointer. (Pointee is null.)");
    const std::vector<hlx::test::CRecordingLog::CLine> lines = host.log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].severity, hlx::CException::error);
    EXPECT_EQ(lines[0].text, "Unable to find a database plugin to support primary storage.");
    EXPECT_EQ(lines[0].module, "oodb_persistence");
    EXPECT_FALSE(context.controller().isConnected());
    // The session counts as open although the controller has no connection. That is why close()
    // below gets as far as _disconnectFromOodb and raises code 14, whereas a session never opened
    // fails in close() itself with code 12.
    EXPECT_TRUE(context.session().isOpen());

    expectRaised(dbFailure<14>([&] { context.session().close(); }),
                 "Unable to close the database connection to 'prst'.", "The database is already closed.",
                 "CPrstDBSession::_disconnectFromOodb");
    // The next open searches again.
    EXPECT_THROW(context.open(), hlx::CException);
    // A second log line proves that the failed search was not remembered.
    EXPECT_EQ(host.log.lines().size(), 2u);
}

TEST_F(Session, CloseOfASessionNeverOpenedAndARefusedOpen) {
    host.load();
    CIFacadeRecorder* recorder = host.recorder();
    CPrstTestContext context(&host);
    expectRaised(dbFailure<12>([&] { context.session().close(); }), "Failed to close a database session.",
                 "Internal error.", "CPrstDBSession::close");
    // The check for an open session comes before any use of the facade, so nothing is recorded.
    EXPECT_EQ(recorder->sequence(), strings{});

    // The back end refuses a schema version of another release.
    expectRaised(dbFailure<12>([&] { context.open(24); }), "Unable to initialize database 'prst'.",
                 "The operation failed.", "CPrstDBSession::_connectToOodb");
    // The refused open is not retried, and it ends the sequence before configure.
    EXPECT_EQ(recorder->calls("open"), 1);
    EXPECT_EQ(recorder->calls("configure"), 0);
    host.takeFailure();
}

TEST_F(Session, ListsOfProxiesAndObjectNames) {
    CPrstTestContext context(&host);
    CPrstDBSession& session = context.session();
    session.setObjectNames({"domain", "account"});
    // The names were given as domain, account and come back sorted, joined by a comma and a blank.
    EXPECT_EQ(session.prototypeList(), "account, domain");
    EXPECT_EQ(session.objectNames(), (CPrstDBSession::object_names_t{"domain", "account"}));
    EXPECT_TRUE(session.hasObjectName("account"));
    EXPECT_FALSE(session.hasObjectName("Account"));
    // A new set replaces the old one instead of adding to it, so an empty set clears the list.
    session.setObjectNames({});
    EXPECT_EQ(session.prototypeList(), "");

    // Never dereferenced: the session only lists proxies.
    auto* first = reinterpret_cast<CPrstDBProxy*>(0x1000);
    auto* second = reinterpret_cast<CPrstDBProxy*>(0x2000);
    EXPECT_TRUE(session.insertProxy("hlx_domains", first));
    // A name already taken is refused by the return value, and the first proxy stays in place.
    EXPECT_FALSE(session.insertProxy("hlx_domains", second));
    EXPECT_EQ(session["hlx_domains"], first);
    // Removing an unknown name gives null and changes nothing, while operator[] below raises for
    // the same name.
    EXPECT_EQ(session.removeProxy("hlx_accounts"), nullptr);
    EXPECT_EQ(session.proxyCount(), 1u);
    expectRaised(prst_test::prstFailure<14>([&] { session["hlx_accounts"]; }),
                 "Cannot find a database proxy for prototype 'hlx_accounts'.", "No such proxy.",
                 "CPrstDBSession::operator[]");
    // The pointer is handed back untouched; deleting it would crash on this made-up address.
    EXPECT_EQ(session.removeProxy("hlx_domains"), first);
    EXPECT_FALSE(session.hasProxy("hlx_domains"));
}
