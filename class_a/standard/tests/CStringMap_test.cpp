/*
 * Checks CStringMap as a text form, an ordered multimap and a typed store. Text is split at a
 * separator into key and value pairs. The pairs sit sorted by key, equal keys in the order they
 * were added, and print back as text that parses to the same pairs. Typed setters store plain
 * text, and typed getters convert it on reading, with a default, a cut or an exception where it is
 * absent or does not fit. Most tests compare the whole list of pairs, so they check order and
 * duplicates as well as values. The last tests cover placeholders, a replaced not-found value,
 * canonical text and the listener that hears lookups.
 */
#include "standard/CNumberConversion.h"
#include "standard/CStringMap.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

using hlx::CStringMap;
using Pairs = std::vector<std::pair<std::string, std::string>>;

namespace {
// Copies the pairs in iteration order, so a comparison with a Pairs list fails on a wrong order or
// a lost duplicate, not just on a wrong value.
Pairs pairs(const CStringMap& map) {
    return Pairs(map.begin(), map.end());
}
} // namespace

TEST(CStringMap, ParsesLinesInOrder) {
    // The empty line makes no pair, a line without '=' becomes a key with an empty value, and only
    // the first '=' splits, so "d=e=f" has the value "e=f". The empty key is legal and sorts
    // first.
    CStringMap map("a=1\nb = 2 \n\nc\n=x\nd=e=f");
    EXPECT_EQ(pairs(map), (Pairs{{"", "x"}, {"a", "1"}, {"b", "2"}, {"c", ""}, {"d", "e=f"}}));

    struct Row {
        std::string line;
        std::string key, value;
    };
    // Blanks go before tabs, ends before starts, so a blank outside a tab stays.
    const Row rows[] = {
        {"k \t=v", "k ", "v"},
        {"k\t =v", "k", "v"},
        {"\t k=v", " k", "v"},
        {" \tk=v", "k", "v"},
        {"k= \tv\t ", "k", "v"},
        {"k=\t v", "k", " v"},
        {"   spaced key  ", "spaced key", ""},
        {"tab\t", "tab\t", ""},
        {"k=", "k", ""},
    };
    for (const Row& r : rows) {
        CStringMap m(r.line);
        EXPECT_EQ(pairs(m), (Pairs{{r.key, r.value}})) << r.line;
    }
}

TEST(CStringMap, EscapedSeparators) {
    // The escaped ';' does not end the pair, and the escape character stays in the stored value.
    // That is why string() can print the value unchanged and the copy still reads two pairs, not
    // three.
    CStringMap map("a=1\\;2;b=3", ";", '\\');
    EXPECT_EQ(pairs(map), (Pairs{{"a", "1\\;2"}, {"b", "3"}}));
    EXPECT_EQ(map.string(), "a=1\\;2;b=3;");
    CStringMap copy(map.string(), ";", '\\');
    EXPECT_EQ(pairs(copy), pairs(map));

    // Escape characters, then blanks, come off the start; then the same at the end.
    CStringMap lines("\\\\ a=1 ;  \\b=2;c=3\\ ;d=4 \\", ";", '\\');
    // The third pair ends in a blank, so no escape character comes off before the blank does, and
    // "3\\" keeps its backslash. The fourth ends in the backslash itself, so both go and "4" is
    // left. "\\b" keeps its backslash because a blank stood before it.
    EXPECT_EQ(pairs(lines), (Pairs{{"\\b", "2"}, {"a", "1"}, {"c", "3\\"}, {"d", "4"}}));
}

TEST(CStringMap, TextFormRoundTrips) {
    CStringMap map;
    map.add("b", "2");
    map.add("a", "1");
    // add() never replaces: the second "a" goes behind the first, and both are printed.
    map.add("a", "one");
    map.add("", "empty key");
    map.add("k", "");
    EXPECT_EQ(map.string(), "=empty key\na=1\na=one\nb=2\nk=\n");
    EXPECT_EQ(map.quotedString("'"), "'=empty key'\n'a=1'\n'a=one'\n'b=2'\n'k='\n");
    // dump() replaces what the string held; it does not append to it.
    std::string dumped = "old";
    map.dump(dumped);
    EXPECT_EQ(dumped, map.string());
    EXPECT_EQ(map.toString(), map.string());

    CStringMap back(map.string());
    EXPECT_EQ(pairs(back), pairs(map));
    EXPECT_EQ(CStringMap().string(), "");

    // The separator may be longer than one character. It is printed whole after each pair, the
    // last included, though the parsed text did not end with it.
    CStringMap crlf("x=1\r\ny=2", "\r\n");
    EXPECT_EQ(crlf.string(), "x=1\r\ny=2\r\n");
}

