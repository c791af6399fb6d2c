#include "exp_eval/CExpEval.h"
#include "extended/CConfigReaders.h"
#include "extended/CLogFacility.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using hlx::CConfigReader;
using hlx::CConfigReaders;

namespace {

// Texts around the edges of every reader: widths, signs, blanks, units, bases and names.
const char* const kReaderTexts[] = {"0",
                                    "1",
                                    "-1",
                                    "+5",
                                    " 7",
                                    "x",
                                    "1e3",
                                    "0x10",
                                    "65535",
                                    "65536",
                                    "2147483647",
                                    "2147483648",
                                    "-2147483648",
                                    "-2147483649",
                                    "4294967295",
                                    "4294967296",
                                    "250ms",
                                    "7us",
                                    "3s",
                                    "4294s",
                                    "4295s",
                                    "5 s",
                                    "1m",
                                    "0660",
                                    "0999",
                                    "432",
                                    "070000",
                                    "true",
                                    "True",
                                    "yes",
                                    "[1]",
                                    "error",
                                    "error, warning",
                                    "all",
                                    "error, ",
                                    "loud",
                                    "stdout, file",
                                    "stdout, journal",
                                    "\"file\"",
                                    "daemon",
                                    "LOCAL7",
                                    "local8",
                                    "23",
                                    "24",
                                    "007"};

bool numberReads(const std::string& key, const std::string& text) {
    try {
        CConfigReaders::number(key, text, 0);
        return true;
    } catch (const hlx::CException&) {
        return false;
    }
}

bool levelsRead(const std::string& text) {
    try {
        hlx::CException::severityMask(text);
        return true;
    } catch (const hlx::CException&) {
        return false;
    }
}

} // namespace

