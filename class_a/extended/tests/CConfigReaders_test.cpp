/*
 * Exercises the table that gives a configuration key its reader, the kind and bounds by which its
 * text becomes a value. Two sides are held against each other: check(), which says whether a text
 * is acceptable and why not, and the reading methods such as number() and duration(), which give
 * the value or fail. Most tests start from testReaders(), the framework's table with extra test
 * keys. A context hands check() the evaluator for rules and the controller for plug-ins; the other
 * kinds are checked without either. The last test covers startWarnings(), which goes over a whole
 * map of settings.
 */
#include "exp_eval/CExpEval.h"
#include "extended/CConfigNames.h"
#include "extended/CConfigReaders.h"
#include "extended/CLogFacility.h"
#include "extended/CUDPSocketSet.h"
#include "standard/CEndpoint.h"
#include "standard/CException.h"
#include "standard/CHexStore.h"
#include "standard/CStringMap.h"
#include "standard/hlx_text.h"
#include "test_support/CTestController.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using hlx::CConfigCheckContext;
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
                                    "0s",
                                    "0ms",
                                    "s",
                                    "ms",
                                    "us",
                                    "s3",
                                    "1s500",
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
                                    "[]",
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
                                    "007",
                                    "00-11-22",
                                    "aabbccdd",
                                    "abc",
                                    "zz",
                                    "-",
                                    "127.0.0.1",
                                    "127.0.0.1:99999",
                                    "[::1]:69",
                                    "127.0.0.1,,::1",
                                    "localhost:6969"};

// The framework's readers, and one key of each kind and bound that only the service's layers register.
CConfigReaders testReaders() {
    // Taken by value: the CConfigNames temporary ends with this statement, and the keys added
    // below go into this copy alone.
    CConfigReaders readers = hlx::CConfigNames().readers();
    readers.add("test.port", {CConfigReader::number, 0, 65535});
    readers.add("test.count", {CConfigReader::number, 0, std::numeric_limits<uint32_t>::max()});
    readers.add("test.limit", {CConfigReader::number, 1, std::numeric_limits<int32_t>::max()});
    // Durations are counted in microseconds, so the 32-bit maximum of 4294967295 is a little under
    // 4295 seconds. The lower bound is the one difference from test.interval: "0" is refused here
    // and accepted there.
    readers.add("test.timeout", {CConfigReader::duration, 1, std::numeric_limits<uint32_t>::max()});
    readers.add("test.interval", {CConfigReader::duration, 0, std::numeric_limits<uint32_t>::max()});
    readers.add("test.mode", {CConfigReader::fileMode});
    readers.add("test.switch", {CConfigReader::boolean});
    readers.add("test.allow", {CConfigReader::booleanRule});
    readers.add("test.rule", {CConfigReader::rule});
    readers.add("test.choice", {CConfigReader::booleanRule});
    CConfigReader root{CConfigReader::rule};
    // Says which type a rule's value must be able to have. test.rule leaves this unset and so
    // takes "[1 == 1]", while test.root refuses a comparison because it can only give a boolean.
    root.needs = hlx::CVariantType::kString;
    readers.add("test.root", root);
    CConfigReader resolved{CConfigReader::endpoints};
    // Allows host names next to addresses, and also makes an empty entry between commas an error,
    // which the readers without this flag skip.
    resolved.resolveNames = true;
    readers.add("test.listen", resolved);
    return readers;
}

// A text of a key and the reason its check gives: empty when the check takes the text.
struct CReasonCase {
    std::string key;
    std::string text;
    std::string reason;
};

void expectReasons(const CConfigReaders& readers, const CConfigCheckContext& context,
                   const std::vector<CReasonCase>& cases) {
    for (const CReasonCase& c : cases) {
        // A new message for every case, so a reason left by one cannot pass for that of the next.
        // An accepted text has to leave it empty, which the second comparison checks.
        hlx::CMessage reason;
        EXPECT_EQ(readers.check(c.key, c.text, context, reason), c.reason.empty()) << c.key << "=" << c.text;
        EXPECT_EQ(reason.formatted(), c.reason) << c.key << "=" << c.text;
    }
}