TEST(CStringMap, DuplicateKeysUseTheFirstPair) {
    CStringMap map("k=1\nk=2");
    EXPECT_EQ(map.get("k"), "1");
    EXPECT_EQ(map.count("k"), 2u);
    // set() overwrites the first pair of the key and leaves later duplicates alone, so "k=2"
    // survives.
    map.set("k", "3");
    EXPECT_EQ(map.string(), "k=3\nk=2\n");
    map["new"] = "x";
    EXPECT_EQ(map.get("new"), "x");
    // Operator [] inserts an absent key with an empty value even when it is only read, so exists()
    // is true afterwards. get() is the lookup that leaves the map as it was.
    EXPECT_EQ(map["absent"], "");
    EXPECT_TRUE(map.exists("absent"));
}

TEST(CStringMap, AssignMergeAppend) {
    CStringMap target(true);
    target.add("old", "1");
    CStringMap source("A=1;b=2", ";", '\\');
    // Assignment takes over the pairs, the separator and the escape character, but the target
    // keeps its own case rule. So "a" finds the pair stored as "A", which the source itself would
    // not match.
    target = source;
    EXPECT_EQ(pairs(target), (Pairs{{"A", "1"}, {"b", "2"}}));
    EXPECT_EQ(target.separator(), ";");
    EXPECT_EQ(target.escape(), '\\');
    EXPECT_TRUE(target.ignoresCase());
    EXPECT_EQ(target.get("a"), "1");

    CStringMap& self = target;
    // Self-assignment has to keep the pairs; clearing the target before copying would lose them.
    target = self;
    EXPECT_EQ(pairs(target), (Pairs{{"A", "1"}, {"b", "2"}}));

    // Assigning text replaces the pairs and parses with the separator taken over from the source.
    // fromString() and addText() parse the same way but add to what is there, so "x" then has two
    // pairs.
    target = "x=9;y=8";
    EXPECT_EQ(pairs(target), (Pairs{{"x", "9"}, {"y", "8"}}));
    EXPECT_TRUE(target.fromString("x=7"));
    EXPECT_EQ(pairs(target), (Pairs{{"x", "9"}, {"x", "7"}, {"y", "8"}}));
    target.addText("z=1");
    EXPECT_TRUE(target.exists("z"));

    CStringMap a("k=1\nm=2");
    CStringMap b("k=3;n=4", ";");
    // The sum holds the pairs of both sides, the left one's first among equal keys, and takes the
    // separator of the right operand.
    CStringMap sum = a + b;
    EXPECT_EQ(pairs(sum), (Pairs{{"k", "1"}, {"k", "3"}, {"m", "2"}, {"n", "4"}}));
    EXPECT_EQ(sum.separator(), ";");

    CStringMap merged("k=1\nk=2\nm=2");
    // merge() sets each key, so "k=3" overwrites the first "k" and the second stays. append() adds
    // each pair and overwrites nothing.
    merged.merge(b);
    EXPECT_EQ(pairs(merged), (Pairs{{"k", "3"}, {"k", "2"}, {"m", "2"}, {"n", "4"}}));
    CStringMap appended("k=1");
    appended.append(b);
    EXPECT_EQ(pairs(appended), (Pairs{{"k", "1"}, {"k", "3"}, {"n", "4"}}));
}

