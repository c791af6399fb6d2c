/*
 * Exercises the registry of configuration keys: which names are registered, which help text and
 * type belong to them, and what is reported about settings that do not fit. Settings arrive in two
 * ways: a hlx::CStringMap filled by hand for validate and booleanWarnings, and a hlx::CConfig read
 * from a temporary file for lineWarnings and mergeWarnings. With a file, the order is to add the
 * key mappings, read, merge where there is something to merge, and then collect the warnings.
 * Messages are compared as whole texts, so rewording one means changing it here as well.
 */
#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "standard/CException.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using hlx::CConfigNames;

TEST(CConfigNames, RegistersTheFrameworkKeysWithTheirHelpTexts) {
    const CConfigNames names;
    // The rows below are a sample of the registered keys, so the total guards the rest:
    // registering or dropping a key has to change this number too.
    EXPECT_EQ(names.helpTexts().size(), 49u);
    const struct {
        const std::string& key;
        const char* name;
        const char* help;
    } cases[] = {
        {CConfigNames::systemMsgLocale(), "system.msg.locale",
         "string - A locale specifier for the system having the format [language[_territory][.codeset]. The "
         "default is en_us.utf8."},
        {CConfigNames::systemSharedKey(), "system.shared_key",
         "byte sequence - A secret key used to authenticate cooperating servers."},
        {CConfigNames::systemLogSynchronous(), "system.log.synchronous",
         "bool - When true, the system logger operates synchronously, but performance is seriously degraded."},
        {CConfigNames::rconsoleCommitTimeOut(), "rconsole.commit_time_out",
         "long - Interval, in seconds, that the console wait until it closes the transaction of a 'select' "
         "operation? Default 600 seconds"},
        {CConfigNames::rconsoleForceCommitAfterSelect(), "rconsole.force_commit_after_select",
         "bool - Commit after 'select'? Trades inefficient 'select_next' with risk of bad DB performance due to "
         "OIT/OAT gets stuck. Default is false"},
        {CConfigNames::udpPublisherLatency(), "udp_publisher.latency",
         "string - The interval, in usec, at which the UDP publisher should publish historical events."},
        {CConfigNames::systemDbUserSqlQueriesFile(), "system.db.user_sql_queries.file",
         "string - A file containing SQL queried that can be executed by system users."},
        {CConfigNames::systemDbSecondaryFilesMaxSize(), "system.db.secondary_files.max_size",
         "int - The maximum size of secondary files (if supported by the database)."},
        {CConfigNames::systemLogTargetSyslog(), "system.log.target.syslog",
         "string - When the 'syslog' log target is active, this setting specifies options for logging to the local "
         "syslog. There are currently no options."},
        {CConfigNames::systemLogTargetNull(), "system.log.target.null",
         "string - When the 'null' log target is active, this setting specifies options for discarding log "
         "messages. There are currently no options."},
        {CConfigNames::ipv6Enable(), "ipv6.enable",
         "boolean - When true, the server's general communication subsystems will attempt to use ipv6 if "
         "available."},
    };
    for (const auto& c : cases) {
        // Ties three things together for a key: the accessor's string, its presence in the
        // registry and its help text. A misspelt name in either place fails here, and the streamed
        // name tells which row it was.
        EXPECT_EQ(c.key, c.name);
        EXPECT_TRUE(names.exists(c.name)) << c.name;
        EXPECT_EQ(names.help(c.name), c.help);
    }
    // For the shared key the type is the same words that stand before the " - " in its help text,
    // "byte sequence", spaces included.
    EXPECT_EQ(names.type(CConfigNames::systemSharedKey()), "byte sequence");
    EXPECT_EQ(names.type(CConfigNames::systemIndex()), "int");
    // A name that is not registered gives empty strings and no exception, so a caller who must
    // tell "unknown" from "no text" has to ask exists().
    EXPECT_EQ(names.type("unknown"), "");
    EXPECT_EQ(names.help("unknown"), "");
}