bool numberReads(const CConfigReaders& readers, const std::string& key, const std::string& text) {
    try {
        // Refusal is known by the exception alone; the value is dropped. An empty text gives the
        // fallback without a throw and so counts as read, which agrees with check().
        readers.number(key, text, 0);
        return true;
    } catch (const hlx::CException&) {
        return false;
    }
}

bool levelsRead(const std::string& text) {
    try {
        // The mask itself does not matter here, just whether the parser throws on a name it does
        // not know.
        hlx::CException::severityMask(text);
        return true;
    } catch (const hlx::CException&) {
        return false;
    }
}

bool hexReads(const std::string& text) {
    try {
        // The store is a temporary made for one text, so a refused text leaves nothing behind for
        // the next.
        hlx::CHexStore(16, "-").fromHex(text);
        return true;
    } catch (const hlx::CException&) {
        return false;
    }
}

// Every entry as the reader of the key takes it: looked up or not, empty entries skipped or not.
bool endpointsRead(const CConfigReader& reader, const std::string& text) {
    // next_token() takes the entries off the string it is given, so it works on a copy and the
    // caller's text stays whole.
    std::string rest = text;
    std::string entry;
    while (hlx::next_token(rest, ',', entry)) {
        hlx::ltrimSet(entry, " \t");
        hlx::rtrimSet(entry, " \t");
        if (entry.empty() && !reader.resolveNames)
            continue;
        hlx::CEndpoint endpoint;
        if (!endpoint.set(entry, reader.resolveNames))
            return false;
    }
    // Reached as well when no entry was tested at all, as with an empty text, so such a list
    // counts as read.
    return true;
}

} // namespace