TEST(CStringMap, KeyOrderAndCase) {
    CStringMap folded(true);
    folded["port"] = "69";
    EXPECT_EQ(folded.get("Port"), "69");
    EXPECT_TRUE(folded.exists("PORT"));
    folded.add("Key", "1");
    folded.add("KEY", "2");
    // Keys that differ only in case are equal here but keep their own spelling as separate pairs;
    // get() gives the one added first.
    EXPECT_EQ(folded.count("key"), 2u);
    EXPECT_EQ(folded.get("kEy"), "1");

    CStringMap exact;
    exact["port"] = "69";
    EXPECT_FALSE(exact.exists("Port"));
    EXPECT_EQ(exact.get("Port"), "");

    // The flag means the opposite of the map's: less_string(true) tells case apart, while
    // CStringMap(true) ignores it.
    const hlx::less_string bytes(true), noCase(false);
    EXPECT_TRUE(bytes("B", "a"));
    EXPECT_FALSE(noCase("B", "a"));
    EXPECT_TRUE(noCase("a", "B"));
    // The byte 0xE9 sorts after 'a' when bytes are compared, but before it when case is ignored.
    // Sorted output with such keys therefore depends on the case rule.
    EXPECT_TRUE(bytes("a", "\xE9"));
    EXPECT_TRUE(noCase("\xE9", "a"));
    EXPECT_TRUE(noCase("ab", "abc"));
    // Neither spelling is less than the other, which is what makes them one key to an ordered
    // container.
    EXPECT_FALSE(noCase("ABC", "abc"));
    EXPECT_FALSE(noCase("abc", "ABC"));
    // Folding moves the letters below '_'.
    EXPECT_TRUE(bytes("_", "a"));
    // '_' is 95, between 'A' at 65 and 'a' at 97, so folding letters to upper case turns this pair
    // round.
    EXPECT_TRUE(noCase("a", "_"));
}