// What the console's check takes is exactly what the start's reader of the same key takes.
TEST(CConfigReaders, ABracketedValueIsARule) {
    const struct {
        const char* value;
        bool rule;
    } cases[] = {{"[true]", true}, {"  [a] ", true}, {"[", false}, {"[]", true}, {"true", false}, {"", false},
                 {"   ", false},    {"\t[x]", false}, {"[x]\t", false}, {"x[y]", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CConfigReaders::isRule(c.value), c.rule) << "'" << c.value << "'";
}

TEST(CConfigReaders, ReadsFileModesInDecimalAndInOctal) {
    const struct {
        const char* text;
        int32_t mode;
    } rows[] = {{"432", 0660}, {"0660", 0660}, {" 0644 ", 0644}, {"420", 0644}, {"0", 0},
                {"", 7},       {"abc", 7},     {"0689", 7},      {"-1", 7},     {"99999999", 7}};
    for (const auto& r : rows)
        EXPECT_EQ(CConfigReaders::fileMode("tftp.upload.permissions", r.text, 7), r.mode) << r.text;
}

TEST(CConfigReaders, TheCheckTakesWhatTheStartsReaderTakes) {
    for (const auto& entry : CConfigReaders::table()) {
        const std::string& key = entry.first;
        for (const std::string text : kReaderTexts) {
            hlx::CMessage reason;
            const bool taken = CConfigReaders::check(key, text, nullptr, reason);
            switch (entry.second.kind) {
            case CConfigReader::number:
                EXPECT_EQ(taken, numberReads(key, text)) << key << "=" << text;
                break;
            case CConfigReader::duration: {
                uint32_t read = 0;
                EXPECT_EQ(taken, hlx::CStringMap::readMicroseconds(text, read)) << key << "=" << text;
                const uint32_t unread = 123456789;
                hlx::CStringMap settings;
                settings.set(key, text);
                EXPECT_EQ(CConfigReaders::duration(key, text, unread), settings.getMicroseconds(key, unread))
                    << key << "=" << text;
                break;
            }
            case CConfigReader::fileMode: {
                const int32_t unread = -5;
                EXPECT_EQ(taken, CConfigReaders::fileMode(key, text, unread) != unread) << key << "=" << text;
                break;
            }
            case CConfigReader::accountId: {
                int64_t id = 0;
                EXPECT_EQ(taken, CConfigReaders::accountId(key, text, id)) << key << "=" << text;
                break;
            }
            case CConfigReader::logLevels:
                EXPECT_EQ(taken, levelsRead(text)) << key << "=" << text;
                break;
            case CConfigReader::logFacility:
                EXPECT_EQ(taken, CLogFacility().fromString(text)) << key << "=" << text;
                break;
            case CConfigReader::boolean:
                EXPECT_EQ(taken, CConfigReaders::isBoolean(text)) << key << "=" << text;
                break;
            case CConfigReader::booleanRule:
                EXPECT_EQ(taken, CConfigReaders::isBoolean(text) || CConfigReaders::isRule(text)) << key << "=" << text;
                break;
            case CConfigReader::rule:
            case CConfigReader::logTargets:
                break;
            }
            EXPECT_EQ(taken, reason.format().empty()) << key << "=" << text;
        }
        hlx::CMessage reason;
        EXPECT_TRUE(CConfigReaders::check(key, "", nullptr, reason)) << key;
    }
}

TEST(CConfigReaders, NumbersKeepTheWidthAndBoundsTheStartHasAlwaysReadThemWith) {
    const struct {
        const char* key;
        int64_t lowest;
        int64_t highest;
    } cases[] = {
        {"tftp.engine.port", 0, 65535},
        {"tftp.transfer_port", 0, 65535},
        {"rconsole.port", 0, 65535},
        {"tftp.max_retransmits", 0, 4294967295},
        {"tftp.max_blocksize", 0, 4294967295},
        {"tftp.max_connections", -2147483648, 2147483647},
        {"system.limits.max_open_files", 1, 2147483647},
        {"rconsole.max_select_count", -2147483648, 2147483647},
        {"system.db.schema.version", -2147483648, 2147483647},
    };
    for (const auto& c : cases) {
        const CConfigReader* reader = CConfigReaders::find(c.key);
        ASSERT_NE(reader, nullptr) << c.key;
        EXPECT_EQ(reader->kind, CConfigReader::number) << c.key;
        EXPECT_EQ(CConfigReaders::number(c.key, std::to_string(c.lowest), 9), c.lowest) << c.key;
        EXPECT_EQ(CConfigReaders::number(c.key, std::to_string(c.highest), 9), c.highest) << c.key;
        EXPECT_EQ(CConfigReaders::number(c.key, "", 9), 9) << c.key;
        EXPECT_FALSE(numberReads(c.key, std::to_string(c.lowest - 1))) << c.key;
        EXPECT_FALSE(numberReads(c.key, std::to_string(c.highest + 1))) << c.key;
    }
}

TEST(CConfigReaders, AFailedNumberNamesTheKeyAndWhy) {
    hlx::CException e = hlx::test::caught([] { CConfigReaders::number("tftp.engine.port", "70000", 69); });
    EXPECT_EQ(e.message().formatted(), "Cannot read the configuration key 'tftp.engine.port'.");
    EXPECT_EQ(e.reason().formatted(), "'70000' is not a number from 0 to 65535.");
    EXPECT_EQ(e.module(), "extended");
    e = hlx::test::caught([] { CConfigReaders::number("tftp.engine.port", "notaport", 69); });
    EXPECT_EQ(e.reason().formatted(), "'notaport' is not a number.");

    // A reader of another kind, or none, is a fault of the caller.
    e = hlx::test::caught([] { CConfigReaders::number("tftp.timeout", "3", 0); });
    EXPECT_EQ(e.message().formatted(), "Cannot read the configuration key 'tftp.timeout'.");
    EXPECT_EQ(e.reason().formatted(), "The key has no reader of this kind.");
    e = hlx::test::caught([] { CConfigReaders::duration("no.such.key", "3", 0); });
    EXPECT_EQ(e.reason().formatted(), "The key has no reader of this kind.");
    EXPECT_EQ(CConfigReaders::find("no.such.key"), nullptr);
    hlx::CMessage reason;
    EXPECT_TRUE(CConfigReaders::check("no.such.key", "anything", nullptr, reason));
}

// A rule of a key that takes rules must compile with the evaluator; a boolean rule key takes a plain
// boolean too, any other key a plain text.
TEST(CConfigReaders, RulesCompileWithTheEvaluator) {
    hlx::CExpEval evaluator(nullptr);
    const struct {
        const char* key;
        const char* text;
        bool taken;
    } cases[] = {
        {"tftp.access.allow", "[1 == 1]", true},      {"tftp.access.allow", "[(1]", false},
        {"tftp.access.allow", "[$SRC.IP( ==", false}, {"tftp.access.allow", "FALSE", true},
        {"tftp.overwrite.allow", " [true] ", true},   {"tftp.overwrite.allow", "no", false},
        {"tftp.preprocessor", "[(1]", false},         {"tftp.preprocessor", "plain (text", true},
        {"tftp.virtual_root", "[\"/srv\"]", true},    {"tftp.virtual_root", "/srv/[x", true},
    };
    for (const auto& c : cases) {
        hlx::CMessage reason;
        EXPECT_EQ(CConfigReaders::check(c.key, c.text, &evaluator, reason), c.taken) << c.key << "=" << c.text;
        EXPECT_EQ(reason.format().empty(), c.taken) << c.key << "=" << c.text << ": " << reason.formatted();
    }
}

TEST(CConfigReaders, TheLoggersOwnParsersGiveTheReasons) {
    const struct {
        const char* key;
        const char* text;
        const char* reason;
    } cases[] = {
        {"system.log.levels", "error, warning", ""},
        {"system.log.levels", "error,,info",
         "'' is not a log level (error, warning, info, audit, debug, verbose, all "
         "or *)."},
        {"system.log.targets", " stdout ,file,,null ", ""},
        {"system.log.targets", "stdout,File",
         "'File' is not a log target (stdout, file, syslog, eventlog, rsyslog or null)."},
        {"system.log.facility", " local3 ", ""},
        {"system.log.facility", "news",
         "'news' is not a syslog facility (kern, user, mail, daemon, auth, syslog, local0 to local7, or a number "
         "from 0 to 23)."},
    };
    for (const auto& c : cases) {
        hlx::CMessage reason;
        CConfigReaders::check(c.key, c.text, nullptr, reason);
        EXPECT_EQ(reason.formatted(), c.reason) << c.key << "=" << c.text;
    }
}