// The blanks around a rule are those that a line's value loses: a value that a line gives is a rule
// exactly when the value as the line wrote it is.
TEST(CConfigReaders, ABracketedValueIsARule) {
    // Space, tab and carriage return are trimmed; vertical tab and form feed are not, so "[x]\v"
    // ends in a character that is no bracket and fails. A lone "[" fails because opening and
    // closing must be two characters, and "x[y]" because the bracket has to come first.
    const struct {
        const char* value;
        bool rule;
    } cases[] = {{"[true]", true},   {"  [a] ", true},   {"[", false},         {"[]", true},
                 {"true", false},    {"", false},        {"   ", false},       {"\t[x]", true},
                 {"[x]\t \t", true}, {"[x]\r", true},    {" \r\t", false},    {"x[y]", false},
                 {"[x]\v", false},   {"\f[x]", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CConfigReaders::isRule(c.value), c.rule) << "'" << c.value << "'";
}

TEST(CConfigReaders, ReadsFileModesInDecimalAndInOctal) {
    const CConfigReaders readers = testReaders();
    // A leading zero selects octal, otherwise the digits are decimal: 432 is 6*64 + 6*8, the same
    // as 0660, and 420 is 6*64 + 4*8 + 4, the same as 0644. So 660 without its zero would not mean
    // 0660. "0689" counts as octal and fails on the 8.
    const struct {
        const char* text;
        int32_t mode;
    } rows[] = {{"432", 0660}, {"0660", 0660}, {" 0644 ", 0644}, {"420", 0644}, {"0", 0},
                {"", 7},       {"abc", 7},     {"0689", 7},      {"-1", 7},     {"99999999", 7}};
    // The 7 is the fallback and equals no mode that a row reads successfully, so a 7 in the table
    // means the text was refused. fileMode() reports that by returning the fallback, not by
    // throwing.
    for (const auto& r : rows)
        EXPECT_EQ(readers.fileMode("test.mode", r.text, 7), r.mode) << r.text;
}

// A time is digits and a unit of s, ms or us (or none: seconds), and nothing else: no unit without
// digits, no digits after the unit, no blank between them.
TEST(CConfigReaders, ATimeIsDigitsFollowedByItsUnit) {
    const CConfigReaders readers = testReaders();
    // The fallback doubles as the mark for "not read"; no text below stands for 123456789
    // microseconds, so the two cannot be mixed up.
    const uint32_t unread = 123456789;
    // The columns differ for "0" and "0ms" alone, because test.timeout starts at 1. The upper edge
    // lies between 4294s, which is 4294000000 and fits 32 bits, and 4295s, which is 4295000000 and
    // exceeds 4294967295. Length is not what counts: fourteen digits with leading zeros still read
    // as 4, while eleven nines are too large.
    const struct {
        const char* text;
        uint32_t timeout;
        uint32_t interval;
    } rows[] = {
        {"3", 3000000, 3000000},         {"3s", 3000000, 3000000},  {"250ms", 250000, 250000},
        {"7us", 7, 7},                   {"0", unread, 0},          {"0ms", unread, 0},
        {"s", unread, unread},           {"ms", unread, unread},    {"us", unread, unread},
        {"s3", unread, unread},          {"1s500", unread, unread}, {"3 s", unread, unread},
        {"2min", unread, unread},        {"-3", unread, unread},    {"4294s", 4294000000u, 4294000000u},
        {"4295s", unread, unread},       {"4294967295us", 4294967295u, 4294967295u},
        {"00000000000004us", 4, 4},      {"99999999999us", unread, unread},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(readers.duration("test.timeout", r.text, unread), r.timeout) << r.text;
        EXPECT_EQ(readers.duration("test.interval", r.text, unread), r.interval) << r.text;
    }
}

// What the console's check takes is exactly what the start's reader of the same key takes.
TEST(CConfigReaders, TheCheckTakesWhatTheStartsReaderTakes) {
    const CConfigReaders readers = testReaders();
    // Runs over the whole table, so a key newly registered in the framework is compared without a
    // change here, as long as its kind has a case in the switch.
    for (const auto& entry : readers.table()) {
        const std::string& key = entry.first;
        const CConfigReader& reader = entry.second;
        // Each text that is no address would be a lookup of the name service.
        if (reader.kind == CConfigReader::endpoints && reader.resolveNames)
            continue;
        for (const std::string text : kReaderTexts) {
            hlx::CMessage reason;
            // The context is empty, without evaluator or controller, so what depends on those two
            // is left to tests of its own further down.
            const bool taken = readers.check(key, text, CConfigCheckContext(), reason);
            // The readers signal failure in different ways, and each case turns that into a yes or
            // no: numbers, log levels and hex throw, durations and file modes hand back the
            // fallback, and the remaining ones answer with a bool.
            switch (reader.kind) {
            case CConfigReader::number:
                EXPECT_EQ(taken, numberReads(readers, key, text)) << key << "=" << text;
                break;
            case CConfigReader::duration: {
                const uint32_t unread = 123456789;
                EXPECT_EQ(taken, readers.duration(key, text, unread) != unread) << key << "=" << text;
                break;
            }
            case CConfigReader::fileMode: {
                // A negative mark cannot be confused with a mode that was read, since a text such
                // as "-1" is refused.
                const int32_t unread = -5;
                EXPECT_EQ(taken, readers.fileMode(key, text, unread) != unread) << key << "=" << text;
                break;
            }
            case CConfigReader::accountId: {
                int64_t id = 0;
                EXPECT_EQ(taken, readers.accountId(key, text, id)) << key << "=" << text;
                break;
            }
            case CConfigReader::logLevels:
                EXPECT_EQ(taken, levelsRead(text)) << key << "=" << text;
                break;
            case CConfigReader::logFacility:
                EXPECT_EQ(taken, CLogFacility().fromString(text)) << key << "=" << text;
                break;
            case CConfigReader::boolean:
                // Check and reader differ on purpose of use: "yes" is refused by check(), yet
                // boolean() does not fail on it and gives false. Hence one comparison with
                // isBoolean() and another with isTrue().
                EXPECT_EQ(taken, CConfigReaders::isBoolean(text)) << key << "=" << text;
                EXPECT_EQ(readers.boolean(key, text, false), CConfigReaders::isTrue(text)) << key << "=" << text;
                break;
            case CConfigReader::booleanRule:
                // With no evaluator the form alone decides. The text "[]" is therefore accepted
                // here, although the same key refuses it as an empty rule once the context has an
                // evaluator.
                EXPECT_EQ(taken, CConfigReaders::isBoolean(text) || CConfigReaders::isRule(text)) << key << "=" << text;
                break;
            case CConfigReader::hexBytes:
                EXPECT_EQ(taken, hexReads(text)) << key << "=" << text;
                break;
            case CConfigReader::endpoints:
                EXPECT_EQ(taken, endpointsRead(reader, text)) << key << "=" << text;
                break;
            // These kinds have no second reader to compare with here; for them just the agreement
            // of result and reason below is checked.
            case CConfigReader::rule:
            case CConfigReader::logTargets:
            case CConfigReader::text:
            case CConfigReader::plugins:
                break;
            }
            // The reason is filled exactly when the text is refused, so a caller may rely on
            // either of the two.
            EXPECT_EQ(taken, reason.format().empty()) << key << "=" << text;
        }
        hlx::CMessage reason;
        // An empty value is acceptable even for kinds whose parser could make nothing of it,
        // because the readers then use the default.
        EXPECT_TRUE(readers.check(key, "", CConfigCheckContext(), reason)) << key;
    }
}

// An empty switch is its default, which a missing one is too; any other text is false unless it spells
// true.
TEST(CConfigReaders, AnEmptySwitchIsItsDefault) {
    const CConfigReaders readers = testReaders();
    // Both fallbacks are tried: the first expectation has to follow the fallback, while the other
    // three must give the same answer under either. An unreadable "yes" is thus false even where
    // the default is true.
    for (const bool fallback : {true, false}) {
        EXPECT_EQ(readers.boolean("test.switch", "", fallback), fallback);
        EXPECT_TRUE(readers.boolean("test.switch", "TRUE", fallback));
        EXPECT_FALSE(readers.boolean("test.switch", "False", fallback));
        EXPECT_FALSE(readers.boolean("test.switch", "yes", fallback));
    }
}

TEST(CConfigReaders, TheFrameworksNumbersKeepTheirWidthAndBounds) {
    // Kept as a named local because the table below is bound by reference and must not outlive it.
    const hlx::CConfigNames names;
    const CConfigReaders& readers = names.readers();
    const struct {
        const char* key;
        // The bounds are 64 bits wide so that one below and one above the 32-bit limits,
        // -2147483649 and 2147483648, can be formed without overflow.
        int64_t lowest;
        int64_t highest;
    } cases[] = {
        {"rconsole.port", 0, 65535},
        {"rconsole.max_select_count", -2147483648, 2147483647},
        {"rconsole.commit_time_out", -2147483648, 2147483647},
        {"system.db.schema.version", -2147483648, 2147483647},
        {"system.index", -2147483648, 2147483647},
    };
    for (const auto& c : cases) {
        const CConfigReader* reader = readers.find(c.key);
        ASSERT_NE(reader, nullptr) << c.key;
        EXPECT_EQ(reader->kind, CConfigReader::number) << c.key;
        EXPECT_EQ(readers.number(c.key, std::to_string(c.lowest), 9), c.lowest) << c.key;
        EXPECT_EQ(readers.number(c.key, std::to_string(c.highest), 9), c.highest) << c.key;
        // The empty text gives the fallback 9, whereas a number just outside the bounds throws and
        // does not fall back.
        EXPECT_EQ(readers.number(c.key, "", 9), 9) << c.key;
        EXPECT_FALSE(numberReads(readers, c.key, std::to_string(c.lowest - 1))) << c.key;
        EXPECT_FALSE(numberReads(readers, c.key, std::to_string(c.highest + 1))) << c.key;
    }
    // The framework knows the keys of no layer above it.
    for (const auto& entry : readers.table())
        EXPECT_NE(entry.first.rfind("tftp.", 0), 0u) << entry.first;
}

TEST(CConfigReaders, AFailedNumberNamesTheKeyAndWhy) {
    const CConfigReaders readers = testReaders();
    // The fallback 69 is not used for a text that is present but wrong. The reason separates a
    // number outside the bounds, which names them, from a text that is no number at all.
    hlx::CException e = hlx::test::caught([&] { readers.number("rconsole.port", "70000", 69); });
    EXPECT_EQ(e.message().formatted(), "Cannot read the configuration key 'rconsole.port'.");
    EXPECT_EQ(e.reason().formatted(), "'70000' is not a number from 0 to 65535.");
    EXPECT_EQ(e.module(), "extended");
    e = hlx::test::caught([&] { readers.number("rconsole.port", "notaport", 69); });
    EXPECT_EQ(e.reason().formatted(), "'notaport' is not a number.");

    // A reader of another kind, or none, is a fault of the caller.
    e = hlx::test::caught([&] { readers.number("test.timeout", "3", 0); });
    EXPECT_EQ(e.message().formatted(), "Cannot read the configuration key 'test.timeout'.");
    EXPECT_EQ(e.reason().formatted(), "The key has no reader of this kind.");
    e = hlx::test::caught([&] { readers.duration("no.such.key", "3", 0); });
    EXPECT_EQ(e.reason().formatted(), "The key has no reader of this kind.");
    EXPECT_EQ(readers.find("no.such.key"), nullptr);
    hlx::CMessage reason;
    // A key without a reader has nothing to be checked against, so check() accepts any text for
    // it, whereas the reading methods throw.
    EXPECT_TRUE(readers.check("no.such.key", "anything", CConfigCheckContext(), reason));
}

// A rule of a key that takes rules must compile with the evaluator, call only functions it has and
// give a value; a boolean rule key takes a plain boolean too, any other key a plain text.
TEST(CConfigReaders, RulesCompileCallKnownFunctionsAndAreNotEmpty) {
    hlx::CExpEval evaluator(nullptr);
    const CConfigReaders readers = testReaders();
    // Unbracketed text is never compiled, so "plain (text" suits test.rule. Function names are
    // sensitive to case, a name inside a quoted string is no call, and of several unknown
    // functions the first is named. The type is judged by form: "[1 == 1 ? true : 2]" passes as
    // one branch can give a boolean, and "[$UCASE('a')]" passes because a call does not show its
    // type.
    expectReasons(readers, CConfigCheckContext{&evaluator, nullptr}, {
        {"test.allow", "[1 == 1]", ""},
        {"test.allow", "[(1]", "Expression does not evaluate."},
        {"test.allow", "[$SRC.IP( ==", "'[$SRC.IP( ==' is neither a boolean (true or false) nor a rule in square brackets."},
        {"test.allow", "FALSE", ""},
        {"test.allow", " [true] ", ""},
        {"test.allow", "no", "'no' is neither a boolean (true or false) nor a rule in square brackets."},
        {"test.allow", "[$NOSUCHFUNC()]", "The rule calls the function 'NOSUCHFUNC', which does not exist."},
        {"test.allow", "[$IF($NOPE(1), $UCASE('a'), $ALSO.NOT())]",
         "The rule calls the function 'NOPE', which does not exist."},
        {"test.allow", "[]", "The rule '[]' is empty: it gives no value."},
        {"test.allow", "[$UCASE('$NOSUCHFUNC()')]", ""},
        {"test.rule", "[(1]", "Expression does not evaluate."},
        {"test.rule", "plain (text", ""},
        {"test.rule", "[\"/srv\"]", ""},
        {"test.rule", "/srv/[x", ""},
        {"test.rule", " [] ", "The rule ' [] ' is empty: it gives no value."},
        {"test.rule", "[$ucase('a')]", "The rule calls the function 'ucase', which does not exist."},
        {"system.log.target.file", "[$TIME.FORMAT.LOCAL('%Y', $TIME.UTC())]", ""},
        {"system.log.target.file", "[$LOGFILE()]", "The rule calls the function 'LOGFILE', which does not exist."},
        // By its form, the value a rule gives must be able to be of the type the key needs.
        {"test.allow", "[1]", "The rule '[1]' cannot give a boolean, which the key needs: by its form its value is "
                              "of the type integer."},
        {"test.allow", "['a' + 'b']", "The rule '['a' + 'b']' cannot give a boolean, which the key needs: by its "
                                      "form its value is of the type string."},
        {"test.allow", "[1 == 1 ? 2 : 'x']", "The rule '[1 == 1 ? 2 : 'x']' cannot give a boolean, which the key "
                                             "needs: by its form its value is of the type string or integer."},
        {"test.allow", "[1 == 1 ? true : 2]", ""},
        {"test.allow", "[$UCASE('a')]", ""},
        {"test.allow", "[!$UCASE('a')]", ""},
        {"test.root", "['/srv/' + $UCASE('a')]", ""},
        {"test.root", "[$UCASE('a') == 'A']", "The rule '[$UCASE('a') == 'A']' cannot give a string, which the key "
                                              "needs: by its form its value is of the type boolean."},
        {"test.rule", "[1 == 1]", ""},
    });
    // A function called twice is listed once, and the known UCASE is left out although its
    // arguments are still searched.
    EXPECT_EQ(evaluator.unknownFunctions("[$A() + $UCASE($B(), $A())]"), (std::vector<std::string>{"A", "B"}));
}

TEST(CConfigReaders, TheLoggersOwnParsersGiveTheReasons) {
    // The lists differ in how they treat empty entries: ",," is skipped between log targets but is
    // an unknown level among log levels. Blanks around an entry are dropped in both, and target
    // names are sensitive to case, so 'File' is refused.
    expectReasons(testReaders(), CConfigCheckContext(), {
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
    });
}

// The shared key's reason never repeats the key; the console's endpoints are addresses, the front end's
// may be host names.
TEST(CConfigReaders, TheSharedKeyAndTheEndpointsSayWhy) {
    // Other reasons quote the refused text; the one for system.shared_key describes the expected
    // form instead, so the secret does not end up in a message. The same list with an empty entry
    // passes for rconsole.listen_on and fails for test.listen. The localhost case needs a machine
    // that can resolve that name.
    expectReasons(testReaders(), CConfigCheckContext(), {
        {"system.shared_key", "00112233445566778899aabbccddeeff", ""},
        {"system.shared_key", "00-11-22-33", ""},
        {"system.shared_key", "zz0011",
         "The value is not hex: pairs of the digits 0 to 9 and a to f, '-' between pairs allowed, such as "
         "00112233aabbccdd or 00-11-22-33-aa-bb-cc-dd."},
        {"rconsole.listen_on", "127.0.0.1, [::1]:7000,,", ""},
        {"rconsole.listen_on", "garbage!",
         "'garbage!' is not an endpoint: an IP address, with a colon and a port up to 65535 or no port."},
        {"rconsole.listen_on", "localhost", "'localhost' is not an endpoint: an IP address, with a colon and a port "
                                            "up to 65535 or no port."},
        {"test.listen", "localhost:69,127.0.0.1", ""},
        {"test.listen", "127.0.0.1:99999",
         "'127.0.0.1:99999' is not an endpoint: an IP address or a host name, with a colon and a port up to 65535 "
         "or no port."},
        {"test.listen", "127.0.0.1,,::1",
         "'' is not an endpoint: an IP address or a host name, with a colon and a port up to 65535 or no port."},
    });
}

// The reader of the front end's listen key takes a list exactly when the front end binds an endpoint
// for each of its entries: the check and the sockets read the list the same way.
TEST(CConfigReaders, TheFrontEndsListIsReadAsTheFrontEndBindsIt) {
    const CConfigReaders readers = testReaders();
    for (const std::string text :
         {"", " \t ", "127.0.0.1", " 127.0.0.1 , [::1]:69 ", "127.0.0.1,", "127.0.0.1,,::1", ",127.0.0.1",
          "127.0.0.1:99999", "127.0.0.1:0", "[::1]:6969,10.0.0.1:7", "localhost:6969", "::1",
          "\t127.0.0.1\t,\t::1\t"}) {
        // One invalid entry is enough to make the whole list count as not bound, which is how
        // check() judges it too.
        bool bound = true;
        for (const CUDPSocketSet::CListenEntry& entry : CUDPSocketSet::listenEntries(text, 69))
            bound = bound && entry.valid;
        hlx::CMessage reason;
        EXPECT_EQ(readers.check("test.listen", text, CConfigCheckContext(), reason), bound) << "'" << text << "'";
        EXPECT_EQ(reason.format().empty(), bound) << "'" << text << "'";
    }
    // What an empty list and entries without a port bind.
    const auto entries = CUDPSocketSet::listenEntries(" 127.0.0.1 ,[::1]:7,", 6969);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "127.0.0.1");
    EXPECT_EQ(entries[0].endpoint.string(), "127.0.0.1:6969");
    EXPECT_EQ(entries[1].endpoint.string(), "[::1]:7");
    // A list of blanks is not an empty result but a single entry marked any, with the default
    // port.
    const auto any = CUDPSocketSet::listenEntries(" ", 6969);
    ASSERT_EQ(any.size(), 1u);
    EXPECT_TRUE(any[0].any);
    EXPECT_EQ(any[0].endpoint.port(), 6969);
}

