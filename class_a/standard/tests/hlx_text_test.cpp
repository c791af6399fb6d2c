#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::string_literals;

TEST(Text, Trims) {
    struct Row {
        bool right;
        std::string text;
        char c;
        uint32_t most;
        std::string result;
        uint32_t removed;
    };
    const Row rows[] = {
        {true, "abccc", 'c', 2, "abc", 2},   {true, "abccc", 'c', 0, "ab", 3}, {true, "ccc", 'c', 0, "", 3},
        {true, "abc", 'x', 0, "abc", 0},     {true, "", 'c', 0, "", 0},        {false, "cccab", 'c', 0, "ab", 3},
        {false, "cccab", 'c', 1, "ccab", 1}, {false, "abc", 'c', 0, "abc", 0}, {false, "cc", 'c', 5, "", 2},
    };
    for (const Row& r : rows) {
        std::string text = r.text;
        uint32_t removed = r.right ? hlx::rtrim(text, r.c, r.most) : hlx::ltrim(text, r.c, r.most);
        EXPECT_EQ(text, r.result) << r.text << " right=" << r.right;
        EXPECT_EQ(removed, r.removed) << r.text << " right=" << r.right;
    }

    std::string text = " \t x y\t \n";
    hlx::rtrimSet(text, " \t\n");
    EXPECT_EQ(text, " \t x y");
    hlx::ltrimSet(text, " \t");
    EXPECT_EQ(text, "x y");
    hlx::ltrimSet(text, "");
    EXPECT_EQ(text, "x y");
    text = "aaa";
    hlx::rtrimSet(text, "a");
    EXPECT_EQ(text, "");
}