TEST(CConfigNames, UnregisteredNamesHaveAccessorsOnly) {
    const CConfigNames names;
    // These names can be spelled through an accessor although exists() denies them, so having an
    // accessor does not prove that validate() would take the key. The pair's first half is a
    // reference to the accessor's string, not a copy.
    const std::pair<const std::string&, const char*> cases[] = {
        {CConfigNames::systemDbLocksExclusive(), "system.db.locks.exclusive"},
        {CConfigNames::systemDbMemBlocksCacheStart(), "system.db.mem_blocks.cache.start"},
        {CConfigNames::systemDbMemBlocksCacheExtend(), "system.db.mem_blocks.cache.extend"},
        {CConfigNames::systemDbMemBlocksSize(), "system.db.mem_blocks.size"},
        {CConfigNames::systemDbMemSizeBuffer(), "system.db.mem_size_buffer"},
        {CConfigNames::systemDbMemSizeSortBuffer(), "system.db.mem_size_sort_buffer"},
        {CConfigNames::systemDbMemStartMax(), "system.db.mem_start_max"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.first, c.second);
        EXPECT_FALSE(names.exists(c.second)) << c.second;
    }
    // This accessor gives a file name to use as a value, not the name of a key.
    EXPECT_EQ(CConfigNames::defaultPrivateKeyFileName(), "private_key.bin");
    EXPECT_FALSE(names.exists("tftp.timeout"));
    // Lookup is sensitive to case: "system.index" is registered, "System.index" is not.
    EXPECT_FALSE(names.exists("System.index"));
    // Two calls yield the same object, not two equal ones, so a reference obtained from an
    // accessor can be kept.
    EXPECT_EQ(&CConfigNames::systemIndex(), &CConfigNames::systemIndex());
}

TEST(CConfigNames, ValidateRefusesTheFirstUnknownKey) {
    const CConfigNames names;
    hlx::CStringMap configuration;
    configuration.set("system.index", "1");
    EXPECT_NO_THROW(names.validate(configuration));
    // Two unknown keys are present, yet one exception names just one of them. "my.own" comes
    // before "zz.later" both in the order of setting and in the alphabet.
    configuration.set("my.own", "x");
    configuration.set("zz.later", "y");
    hlx::CException e = hlx::test::caught([&] { names.validate(configuration); });
    EXPECT_EQ(e.message().formatted(), "Cannot validate configuration key 'my.own'.");
    EXPECT_EQ(e.reason().formatted(), "Unrecognized key.");
    EXPECT_EQ(e.module(), "extended");
    EXPECT_EQ(e.where(), "CConfigNames::validate");
    // validate() is a const method, and the recorded class name shows it: it is the type of a
    // pointer to a const CConfigNames. The recorded object is the address of names itself, so it
    // means something only while names lives.
    EXPECT_EQ(e.className(), "class hlx::CConfigNames const *");
    EXPECT_EQ(e.severity(), hlx::CException::error);
    EXPECT_EQ(e.object(), &names);
}

TEST(CConfigNames, TheBaseKnowsNoSchemaVersion) {
    const CConfigNames names;
    // There is no number to fall back on, so the call throws instead of returning something like 0
    // that could be taken for a real schema version.
    hlx::CException e = hlx::test::caught([&] { names.dbValueDefaultSchemaVersionNumber(); });
    EXPECT_EQ(e.message().formatted(), "Cannot provide a default database schema number.");
    EXPECT_EQ(e.reason().formatted(), "Unknown application.");
    EXPECT_EQ(e.where(), "CConfigNames::dbValueDefaultSchemaVersionNumber");
    EXPECT_EQ(e.module(), "extended");
    EXPECT_EQ(e.severity(), hlx::CException::error);
}

TEST(CConfigNames, BooleanWarningsNameValuesThatAreNoBoolean) {
    const CConfigNames names;
    hlx::CStringMap configuration;
    // Of the seven keys, two are reported. "False" and "TRUE" pass because case does not count,
    // and the empty value passes too. "yes" is no fault for system.index, whose type is int, nor
    // for unknown.flag, which has no registered type to hold it against.
    configuration.set("system.log.synchronous", "yes");
    configuration.set("ipv6.enable", "False");
    configuration.set("rconsole.db.shared_connections", "");
    configuration.set("system.db.sync_queries", "TRUE");
    configuration.set("rconsole.force_commit_after_select", "1");
    // add() leaves a key that is set already as it is: the warning below quotes '1', not 'also 1'.
    configuration.add("rconsole.force_commit_after_select", "also 1");
    configuration.set("system.index", "yes");
    configuration.set("unknown.flag", "yes");
    const std::vector<hlx::CMessage> warnings = names.booleanWarnings(configuration);
    // The order is that of the keys, not of the set() calls: rconsole.force_commit_after_select
    // was set after system.log.synchronous and still comes first.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].formatted(),
              "The value '1' of configuration key 'rconsole.force_commit_after_select' is not a boolean (true or "
              "false).");
    EXPECT_EQ(warnings[1].formatted(),
              "The value 'yes' of configuration key 'system.log.synchronous' is not a boolean (true or false).");
}