namespace {
// A controller that differs from the test controller just in its plug-in folder, so that the check
// looks into a directory the test has filled.
class CPluginFolder : public hlx::test::CTestController {
public:
    explicit CPluginFolder(const std::string& folder) : m_folder(folder) {}
    // check() builds its paths from this: the name "nosuch" becomes the returned folder followed
    // by "/nosuch.so".
    std::string pluginDirectory() override { return m_folder; }

private:
    std::string m_folder;
};
} // namespace

// A plug-in name stands for a library of the controller's plug-in folder, as the loader takes it; the
// folder's own path stands for all of them.
TEST(CConfigReaders, PluginNamesAreLibrariesOfThePluginFolder) {
    const hlx::test::CTempDir folder;
    folder.mkdir("plugins");
    folder.write("plugins/files.so", "");
    // A directory with the name of a library: it exists, but it is no file, so the plug-in
    // "folder" has to be refused below.
    folder.mkdir("plugins/folder.so");
    const std::string plugins = folder.file("plugins");
    CPluginFolder controller(plugins);
    const std::string key = "system.plugins";
    // A suffix is optional and may even be the foreign ".DLL": both spellings stand for files.so.
    // Entries with nothing between the commas are dropped, but "files, " leaves a blank that is
    // trimmed to an empty name and refused as '/.so'. A name with a path in it is refused for that
    // alone, with a reason of its own.
    expectReasons(testReaders(), CConfigCheckContext{nullptr, &controller}, {
        {key, "files", ""},
        {key, " files.so , files.DLL,,", ""},
        {key, plugins, ""},
        {key, plugins + ",files", ""},
        {key, "nosuch", "There is no plug-in 'nosuch': the plug-in folder has no file '" + plugins + "/nosuch.so'."},
        {key, "folder", "There is no plug-in 'folder': the plug-in folder has no file '" + plugins + "/folder.so'."},
        {key, "files, ", "There is no plug-in '': the plug-in folder has no file '" + plugins + "/.so'."},
        {key, "../files", "'../files' is not a plug-in name: it names a path, and plug-ins are loaded from the "
                          "plug-in folder '" + plugins + "' only."},
    });
}