TEST(CStringMap, Getters) {
    CStringMap map("empty=\nn=42\nneg=-7\nbig=4294967296\nport=65537\nbad=12abc\nt=true\nT=TRUE\ntt=True\n"
                   "f=yes\nd=2.5x\nx=abc\nmax64=18446744073709551615\nmin64=-9223372036854775808");
    EXPECT_EQ(map.get("n", "d"), "42");
    // With a default, get() treats an empty value like a missing key.
    EXPECT_EQ(map.get("empty", "d"), "d");
    EXPECT_EQ(map.get("missing", "d"), "d");
    const std::string fallback = "fallback";
    // The result refers to the caller's own default, not to a copy, so that string must live as
    // long as the reference is used.
    EXPECT_EQ(&map.get(std::string("empty"), fallback), &fallback);
    EXPECT_EQ(map.get("missing"), "");

    EXPECT_EQ(map.getLong("n"), 42);
    EXPECT_EQ(map.getLong("neg"), -7);
    EXPECT_EQ(map.getLong("missing"), 0);
    EXPECT_EQ(map.getLong("empty", 5), 5);
    EXPECT_EQ(map.getLong("empty"), 0);
    EXPECT_EQ(map.getShort("neg", 1), -7);
    EXPECT_EQ(map.getULong("n", 1), 42u);
    EXPECT_EQ(map.getUInt("n"), 42u);
    EXPECT_EQ(map.getUInt("missing", 9), 9u);
    EXPECT_EQ(map.getInt64("min64"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(map.getUInt64("max64", 1), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(map.getUShort("n", 1), 42);
    EXPECT_EQ(map.getUShort("missing", 69), 69);
    EXPECT_EQ(map.getUShort("empty", 69), 69);

    EXPECT_EQ(map.getFloat("d", 9.0f), 2.5f);
    // Both read the leading number of "2.5x" as 2.5. For text with no number at all, getFloat()
    // gives 0 while getDouble() gives the default.
    EXPECT_EQ(map.getFloat("x", 9.0f), 0.0f);
    EXPECT_EQ(map.getFloat("missing", 9.0f), 9.0f);
    EXPECT_EQ(map.getDouble("d", 9.0), 2.5);
    EXPECT_EQ(map.getDouble("x", 9.0), 9.0);
    EXPECT_EQ(map.getDouble("empty", 9.0), 9.0);

    EXPECT_TRUE(map.getBool("t"));
    EXPECT_TRUE(map.getBool("T"));
    EXPECT_TRUE(map.getBool("tt"));
    EXPECT_FALSE(map.getBool("f", true));
    // An empty value reads as false here; unlike in get(), the default counts only when the key is
    // missing.
    EXPECT_FALSE(map.getBool("empty", true));
    EXPECT_TRUE(map.getBool("missing", true));
    EXPECT_FALSE(map.getBool("missing"));
}

TEST(CStringMap, GettersRefuseWhatDoesNotFit) {
    CStringMap map("port=65537\nbad=12abc\nbig=4294967296\nneg=-1\nshort=40000");
    struct Row {
        std::function<void()> get;
        const char* where;
        const char* text;
    };
    // The place named in the exception shows which step refused. "65537" is a good number and
    // fails only at the 16-bit check, while "12abc" already fails in the 64-bit parse. "-1" is
    // refused by the unsigned parse and does not wrap to a huge value.
    const Row rows[] = {
        {[&] { map.getUShort("port", 69); }, "CNumberConversion::toUShort",
         "Cannot deserialize number from text. (Value '65537' overflows 16 bits.)"},
        {[&] { map.getLong("bad"); }, "CNumberConversion::toInt64", "Cannot deserialize number '12abc' from text."},
        {[&] { map.getLong("bad", 1); }, "CNumberConversion::toInt64", "Cannot deserialize number '12abc' from text."},
        {[&] { map.getULong("big", 1); }, "CNumberConversion::toULong",
         "Cannot deserialize number from text. (Value '4294967296' overflows 32 bits.)"},
        {[&] { map.getUInt("neg"); }, "CNumberConversion::toUInt64",
         "Cannot deserialize number from text. (Invalid format '-1' appears signed.)"},
        {[&] { map.getShort("short"); }, "CNumberConversion::toShort",
         "Cannot deserialize number from text. (Value '40000' overflows 16 bits.)"},
        {[&] { map.getUInt64("neg", 1); }, "CNumberConversion::toUInt64",
         "Cannot deserialize number from text. (Invalid format '-1' appears signed.)"},
    };
    for (const Row& r : rows) {
        try {
            r.get();
            // A getter that returns normally would skip the catch block and its checks, so the row
            // must be failed here.
            ADD_FAILURE() << r.where << ": nothing thrown";
        } catch (hlx::CNumberConversionException& e) {
            EXPECT_EQ(e.where(), r.where);
            EXPECT_EQ(e.text(), r.text);
        }
    }
    EXPECT_EQ(map.get("port"), "65537");
}

TEST(CStringMap, Microseconds) {
    struct Row {
        const char* value;
        uint32_t us;
    };
    // No row's text converts to 123, so this result can only mean that the default was used.
    const uint32_t kDefault = 123;
    // A number without a unit counts as seconds. Digits are gathered across the unit, so "1s500"
    // is 1500 seconds, or 1500000000. The result must fit 32 bits, at most 4294967295: 4294
    // seconds fit, 4295 give the default.
    const Row rows[] = {
        {"5", 5000000},
        {"5s", 5000000},
        {"250ms", 250000},
        {"7us", 7},
        {"5 s", kDefault},
        {"ms", 0},
        {"1s500", 1500000000},
        {"", 0},
        {"5m", kDefault},
        {"4294s", 4294000000u},
        {"4295s", kDefault},
        {"4294967295us", 4294967295u},
        {"4294967296us", kDefault},
        {"4294967ms", 4294967000u},
        {"4294968ms", kDefault},
        {"99999999999999999999999999us", kDefault},
    };
    for (const Row& r : rows) {
        CStringMap map;
        map["t"] = r.value;
        EXPECT_EQ(map.getMicroseconds("t", kDefault), r.us) << r.value;
    }
    // A missing key gives the default, whereas the empty value in the rows gives 0.
    EXPECT_EQ(CStringMap().getMicroseconds("t", kDefault), kDefault);

    CStringMap map;
    // Each setter writes its unit behind the number, so the one getter can read all three back to
    // microseconds.
    map.setSeconds("s", 5);
    map.setMilliseconds("ms", 250);
    map.setMicroseconds("us", 7);
    EXPECT_EQ(map.string(), "ms=250ms\ns=5s\nus=7us\n");
    EXPECT_EQ(map.getMicroseconds("s", 0), 5000000u);
    EXPECT_EQ(map.getMicroseconds("ms", 0), 250000u);
    EXPECT_EQ(map.getMicroseconds("us", 0), 7u);
}

TEST(CStringMap, Setters) {
    CStringMap map;
    map.set("s", std::string("text"));
    map.set("c", "chars");
    map.set("b", true);
    map.set("b2", false);
    map.set("l", int32_t(-5));
    map.set("h", int16_t(-32768));
    map.set("ul", uint32_t(4294967295u));
    map.set("uh", uint16_t(65535));
    map.set("f", 1.5f);
    // Stored with 17 significant digits, enough for the getter to read back the very same double.
    map.set("d", 0.1);
    map.set("i64", std::numeric_limits<int64_t>::min());
    map.set("u64", std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(pairs(map), (Pairs{{"b", "true"},
                                 {"b2", "false"},
                                 {"c", "chars"},
                                 {"d", "0.10000000000000001"},
                                 {"f", "1.5"},
                                 {"h", "-32768"},
                                 {"i64", "-9223372036854775808"},
                                 {"l", "-5"},
                                 {"s", "text"},
                                 {"u64", "18446744073709551615"},
                                 {"uh", "65535"},
                                 {"ul", "4294967295"}}));
    EXPECT_EQ(map.getDouble("d", 0), 0.1);
    EXPECT_TRUE(map.getBool("b"));
}

TEST(CStringMap, NarrowingGettersKeepTheLowBits) {
    // 300 is 256 + 44, so 8 bits keep 44; 70000 is 65536 + 4464, so 16 bits keep 4464. An 8-bit
    // getter cuts the value even when a default is given.
    CStringMap map("big=300\nneg=-2\nwide=70000\nempty=\nmax=4294967295");
    EXPECT_EQ(map.getUChar("big"), 44);
    EXPECT_EQ(map.getInt8("big"), 44);
    EXPECT_EQ(map.getInt8("neg"), -2);
    EXPECT_EQ(map.getInt16("wide"), 4464);
    EXPECT_EQ(map.getUShort("wide"), 4464);
    EXPECT_EQ(map.getInt32("neg"), -2);
    EXPECT_EQ(map.getUChar("max"), 255);
    EXPECT_EQ(map.getUChar("missing"), 0);
    EXPECT_EQ(map.getUChar("big", 200), 44);
    EXPECT_EQ(map.getUChar("missing", 200), 200);
    EXPECT_EQ(map.getUChar("empty", 200), 200);
    // The width-checked forms refuse instead.
    EXPECT_THROW(map.getUShort("wide", 1), hlx::CNumberConversionException);
    // getShort() checks the width even without a default, while getUShort() does so only in the
    // form that takes one.
    EXPECT_THROW(map.getShort("wide"), hlx::CNumberConversionException);
}

TEST(CStringMap, SmallValuesAreStoredAsNumbers) {
    CStringMap map;
    // Character types are stored as numbers, not as letters: 'A' becomes "65".
    map.set("char", char(-1));
    map.set("letter", 'A');
    map.set("byte", uint8_t(255));
    map.set("short", int16_t(-2));
    map.set("ulong", uint32_t(4294967295u));
    // Written as a difference because 2147483648 does not fit a 32-bit int before the minus sign
    // is applied.
    map.set("long", int32_t(-2147483647 - 1));
    EXPECT_EQ(pairs(map), (Pairs{{"byte", "255"},
                                 {"char", "-1"},
                                 {"letter", "65"},
                                 {"long", "-2147483648"},
                                 {"short", "-2"},
                                 {"ulong", "4294967295"}}));
    map.set("letter", 'B');
    EXPECT_EQ(map.get("letter"), "66");
    EXPECT_EQ(map.size(), 6u);
}

TEST(CStringMap, Substitute) {
    CStringMap map;
    map["name"] = "World";
    // The text holds a backslash and an 'n' as two characters; substitute() also turns such
    // escapes into the character they stand for.
    EXPECT_EQ(map.substitute("Hello %name%\\n"), "Hello World\n");
    EXPECT_EQ(map.substitute("%name%%name%"), "WorldWorld");
    EXPECT_EQ(map.substitute("%NAME% %nam%"), "%NAME% %nam%");
    // The value contains its own placeholder. It is not searched again for the same key, so the
    // replacement ends after one pass.
    map["name"] = "%name%x";
    EXPECT_EQ(map.substitute("Hello %name%\\n"), "Hello %name%x\n");

    // A later key's placeholder is searched in what earlier values put in.
    CStringMap chain("a=%b%\nb=2");
    EXPECT_EQ(chain.substitute("%a%"), "2");
    EXPECT_THROW(chain.substitute("\\x1"), hlx::CException);
}

namespace {
class CDefaultsMap : public CStringMap {
protected:
    const std::string& _notFound(const std::string& key) const override {
        // Static, because the method returns a reference that must outlive the call.
        static const std::string seven = "7";
        return seven;
    }
};
} // namespace

TEST(CStringMap, NotFoundCanBeReplaced) {
    CDefaultsMap map;
    EXPECT_EQ(map.get("x"), "7");
    EXPECT_EQ(map.getLong("x"), 7);
    // A default passed by the caller wins over _notFound(), which serves only the forms without
    // one.
    EXPECT_EQ(map.getLong("x", 1), 1);
}

TEST(CStringMap, AssignmentKeepsEqualKeysInTheirOrderUnderEitherCaseRule) {
    CStringMap source(false);
    source.add("k", "1");
    source.add("a", "x");
    source.add("k", "2");
    // With true, the target orders its keys by another rule than the source, and the two "k" pairs
    // must still arrive as 1, then 2.
    for (const bool ignoreCase : {false, true}) {
        SCOPED_TRACE(ignoreCase);
        CStringMap target(ignoreCase);
        target.add("old", "gone");
        target = source;
        EXPECT_EQ(pairs(target), (Pairs{{"a", "x"}, {"k", "1"}, {"k", "2"}}));
        EXPECT_EQ(target.ignoresCase(), ignoreCase);
    }
}

// A text is canonical exactly when a map parsed from it prints it again.
TEST(CStringMap, CanonicalTextIsTheTextThatPrintsAsItself) {
    // "a=1\na=0\n" is canonical because values play no part in the order. "B" before "a" is
    // canonical too, since keys go by byte value. A missing last newline, an empty line or an
    // outer blank is not printed back, so such texts are not.
    const char* const texts[] = {
        "",           "a=1\n",      "a=1\nb=2\n",  "a=1\na=0\n",  "=x\n",          "a=\n",         "a=b=c\n",
        "B=1\na=2\n", "a=2\nB=1\n", "a=1",         "a=1\n\n",     "\na=1\n",       "a\n",          " a=1\n",
        "a =1\n",     "a= 1\n",     "a=1 \n",      "a=1\t\n",     "\ta=1\n",       "a\t=1\n",      "a=\t1\n",
        "a=1\r\n",    "b=1\na=2\n", "ab=1\na=2\n", "a=2\nab=1\n", "\xE9=1\na=2\n", "a=2\n\xE9=1\n"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CStringMap::isCanonicalText(text), CStringMap(text, "\n").string() == text);
    }
    // And over many texts of a small alphabet that holds every character the parser treats apart.
    const std::string alphabet = "ab=\n \t";
    // A fixed start value gives the same texts on every run, so a failure can be repeated. The
    // first length is 12345 / 8 = 1543, modulo 12, which is 7.
    uint32_t state = 12345;
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        for (uint32_t length = (state >> 3) % 12; length > 0; --length) {
            state = state * 1103515245u + 12345u;
            // Takes the upper bits, since the low bits of such a generator repeat after short
            // periods.
            text += alphabet[(state >> 16) % alphabet.size()];
        }
        // Needed for empty texts: with length 0 the inner loop never advances the state, and
        // without this step each later text would be empty too.
        state = state * 1103515245u + 12345u;
        ASSERT_EQ(CStringMap::isCanonicalText(text), CStringMap(text, "\n").string() == text) << '"' << text << '"';
    }
}

namespace {
// Keeps the keys in the order heard, repeats included, so a lookup reported twice would show.
class CKeysHeard : public hlx::CKeyReadListener {
public:
    void keyRead(const std::string& key) override { keys.push_back(key); }
    std::vector<std::string> keys;
};
} // namespace

// Each getter's lookup is heard, found or not, in copies too; writing and iterating are not.
TEST(CStringMap, AReadListenerHearsTheKeyOfEveryGetterAlsoThroughACopy) {
    CStringMap map("a=1\nb=true\n");
    // The test keeps its own pointer to the listener so it can read the keys while the maps hold
    // it too.
    auto heard = std::make_shared<CKeysHeard>();
    map.setReadListener(heard);
    map.set("c", "2");
    for (const auto& pair : map)
        (void)pair;
    EXPECT_TRUE(heard->keys.empty());

    EXPECT_TRUE(map.exists("a"));
    EXPECT_EQ(map.get("missing", "x"), "x");
    EXPECT_TRUE(map.getBool("b", false));
    EXPECT_EQ(map.getLong("c", 0), 2);
    EXPECT_EQ(map.getMicroseconds("d", 5), 5u);
    // Copy construction takes the listener along; the last "a" in the expected list comes from
    // this copy.
    const CStringMap copy(map);
    EXPECT_EQ(copy.get("a"), "1");
    EXPECT_EQ(heard->keys, (std::vector<std::string>{"a", "missing", "b", "c", "d", "a"}));

    // Assigned pairs come without the other's listener.
    CStringMap other;
    other = map;
    other.get("a");
    EXPECT_EQ(heard->keys.size(), 6u);
    map.setReadListener(nullptr);
    map.get("a");
    EXPECT_EQ(heard->keys.size(), 6u);
}