TEST(Text, EqualsNoCase) {
    struct Row {
        std::string a, b;
        bool equal;
    };
    const Row rows[] = {
        {"Port", "pORT", true},  {"", "", true},           {"abc", "abd", false}, {"ab", "abc", false},
        {"\xE9", "\xC9", false}, {"a\xFF", "A\xFF", true}, {"[", "{", false},     {"a1_", "A1_", true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(hlx::equalsNoCase(r.a, r.b), r.equal) << r.a << " / " << r.b;
}

TEST(Text, CleanFileName) {
    struct Row {
        std::string in, out;
        bool clean;
    };
    const Row rows[] = {
        {"../etc/hosts", "etc/hosts", true},
        {"/boot/cfg.txt", "boot/cfg.txt", true},
        {".profile", "profile", true},
        {"\\\\server\\cfg", "server\\cfg", true},
        {"a/b.c/d e.txt/.", "a/b.c/d e.txt", true},
        {"dir/../x", "dir/../x", false},
        {"a..b", "a..b", false},
        {"..", "", false},
        {"./", "", false},
        {"", "", false},
        {"x/..", "x", true},
        {"x/../", "x", true},
        {"x/.../y", "x/.../y", false},
    };
    for (const Row& r : rows) {
        std::string name = r.in;
        EXPECT_EQ(hlx::cleanFileName(name), r.clean) << r.in;
        EXPECT_EQ(name, r.out) << r.in;
    }
}

TEST(Text, ProcessControlChars) {
    struct Row {
        std::string in, out;
    };
    const Row rows[] = {
        {"\\n", "\n"},      {"\\q", "q"},
        {"\\\\", "\\"},     {"\\x41", "A"},
        {"\\x4G", "\x04"},  {"\\xZZ", "\0"s},
        {"\\x-1", "\xFF"},  {"a\\x414", "aA4"},
        {"abc\\", "abc\\"}, {"plain text", "plain text"},
        {"", ""},           {"\\\"\\'\\a\\b\\f\\r\\t\\v", "\"'\a\b\f\r\t\v"},
        {"\\1\\0", "10"},   {"x\\ny\0\\n"s, "x\ny"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(hlx::process_control_chars(r.in), r.out) << r.in;
    EXPECT_THROW(hlx::process_control_chars("\\x4\0zz"s), hlx::CException);

    for (const std::string& bad : {"\\x1"s, "ab\\x"s}) {
        try {
            hlx::process_control_chars(bad);
            ADD_FAILURE() << bad << " did not throw";
        } catch (hlx::CException& e) {
            EXPECT_EQ(e.where(), "::process_control_chars");
            EXPECT_EQ(e.className(), "static");
            EXPECT_EQ(e.file(), "class_a/standard/hlx_text.cpp");
            EXPECT_EQ(e.errorCode(), 0u);
            EXPECT_EQ(e.severity(), hlx::CException::error);
            EXPECT_EQ(e.text(), "Cannot process control characters in text '" + bad +
                                    "'. (Insufficient digits for a hex escape sequence.)");
        }
    }
}

TEST(Text, EscapeControlChars) {
    struct Row {
        std::string in, out;
    };
    const Row rows[] = {
        {"\t\x01\xC8\"", "\\t\\x01\\xC8\\\""},       {"\a\b\n\v\f\r", "\\a\\b\\n\\v\\f\\r"}, {"a\0b"s, "a\\x00b"},
        {"\x1F\x7F\x80\xFF", "\\x1F\x7F\\x80\\xFF"}, {"back\\slash 'q'", "back\\slash 'q'"}, {"", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(hlx::escape_control_chars(r.in), r.out) << r.in;
    EXPECT_EQ(hlx::process_control_chars(hlx::escape_control_chars("a\tb\n\"c\x01")), "a\tb\n\"c\x01");
}

namespace {
std::vector<std::string> nextTokens(std::string text, char delimiter, char quote) {
    std::vector<std::string> fields;
    std::string field = "untouched";
    while (hlx::next_token(text, delimiter, field, quote))
        fields.push_back(field);
    EXPECT_EQ(field, fields.empty() ? "untouched" : fields.back());
    EXPECT_TRUE(text.empty());
    return fields;
}
} // namespace

TEST(Text, NextToken) {
    using V = std::vector<std::string>;
    struct Row {
        std::string text;
        char quote;
        V fields;
    };
    const Row rows[] = {
        {"a,\"b,c\",d", '"', {"a", "\"b,c\"", "d"}},
        {"a,,b", '"', {"a", "", "b"}},
        {"a,", '"', {"a"}},
        {",a", '"', {"", "a"}},
        {"", '"', {}},
        {",", '"', {""}},
        {"a,\"b,c,d", '"', {"a", "\"b,c,d"}},
        {"a,\"b,c\",d", 0, {"a", "\"b", "c\"", "d"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(nextTokens(r.text, ',', r.quote), r.fields) << r.text;

    std::vector<std::string> fields = {"kept"};
    hlx::split("x y  z", fields, ' ');
    EXPECT_EQ(fields, (V{"kept", "x", "y", "", "z"}));
}

TEST(Text, LastToken) {
    struct Row {
        std::string text;
        char quote;
        std::string field, rest;
    };
    const Row rows[] = {
        {"a,b,c", 0, "c", "a,b"},           {"abc", 0, "abc", ""},           {",abc", 0, "abc", ""}, {"a,", 0, "", "a"},
        {"a,\"b,c\"", '"', "\"b,c\"", "a"}, {"\"a,b\"", '"', "\"a,b\"", ""}, {",", 0, "", ""},
    };
    for (const Row& r : rows) {
        std::string text = r.text, field;
        EXPECT_TRUE(hlx::last_token(text, ',', field, r.quote)) << r.text;
        EXPECT_EQ(field, r.field) << r.text;
        EXPECT_EQ(text, r.rest) << r.text;
    }
    std::string empty, field = "untouched";
    EXPECT_FALSE(hlx::last_token(empty, ',', field));
    EXPECT_EQ(field, "untouched");
}

TEST(Text, NextTokenEscaped) {
    struct Row {
        std::string text;
        const char* delimiter;
        char escape;
        std::string field, rest;
    };
    const Row rows[] = {
        {"a\\\nb\nc", "\n", '\\', "a\\\nb", "c"},
        {"a\\\nb\nc", "\n", 0, "a\\", "b\nc"},
        {"\nx", "\n", '\\', "", "x"},
        {"a\\;b", ";", '\\', "a\\;b", ""},
        {"k=v\r\nk2=v2", "\r\n", 0, "k=v", "k2=v2"},
        {"abc", "", 0, "abc", ""},
    };
    for (const Row& r : rows) {
        std::string text = r.text, field;
        EXPECT_TRUE(hlx::next_token_escaped(text, r.delimiter, field, r.escape)) << r.text;
        EXPECT_EQ(field, r.field) << r.text;
        EXPECT_EQ(text, r.rest) << r.text;
    }
    std::string empty, field;
    EXPECT_FALSE(hlx::next_token_escaped(empty, "\n", field, '\\'));
}

TEST(Text, QuoteReplaceWide) {
    EXPECT_EQ(hlx::quote("abc"), "\"abc\"");
    EXPECT_EQ(hlx::quote(""), "\"\"");
    EXPECT_EQ(hlx::quote("\"\"abc\""), "\"abc\"");
    EXPECT_EQ(hlx::unquote(" \t\"abc\" \n"), "abc");
    EXPECT_EQ(hlx::unquote("\" a b \""), " a b ");
    EXPECT_EQ(hlx::unquote("abc"), "abc");

    EXPECT_EQ(hlx::replace_char("a.b.c", '.', "::"), "a::b::c");
    EXPECT_EQ(hlx::replace_char("abc", 'b', ""), "ac");
    EXPECT_EQ(hlx::replace_char("", 'b', "x"), "");

    EXPECT_EQ(hlx::to_wide("A\x7F\x80\xFF"), (std::u16string{u'A', 0x7F, 0xFF80, 0xFFFF}));
    EXPECT_EQ(hlx::to_wide("a\0b"s).size(), 3u);
}

TEST(Text, DurationText) {
    struct Row {
        uint32_t us;
        const char* text;
    };
    const Row rows[] = {
        {0, "0 minutes, 0 seconds, 0 ms, 0 us"},
        {61001001, "1 minutes, 1 seconds, 1 ms, 1 us"},
        {3600000000u, "60 minutes, 0 seconds, 0 ms, 0 us"},
        {4294967295u, "71 minutes, 34 seconds, 967 ms, 295 us"},
        {59999999, "0 minutes, 59 seconds, 999 ms, 999 us"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(hlx::duration_text(r.us), r.text) << r.us;
}

TEST(Text, WildcardMatch) {
    struct Row {
        std::string pattern, text;
        bool match;
    };
    const Row rows[] = {
        {"*.cfg", "a.cfg", true},
        {"*.cfg", ".cfg", true},
        {"*.cfg", "a.cfgx", false},
        {"*.cfg", "a.cfg.cfg", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[^a-c]x", "dx", true},
        {"[^a-c]x", "ax", false},
        {"[abc", "a", true},
        {"[abc", "ab", false},
        {"[abc", "", false},
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"\\*", "", false},
        {"a\\", "a", false},
        {"a\\", "a\\", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"**", "", true},
        {"*a", "", false},
        {"*", "anything", true},
        {"A", "a", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*ab", "aab", true},
        {"*?", "", false},
        {"*?", "x", true},
        {"?*", "x", true},
        {"[-a]", "-", false},
        {"[-a]", "a", false},
        {"[a-]", "a", true},
        {"[a-", "a", true},
        {"[a-c-e]", "d", true},
        {"[a-]x]", "x", true},
        {"[a-]x]", "]", false},
        {"[Z-]x]", "]", true},
        {"[Z-]x]", "\\", true},
        {"[]", "a", false},
        {"[^]", "a", true},
        {"[\x80-\xFF]", "\x90", true},
        {"[\x01-\x7F]", "\x90", false},
        {"[!-~]", "\xE9", false},
        {"x[a-c]*.txt", "xb.txt", true},
        {"dir/*", "dir/sub/file", true},
        {"a*", "a\0b"s, true},
        {"a"s + '\0' + "zz", "a", true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(hlx::wildcard_match(r.pattern, r.text), r.match) << r.pattern << " / " << r.text;
}

TEST(Text, WildcardMatchManyStarsStaysFast) {
    std::string pattern;
    for (int i = 0; i < 30; ++i)
        pattern += "*a";
    pattern += "b";
    const std::string text(4000, 'a');
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(hlx::wildcard_match(pattern, text));
    EXPECT_TRUE(hlx::wildcard_match(pattern, text + "b"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// One copy per text, whatever holds the text asked for and whichever thread asks, even when one place
// holds one text and then another.
TEST(Text, InternedTextIsOneCopyPerText) {
    const std::string& a = hlx::interned_text("tftp_policy");
    EXPECT_EQ(a, "tftp_policy");
    EXPECT_EQ(&hlx::interned_text(std::string("tftp_") + "policy"), &a);
    char place[32];
    for (const char* text : {"hlx_domains", "hlx_domains_x", "hlx_domain", "tftp_policy"}) {
        std::strcpy(place, text);
        EXPECT_EQ(hlx::interned_text(place), text);
        EXPECT_EQ(&hlx::interned_text(place), &hlx::interned_text(std::string(text)));
    }
    // More places than a thread remembers, asked for again in turn.
    std::vector<std::string> places;
    for (int n = 0; n < 500; ++n)
        places.push_back("hlx_table_" + std::to_string(n));
    for (int round = 0; round < 2; ++round)
        for (const std::string& text : places)
            ASSERT_EQ(&hlx::interned_text(text), &hlx::interned_text(std::string(text)));
    std::vector<const std::string*> seen(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] {
            for (int round = 0; round < 1000; ++round)
                seen[t] = &hlx::interned_text("[__DB_TYPE_LONG__]" + std::to_string(round % 7));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string* text : seen)
        EXPECT_EQ(text, &hlx::interned_text("[__DB_TYPE_LONG__]" + std::to_string(999 % 7)));
}