// The start goes on with a time it cannot read (taking its default) and with a rule that cannot give a
// value, and warns of each; a rule that does not compile is left to the step that compiles it.
TEST(CConfigReaders, TheStartWarnsOfTimesAndRulesItCannotUse) {
    hlx::CExpEval evaluator(nullptr);
    const CConfigReaders readers = testReaders();
    // Seven settings give four warnings. "0" is a valid test.interval, and "[(]" does not compile
    // and is left out. The "x" of test.port is also passed over: numbers are not covered here, as
    // reading one throws.
    hlx::CStringMap settings;
    settings.set("test.timeout", "s3");
    settings.set("test.interval", "0");
    settings.set("test.allow", "[$NOSUCHFUNC()]");
    settings.set("test.rule", "[]");
    settings.set("test.choice", "[1 + 1]");
    settings.set("system.log.target.file", "[(]");
    settings.set("test.port", "x");
    std::vector<std::string> texts;
    for (const hlx::CMessage& warning : readers.startWarnings(settings, &evaluator))
        texts.push_back(warning.formatted());
    // The warnings come in the order of the keys, so test.timeout is last although it was set
    // first. Its "above 0" reflects the lower bound of 1, and the 4294 seconds are 4294967295
    // microseconds rounded down.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "The rule of configuration key 'test.allow' cannot give a value: The rule calls the function "
                         "'NOSUCHFUNC', which does not exist.",
                         "The rule of configuration key 'test.choice' cannot give a value: The rule '[1 + 1]' cannot "
                         "give a boolean, which the key needs: by its form its value is of the type integer.",
                         "The rule of configuration key 'test.rule' cannot give a value: The rule '[]' is empty: it "
                         "gives no value.",
                         "The configuration key 'test.timeout' takes its default: 's3' is not a time above 0 of at "
                         "most 4294 seconds: digits followed by s, ms, us or nothing (seconds), such as 3, 3s, 250ms "
                         "or 250us.",
                     }));
}