// The lines as the file had them: a line without "=" (or with nothing before it) is no setting, and a key
// counts as known under its registered name or under an old name that the configuration maps.
TEST(CConfigNames, LineWarningsNameTheLinesThatAreNoSettingsAndTheUnknownKeys) {
    const CConfigNames names;
    hlx::test::CTempDir dir;
    const std::string path = dir.write("k.conf", "system.index=1\n"
                                                "\n"
                                                "# a comment\n"
                                                "  system.plugins  = a,b\n"
                                                "=value\n"
                                                "system.indx=2\n"
                                                "old_index=3\n"
                                                "\tsystem.log.target.syslog\t=\n"
                                                " \t \n");
    hlx::CConfig config("", "", path.c_str());
    config.addKeyMapping("old_index", "system.index");
    ASSERT_TRUE(config.read());
    std::vector<std::string> texts;
    for (const hlx::CMessage& warning : names.lineWarnings(config))
        texts.push_back(warning.formatted());
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Line 3 of the configuration file '" + path +
                             "' is not a key=value line; it is kept as the key '# a comment' with an empty value.",
                         "Line 5 of the configuration file '" + path +
                             "' is not a key=value line; it is kept as the key '=value' with an empty value.",
                         "Line 6 of the configuration file '" + path +
                             "' sets the key 'system.indx', which the service does not know; it is kept, but "
                             "nothing reads it.",
                         "Line 9 of the configuration file '" + path + "' holds only blanks; it is dropped.",
                     }));
    EXPECT_EQ(config.get("system.indx"), "2");
    EXPECT_TRUE(config.exists("# a comment"));

    // A read that fails keeps the lines of the last one that worked.
    EXPECT_FALSE(config.read(dir.file("missing.conf")));
    EXPECT_EQ(names.lineWarnings(config).size(), 4u);
    // The six keys are system.index, system.plugins, system.indx, system.log.target.syslog and the
    // two odd ones, '# a comment' and '=value'. old_index adds none, as it stands for
    // system.index, and the line of blanks was dropped.
    EXPECT_EQ(config.size(), 6u);
}

// Merge lines that were ignored or did nothing, named with their line; a del, a second set and a key
// known under an old name are not.
TEST(CConfigNames, MergeWarningsNameTheLinesThatDidNothing) {
    const CConfigNames names;
    hlx::test::CTempDir dir;
    const std::string path = dir.write("k.conf", "system.index=1\nsystem.plugins=a\n");
    const std::string merge = dir.write("merge.conf", "set system.index=2\n"
                                                      "sett system.index=3\n"
                                                      "set system.indx=4\n"
                                                      "add system.index=5\n"
                                                      "add =6\n"
                                                      "del system.plugins\n"
                                                      "set system.index=8\n"
                                                      "add my.own=1\n"
                                                      "del old_index\n"
                                                      "set old_index=9\n"
                                                      "del no.such.key\n"
                                                      "del old_plugins\n");
    hlx::CConfig config("", "", path.c_str());
    config.addKeyMapping("old_index", "system.index");
    config.addKeyMapping("old_plugins", "system.plugins");
    ASSERT_TRUE(config.read());
    // merge() is handed the directory, not the path of merge.conf, which is why the file is
    // written under that name next to k.conf.
    config.merge(dir.path());
    std::vector<std::string> texts;
    for (const hlx::CMessage& warning : names.mergeWarnings(config))
        texts.push_back(warning.formatted());
    EXPECT_EQ(texts,
              (std::vector<std::string>{
                  "Line 2 of the merge file '" + merge +
                      "' has the unknown command 'sett'; it is ignored (the commands are set, add and del).",
                  "Line 3 of the merge file '" + merge +
                      "' sets the key 'system.indx', which the service does not know; it is kept, but nothing reads "
                      "it.",
                  "Line 4 of the merge file '" + merge +
                      "' adds the key 'system.index', which is set already; it is ignored (set replaces a value).",
                  "Line 5 of the merge file '" + merge + "' names no key; it is ignored.",
                  "Line 8 of the merge file '" + merge +
                      "' sets the key 'my.own', which the service does not know; it is kept, but nothing reads it.",
                  "Line 9 of the merge file '" + merge +
                      "' deletes the key 'old_index', an old name of 'system.index', which is set under its new "
                      "name; nothing is removed (del system.index removes it).",
                  "Line 11 of the merge file '" + merge + "' deletes the key 'no.such.key', which is not set; nothing "
                                                          "is removed.",
                  "Line 12 of the merge file '" + merge + "' deletes the key 'old_plugins', which is not set; nothing "
                                                          "is removed.",
              }));
    EXPECT_EQ(config.get("system.index"), "9");
    EXPECT_EQ(config.get("my.own"), "1");
}
